// How the process ends.
#pragma once

namespace claude_setup {

enum ExitStatus : int {
  // Every end through a pause, also when the install stopped early.
  kExitDone = 0,
  kExitNotMacos = 1,
  kExitRootInUsersHome = 1,
  kExitAnotherRun = 1,
  kExitInterrupted = 1,
  // Something escaped the phases as an exception.
  kExitInternalError = 1,
};

}  // namespace claude_setup
