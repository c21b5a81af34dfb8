// Flushing a file or a directory all the way to the storage.
#pragma once

namespace claude_setup {

// Writes what the system holds for `fd` to the storage itself and waits
// for it. On Apple systems fsync() only hands the data to the drive, whose
// cache may keep it for a long while, so F_FULLFSYNC asks the drive to
// write it; where the file system refuses that, fsync() is the fallback.
// Returns 0, or -1 with errno set, like fsync().
int flush_to_disk(int fd);

// Whether F_FULLFSYNC failing with `error` is the file system's refusal of
// full flushes (network and FAT ones among them), after which fsync() is
// the best there is.
bool full_flush_unsupported(int error);

}  // namespace claude_setup
