#include "shellrc/shell_file.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "base/directory.h"
#include "base/file_append.h"
#include "base/locale_encoding.h"
#include "base/regular_file.h"
#include "base/utf8_text.h"
#include "config/startup_values.h"
#include "shellrc/login_chain.h"

namespace claude_setup {

namespace {
// Folders made for a shell file hold the key; they are the user's alone.
constexpr mode_t kNewFolderMode = 0700;
}  // namespace

ShellText decode_shell_bytes(std::string bytes) {
  if (is_valid_utf8(bytes)) {
    normalize_newlines_in_place(&bytes);
    return {std::move(bytes), false};
  }
  if (std::optional<std::string> decoded = decode_locale(bytes)) {
    normalize_newlines_in_place(&*decoded);
    return {std::move(*decoded), false};
  }
  return {std::move(bytes), true};
}

bool read_shell_file(const std::string& path, std::string* text, std::string* error) {
  std::string bytes;
  struct stat st{};
  if (!read_regular_file(path, &bytes, &st, error)) return false;
  ShellText decoded = decode_shell_bytes(std::move(bytes));
  if (decoded.exact_bytes) {
    *error = "内容既不是 UTF-8，也不是当前区域设置的编码（" + locale_codeset() + "）";
    return false;
  }
  *text = std::move(decoded.text);
  return true;
}

bool append_to_file(const std::string& path, std::string_view text, mode_t create_mode, bool owner_only,
                    std::string* error) {
  // A ZDOTDIR may be set before its folder is made; zsh reads the file
  // there as soon as it exists, and never ~/.zshrc.
  const SharedPaths& paths = shared_paths();
  if (path == paths.ENV_ZSH && !paths.ZDOTDIR.empty() && !make_directories(paths.ZDOTDIR, kNewFolderMode, error)) {
    return false;
  }
  const std::string lead = login_chain_line(path);
  AppendOptions options;
  options.create_mode = create_mode;
  options.owner_only = owner_only;
  options.lead_if_created = lead;
  return append_whole(path, text, options, error);
}

}  // namespace claude_setup
