#include "base/temp_file_registry.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace claude_setup {

namespace {
// An AtomicFile for the new text and one for the backup, at most, plus the
// hidden name of a link on its way to becoming the backup.
constexpr int kSlots = 4;

// Plain memory: the handler only reads a slot whose flag says it is whole.
char g_paths[kSlots][PATH_MAX];
volatile sig_atomic_t g_in_use[kSlots] = {};
}  // namespace

void note_temp_file(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i] != 0) continue;
    std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
    // The path is whole before the handler may look at it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_in_use[i] = 1;
    return;
  }
}

void forget_temp_file(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i] != 0 && path == g_paths[i]) {
      g_in_use[i] = 0;
      return;
    }
  }
}

void remove_temp_files_from_signal() {
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i] == 0) continue;
    (void)::unlink(g_paths[i]);
    g_in_use[i] = 0;
  }
}

}  // namespace claude_setup
