// A call made once a time has passed, unless it is disarmed first: a system thread-pool timer,
// which waits inside the process (no round trip to a system server under wine), so it can be
// armed and disarmed many times a second at next to no cost.
#pragma once

#include <cstdint>
#include <functional>

namespace zfw::win32 {

class Deadline {
 public:
  // onDue runs on a thread of the system's pool.
  explicit Deadline(std::function<void()> onDue);
  ~Deadline();  // disarms and waits for a call under way
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  // Any thread. Arming an armed deadline moves it.
  void Arm(uint32_t ms);
  void Disarm();

 private:
  std::function<void()> onDue_;
  void* timer_ = nullptr;  // PTP_TIMER
};

}  // namespace zfw::win32
