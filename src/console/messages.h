// Colour sequences, the five tagged message kinds, the rule line and the banner.
// Formatters only build text; callers print each result as a line of its own.
#pragma once

#include <string>

namespace claude_setup {

inline constexpr const char* CSI = "\x1b[";

inline constexpr const char* SGR_INFO = "1;36";
inline constexpr const char* SGR_OK = "1;32";
inline constexpr const char* SGR_WARN = "1;33";
inline constexpr const char* SGR_ERR = "1;31";
inline constexpr const char* SGR_STEP = "1;35";
inline constexpr const char* SGR_RULE = "1;34";
inline constexpr const char* SGR_TITLE = "1;37";
inline constexpr const char* SGR_DIM = "2;37";
inline constexpr const char* SGR_RESET = "0";

std::string color(const std::string& code);
// `text` wrapped in the colour for `code` and the reset sequence.
std::string colored(const std::string& code, const std::string& text);

std::string cinfo(const std::string& s);
std::string csucc(const std::string& s);
std::string cwarn(const std::string& s);
std::string cerr(const std::string& s);
std::string cstep(int n, const std::string& s);

// Prints `line`, the report of a failed command, then the command's error
// text `err` as a WARN line of its own when there is any.
void say_failure(const std::string& line, const std::string& err);

// "无法读取 {path}：{reason}", the text for a file that could not be read.
std::string cannot_read_text(const std::string& path, const std::string& reason);

// 72 "=" in bold blue.
std::string rule_line();

// The six lines of the start screen's banner, as printed by banner().
std::string banner_text();
void banner();

}  // namespace claude_setup
