#include "exec/spawn_setup.h"

#include <cerrno>
#include <csignal>

namespace claude_setup {

SpawnSetup::SpawnSetup() {
  actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
  attr_ok_ = posix_spawnattr_init(&attr_) == 0;
}

SpawnSetup::~SpawnSetup() {
  if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
  if (attr_ok_) posix_spawnattr_destroy(&attr_);
}

int SpawnSetup::fresh_signals(std::span<const int> defaults) {
  if (!attr_ok_) return ENOMEM;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t to_default;
  sigemptyset(&to_default);
  for (const int sig : defaults) sigaddset(&to_default, sig);
  for (const int rc : {posix_spawnattr_setsigmask(&attr_, &no_signals),
                       posix_spawnattr_setsigdefault(&attr_, &to_default),
                       posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)}) {
    if (rc != 0) return rc;
  }
  return 0;
}

int SpawnSetup::dup2(int from, int to) {
  return actions_ok_ ? posix_spawn_file_actions_adddup2(&actions_, from, to) : ENOMEM;
}

int SpawnSetup::open(int fd, const char* path, int flags) {
  return actions_ok_ ? posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0) : ENOMEM;
}

std::vector<char*> argv_pointers(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace claude_setup
