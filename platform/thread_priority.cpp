#include "platform/thread_priority.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace zv {

#if defined(__linux__)
namespace {

// The kernel's struct sched_attr (sched_setattr(2)); glibc 2.36 has no wrapper for it.
struct SchedAttr {
  uint32_t size;
  uint32_t sched_policy;
  uint64_t sched_flags;
  int32_t sched_nice;
  uint32_t sched_priority;
  uint64_t sched_runtime;
  uint64_t sched_deadline;
  uint64_t sched_period;
};

bool SetFairAttributes(int nice, uint64_t sliceNs) {
  // A thread someone runs under another policy (real time, idle) keeps it.
  const int policy = sched_getscheduler(0);
  if (policy != SCHED_OTHER && policy != SCHED_BATCH) return false;
  SchedAttr attr{};
  attr.size = sizeof attr;
  attr.sched_policy = static_cast<uint32_t>(policy);
  attr.sched_nice = nice;
  attr.sched_runtime = sliceNs;
  return syscall(SYS_sched_setattr, 0, &attr, 0u) == 0;
}

// A thread that sleeps through most of its time and must run as soon as it is woken asks for a
// short slice: the kernel's fair scheduler (since 6.12) then lets it run ahead of busy threads
// at once instead of after their slice. No privilege is needed for that; older kernels keep
// their usual slice.
constexpr uint64_t kShortSliceNs = 100'000;

int OwnNice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);  // Linux: the calling thread's
  return errno == 0 ? nice : 0;
}

}  // namespace
#endif

bool RaiseCurrentThreadPriority() {
#if defined(__linux__)
  // On Linux a thread's nice value and time slice are its own: this changes the calling thread
  // only.
  constexpr int kAboveNormal = -5;
  if (SetFairAttributes(kAboveNormal, kShortSliceNs)) return true;
  AskShortTimeSlice();  // an unprivileged thread may not raise its nice value
  return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kAboveNormal) == 0;
#elif defined(_WIN32)
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL) != 0;
#else
  return false;
#endif
}

bool AskShortTimeSlice() {
#if defined(__linux__)
  return SetFairAttributes(OwnNice(), kShortSliceNs);
#else
  return false;
#endif
}

}  // namespace zv
