// A word written so that a POSIX shell reads it back unchanged, for command
// lines that the user is told to type.
#pragma once

#include <string>

namespace claude_setup {

// `word` as it is when it holds only characters that no shell treats
// specially, else between single quotes (a single quote inside as '\'').
std::string shell_quote(const std::string& word);

}  // namespace claude_setup
