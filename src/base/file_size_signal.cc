#include "base/file_size_signal.h"

#include <csignal>

#include "base/signal_disposition.h"

namespace claude_setup {

void fail_writes_past_file_size_limit() { ignore_signal(SIGXFSZ); }

}  // namespace claude_setup
