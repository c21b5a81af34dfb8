// The last look after an install: the tools answer as they should.
#pragma once

namespace claude_setup {

// True only when node, npm and claude all answer --version.
bool verify_all();

}  // namespace claude_setup
