// The attributes and file actions of one posix_spawn, released on every way
// out. Each step returns its call's error number, or 0.
#pragma once

#include <spawn.h>

#include <span>
#include <string>
#include <vector>

namespace claude_setup {

class SpawnSetup {
 public:
  SpawnSetup();
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // An empty signal mask and `defaults` back at their default action, as in
  // a process started afresh (handlers are reset by exec itself; ignored
  // signals are not).
  int fresh_signals(std::span<const int> defaults);
  int dup2(int from, int to);
  int open(int fd, const char* path, int flags);

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

// posix_spawn's argument vector over `argv`, ended by a null pointer; valid
// while `argv` lives unchanged.
std::vector<char*> argv_pointers(const std::vector<std::string>& argv);

}  // namespace claude_setup
