// Whether a directory, and the way to it, can be changed by no one but
// root and one user: as OpenSSH checks the folders above an authorized-keys
// file before it trusts one.
#pragma once

#include <sys/types.h>

#include <string>

namespace claude_setup {

// True when the absolute `dir` exists and is a directory, and it, every
// folder above it and every link on the way (followed as the system follows
// them) are owned by root or `user` and writable by no one else. A folder
// above that others may write in counts when it has the sticky bit (as
// /tmp): there only an entry's owner may rename or remove it. The directory
// itself gets no such leave, since anyone could plant a new entry in it.
bool is_controlled_only_by(const std::string& dir, uid_t user);

}  // namespace claude_setup
