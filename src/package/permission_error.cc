#include "package/permission_error.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace claude_setup {

namespace {
constexpr std::array<std::string_view, 2> kPermissionCodes = {"EACCES", "EPERM"};

// The calls of node's file system as npm and node name them.
constexpr std::array<std::string_view, 34> kFileCalls = {
    "open",  "mkdir",    "rmdir",   "rename",  "symlink", "link",     "unlink",  "access",   "chmod",
    "chown", "lchown",   "fchmod",  "fchown",  "copyfile", "cp",      "rm",      "lstat",    "stat",
    "fstat", "scandir",  "opendir", "readdir", "readlink", "realpath", "utime",  "futime",   "lutime",
    "mkdtemp", "write",  "read",    "fsync",   "ftruncate", "truncate", "spawn"};

// Calls that reach the network: a firewall or filter answers them with EPERM.
constexpr std::array<std::string_view, 12> kNetworkCalls = {"connect", "getaddrinfo", "getnameinfo", "socket",
                                                            "bind",    "listen",      "accept",      "send",
                                                            "sendto",  "sendmsg",     "recvfrom",    "recvmsg"};

// npm 6 to 9 begin their error lines so, npm 10 and later with the second.
constexpr std::array<std::string_view, 2> kNpmLineHeads = {"npm ERR!", "npm error"};

// Letters, digits and the underscore continue a word; anything else ends it.
bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

// The word that `s` begins with.
std::string_view leading_word(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && is_word_char(s[n])) ++n;
  return s.substr(0, n);
}

// The word that ends right before `end` in `text`.
std::string_view word_before(std::string_view text, size_t end) {
  size_t start = end;
  while (start > 0 && is_word_char(text[start - 1])) --start;
  return text.substr(start, end - start);
}

bool is_whole_word_at(std::string_view text, size_t at, size_t length) {
  const size_t end = at + length;
  return (at == 0 || !is_word_char(text[at - 1])) && (end == text.size() || !is_word_char(text[end]));
}

template <size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// What the error text says about where the failure happened.
struct Clues {
  bool has_code = false;
  bool names_path = false;
  std::vector<std::string_view> calls;
};

// npm's own fields: "syscall mkdir", "path /usr/local/lib", and the same
// keys in the error object that it prints ("syscall: 'connect',").
void read_npm_line(std::string_view line, Clues* clues) {
  line = skip_blanks(line);
  const auto head = std::find_if(kNpmLineHeads.begin(), kNpmLineHeads.end(),
                                 [line](std::string_view h) { return line.starts_with(h); });
  if (head == kNpmLineHeads.end()) return;
  line = skip_blanks(line.substr(head->size()));
  const std::string_view key = leading_word(line);
  if (key != "syscall" && key != "path") return;
  std::string_view rest = line.substr(key.size());
  if (rest.starts_with(':')) rest.remove_prefix(1);
  if (rest.empty() || !is_blank(rest.front())) return;
  rest = skip_blanks(rest);
  if (rest.starts_with('\'')) rest.remove_prefix(1);
  if (key == "path") {
    clues->names_path = clues->names_path || !rest.empty();
  } else if (const std::string_view call = leading_word(rest); !call.empty()) {
    clues->calls.push_back(call);
  }
}

// node's messages around a code: "connect EPERM 1.2.3.4:443" for a socket,
// "EACCES: permission denied, mkdir '/usr/local/lib'" for a file.
void read_code_in_line(std::string_view line, size_t at, size_t length, Clues* clues) {
  if (at >= 1 && line[at - 1] == ' ') {
    const std::string_view before = word_before(line, at - 1);
    if (!before.empty()) clues->calls.push_back(before);
  }
  const size_t comma = line.find(", ", at + length);
  if (comma == std::string_view::npos) return;
  const std::string_view after = line.substr(comma + 2);
  const std::string_view call = leading_word(after);
  if (!call.empty() && after.substr(call.size()).starts_with(" '")) clues->calls.push_back(call);
}

Clues read_clues(std::string_view text) {
  Clues clues;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    read_npm_line(line, &clues);
    for (const std::string_view code : kPermissionCodes) {
      for (size_t at = line.find(code); at != std::string_view::npos; at = line.find(code, at + 1)) {
        if (!is_whole_word_at(line, at, code.size())) continue;
        clues.has_code = true;
        read_code_in_line(line, at, code.size(), &clues);
      }
    }
    start = end + 1;
  }
  return clues;
}
}  // namespace

bool names_permission_error(std::string_view error_text) {
  const Clues clues = read_clues(error_text);
  if (!clues.has_code) return false;
  const auto any_call_in = [&clues](const auto& list) {
    return std::any_of(clues.calls.begin(), clues.calls.end(),
                       [&list](std::string_view call) { return is_one_of(call, list); });
  };
  if (any_call_in(kNetworkCalls)) return false;
  return clues.names_path || any_call_in(kFileCalls);
}

}  // namespace claude_setup
