// The file-size limit (`ulimit -f`) as a failed write rather than a killed
// process: at its default, SIGXFSZ would end the program in the middle of a
// shell file's write, before the file could be put back whole. Ignored, the
// write fails with EFBIG and takes the same way back as a full disk.
// Commands the program starts get the default back (CHILD_DEFAULT_SIGNALS).
#pragma once

namespace claude_setup {

// Called once, first thing at start.
void fail_writes_past_file_size_limit();

}  // namespace claude_setup
