// poll() timeouts from points in time, for the runner's waits and the wait
// display's drawings.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

namespace claude_setup {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds from now until `t`, for poll(); 0 once it has passed.
inline int ms_until(SteadyClock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(std::min<int64_t>(left, INT_MAX)) : 0;
}

// The shorter of two poll() timeouts, where -1 means none.
inline int shorter_timeout(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace claude_setup
