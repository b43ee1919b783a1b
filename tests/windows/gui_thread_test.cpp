// The GUI thread's queue of calls: a burst posted from another thread runs in its order, and a
// call that runs a modal loop (as a message box does) lets the calls after it run inside it.
#include "framework/win32/gui_thread.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace zfw::win32 {
namespace {

class Trace {
 public:
  void Add(std::string step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
  }
  std::vector<std::string> Steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> steps_;
};

TEST(GuiThreadTest, ABurstOfCallsRunsInItsOrder) {
  GuiThread gui;
  Trace trace;
  std::promise<void> done;
  for (int i = 0; i < 200; ++i) gui.Post([&trace, i] { trace.Add(std::to_string(i)); });
  gui.Post([&done] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const std::vector<std::string> steps = trace.Steps();
  ASSERT_EQ(steps.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(steps[static_cast<std::size_t>(i)], std::to_string(i));
}

// The calls keep their order with the messages other threads post to the GUI thread: a test's
// typing, another program's clicks. A call runs after whatever was posted before it, even when
// calls before it have just run.
std::atomic<int> theMarks{0};
constexpr UINT kMark = WM_APP + 7;

LRESULT CALLBACK MarkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kMark) {
    ++theMarks;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(GuiThreadTest, ACallRunsAfterTheMessagesPostedBeforeIt) {
  GuiThread gui;
  HWND target = nullptr;
  std::promise<void> made;
  gui.Post([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MarkProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZentrovaTestMark";
    RegisterClassW(&wc);
    target = CreateWindowExW(0, L"ZentrovaTestMark", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    made.set_value();
  });
  made.get_future().wait();
  ASSERT_NE(target, nullptr);
  for (int round = 1; round <= 20; ++round) {
    // A burst first, so that the GUI thread has just been busy with calls.
    std::promise<void> burst;
    for (int i = 0; i < 5; ++i) gui.Post([] {});
    gui.Post([&burst] { burst.set_value(); });
    burst.get_future().wait();
    PostMessageW(target, kMark, 0, 0);
    std::promise<int> seen;
    gui.Post([&seen] { seen.set_value(theMarks.load()); });
    ASSERT_EQ(seen.get_future().get(), round);
  }
  gui.Post([target] { DestroyWindow(target); });
}

// A modal loop of its own: messages are dispatched until `until` is set or 5 s pass.
void ModalLoop(const bool& until) {
  const ULONGLONG end = GetTickCount64() + 5000;
  while (!until && GetTickCount64() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (!until) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

TEST(GuiThreadTest, CallsQueuedBehindAModalOneRunInsideItsLoopInOrder) {
  for (const bool alreadyQueued : {true, false}) {
    SCOPED_TRACE(alreadyQueued ? "queued together" : "queued while it waits");
    GuiThread gui;
    Trace trace;
    bool closed = false;  // GUI thread only
    std::promise<void> waiting;
    std::promise<void> done;
    // Posted from this thread while the GUI thread is busy, so all of them wait in the queue
    // together; or the last ones posted once the modal loop runs.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    gui.Post([released] { released.wait(); });
    gui.Post([&] {
      trace.Add("modal");
      waiting.set_value();
      ModalLoop(closed);
      trace.Add(closed ? "modal closed" : "modal timed out");
      done.set_value();
    });
    auto rest = [&] {
      gui.Post([&trace] { trace.Add("after 1"); });
      gui.Post([&trace, &closed] {
        trace.Add("after 2");
        closed = true;
      });
    };
    if (alreadyQueued) rest();
    release.set_value();
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    if (!alreadyQueued) rest();
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(trace.Steps(), (std::vector<std::string>{"modal", "after 1", "after 2", "modal closed"}));
  }
}

}  // namespace
}  // namespace zfw::win32
