// Scheduling hints change the calling thread alone and never take from it what someone gave it:
// a nice value a person chose for the program, or a real-time policy.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/thread_priority.h"

namespace {

int OwnNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// The thread's time slice in nanoseconds, where the kernel tells it.
std::optional<long long> OwnSliceNs() {
  std::ifstream in("/proc/thread-self/sched");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("se.slice", 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon != std::string::npos) return std::stoll(line.substr(colon + 1));
  }
  return std::nullopt;
}

template <typename Body>
void OnAThreadOfItsOwn(Body body) {
  std::thread t(body);
  t.join();
}

TEST(ThreadPriority, AShortSliceKeepsTheNiceValueTheThreadHad) {
  OnAThreadOfItsOwn([] {
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 7), 0);
    const std::optional<long long> before = OwnSliceNs();
    const bool asked = zv::AskShortTimeSlice();
    EXPECT_EQ(OwnNice(), 7);
    const std::optional<long long> after = OwnSliceNs();
    if (asked && before && after) {
      EXPECT_LT(*after, *before);
    }
  });
}

TEST(ThreadPriority, ARealTimeThreadStaysRealTime) {
  OnAThreadOfItsOwn([] {
    sched_param param{};
    param.sched_priority = 1;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
      GTEST_SKIP() << "no real-time policy for this user";
    }
    zv::RaiseCurrentThreadPriority();
    zv::AskShortTimeSlice();
    EXPECT_EQ(sched_getscheduler(0), SCHED_FIFO);
  });
}

TEST(ThreadPriority, RaisingOneThreadLeavesTheOthersAsTheyWere) {
  const int mine = OwnNice();
  OnAThreadOfItsOwn([] { zv::RaiseCurrentThreadPriority(); });
  EXPECT_EQ(OwnNice(), mine);
}

}  // namespace
