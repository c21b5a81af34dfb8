#include "exec/wait_display.h"

namespace claude_setup {

namespace {
WaitDisplay* g_display = nullptr;
}  // namespace

void set_wait_display(WaitDisplay* display) { g_display = display; }

WaitDisplay* wait_display() { return g_display; }

}  // namespace claude_setup
