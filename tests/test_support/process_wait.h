// Waiting for processes the test did not start itself: the fakes' children
// and the program's. A process just signalled may run on for a moment, the
// more so on a busy machine, so every wait is a bounded poll.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "test_support/temp_dir.h"

namespace test_support {

inline constexpr std::chrono::milliseconds kPollStep{10};
inline constexpr std::chrono::seconds kProcessWaitLimit{30};

// Ended: gone, or a zombie waiting for a reaper that is not the test.
inline bool process_ended(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  if (!exists(stat_path)) return true;
  const std::string stat = read_file(stat_path);
  const size_t after_name = stat.rfind(')');
  return after_name != std::string::npos && after_name + 2 < stat.size() && stat[after_name + 2] == 'Z';
}

// True once `pid` has ended; false when it still runs after `limit`.
inline bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit = kProcessWaitLimit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!process_ended(pid)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

// True once `path` exists (a marker a preloaded shim makes when it holds
// the program); false when none came within `limit`.
inline bool wait_for_file(const std::string& path, std::chrono::milliseconds limit = kProcessWaitLimit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!exists(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

// The pid in a file that a fake writes, with its line feed, once it is
// ready for a signal; nothing when none came within `limit`.
inline std::optional<pid_t> wait_for_pid_file(const std::string& path,
                                              std::chrono::milliseconds limit = kProcessWaitLimit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() <= give_up) {
    if (exists(path)) {
      const std::string text = read_file(path);
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
    }
    std::this_thread::sleep_for(kPollStep);
  }
  return std::nullopt;
}

}  // namespace test_support
