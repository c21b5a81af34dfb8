/*
 * Holds one process-wide display pointer and drives it through WaitTicker: begin only when a label
 * is given, tick() draws once per due time, and clear() takes the line away before end(); flags
 * make a second clear() do nothing.
 */
#include "exec/wait_display.h"

namespace claude_setup {

namespace {
WaitDisplay* g_display = nullptr;
}  // namespace

void set_wait_display(WaitDisplay* display) { g_display = display; }

WaitDisplay* wait_display() { return g_display; }

WaitTicker::WaitTicker(WaitDisplay* display, const std::string* label)
    : display_(label != nullptr ? display : nullptr), label_(label) {
  if (display_ == nullptr) return;
  display_->begin();
  begun_ = true;
}

void WaitTicker::woken() {
  if (begun_) display_->on_wakeup();
}

void WaitTicker::tick() {
  if (!begun_) return;
  const SteadyClock::time_point now = SteadyClock::now();
  if (now < next_) return;
  // Whole seconds since construction, truncated: 1.9 s after the start shows 1.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
  display_->show(*label_, static_cast<int>(seconds));
  shown_ = true;
  next_ = now + std::chrono::milliseconds(WAIT_DISPLAY_TICK_MS);
}

void WaitTicker::clear() {
  if (shown_) display_->clear();
  shown_ = false;
  if (begun_) display_->end();
  begun_ = false;
}

}  // namespace claude_setup
