// Who owns what the program creates under the home directory. Under sudo,
// which keeps the user's HOME, the program runs as root: a shell file or
// directory it makes there must still be the user's, or the user's own
// shells cannot read it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace claude_setup {

struct FileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The owner and group of `home` when this process runs as root and `home`
// belongs to another user; nullopt otherwise, and new entries keep the
// owner the system gives them.
std::optional<FileOwner> owner_for_new_entries(const std::string& home);

// Gives the open file `fd` to `owner` (nothing to do without one); false
// with `error` set.
bool give_to_owner(int fd, const std::optional<FileOwner>& owner, std::string* error);

// Gives the entry `path` (a link itself, never its target), just created
// under `home`, to the home's owner when owner_for_new_entries says so.
bool give_new_entry_to_home_owner(const std::string& path, const std::string& home, std::string* error);

}  // namespace claude_setup
