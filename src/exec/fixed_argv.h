// A command's argument vector fixed while compiling: it costs nothing at
// start-up and becomes an Argv only where the command runs.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "exec/command_runner.h"

namespace claude_setup {

template <std::size_t N>
class FixedArgv {
 public:
  template <typename... Words>
  constexpr explicit FixedArgv(const Words&... words) : words_{std::string_view(words)...} {}

  operator Argv() const { return Argv(words_.begin(), words_.end()); }

 private:
  std::array<std::string_view, N> words_;
};

template <typename... Words>
FixedArgv(const Words&...) -> FixedArgv<sizeof...(Words)>;

}  // namespace claude_setup
