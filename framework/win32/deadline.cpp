/*
 * Wraps a Windows thread-pool timer that fires once per arming: its context is the address of
 * onDue_, which OnTimer calls.
 */
#include "framework/win32/deadline.h"

#include <windows.h>

#include <utility>

namespace zfw::win32 {

namespace {

void CALLBACK OnTimer(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) {
  (*static_cast<std::function<void()>*>(context))();
}

}  // namespace

Deadline::Deadline(std::function<void()> onDue) : onDue_(std::move(onDue)) {
  timer_ = CreateThreadpoolTimer(OnTimer, &onDue_, nullptr);
}

// Cancelling first and waiting with pending callbacks cancelled ensures no call touches onDue_
// after it is destroyed.
Deadline::~Deadline() {
  if (!timer_) return;
  auto* timer = static_cast<PTP_TIMER>(timer_);
  SetThreadpoolTimer(timer, nullptr, 0, 0);
  WaitForThreadpoolTimerCallbacks(timer, TRUE);
  CloseThreadpoolTimer(timer);
}

// Example: 250 ms becomes -2,500,000, and a period of 0 makes the timer fire once.
void Deadline::Arm(uint32_t ms) {
  if (!timer_) return;
  // Negative: relative to now, in units of 100 ns.
  ULARGE_INTEGER due;
  due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(ms) * 10000);
  FILETIME when{due.LowPart, due.HighPart};
  SetThreadpoolTimer(static_cast<PTP_TIMER>(timer_), &when, 0, 0);
}

void Deadline::Disarm() {
  if (timer_) SetThreadpoolTimer(static_cast<PTP_TIMER>(timer_), nullptr, 0, 0);
}

}  // namespace zfw::win32
