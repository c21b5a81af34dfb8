#include "exec/child_wait.h"

#include <sys/wait.h>

#include <cerrno>

namespace claude_setup {

namespace {
// waitpid() retried while a signal cuts it short.
pid_t wait_retrying(pid_t pid, int& status, int options) {
  pid_t r;
  do {
    r = waitpid(pid, &status, options);
  } while (r < 0 && errno == EINTR);
  return r;
}
}  // namespace

bool try_reap(pid_t pid, int& status) {
  const pid_t r = wait_retrying(pid, status, WNOHANG);
  return r == pid || r < 0;  // ECHILD: nothing left to wait for
}

void reap(pid_t pid, int& status) { (void)wait_retrying(pid, status, 0); }

}  // namespace claude_setup
