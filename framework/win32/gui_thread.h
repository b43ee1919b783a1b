// A thread of its own running the Win32 message loop, and the queue through which other
// threads hand it calls. The calls wake the loop through a message-only window, so they also
// run while a modal loop (a message box, a file dialog) owns the thread.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace zfw::win32 {

class GuiThread {
 public:
  // Sees every queued message before it is dispatched (a pointer to its MSG); true when it
  // has handled the message itself. Runs on the GUI thread.
  using Filter = std::function<bool(void* msg)>;

  GuiThread();
  ~GuiThread();  // drops the calls still queued and joins the thread
  GuiThread(const GuiThread&) = delete;
  GuiThread& operator=(const GuiThread&) = delete;

  // Any thread; calls run on the GUI thread in the order they were posted.
  void Post(std::function<void()> fn);
  bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  // GUI thread only.
  void SetFilter(Filter filter) { filter_ = std::move(filter); }
  void RunQueued();  // the oldest call, on its wake message

 private:
  void Run(std::promise<void>* ready);

  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;  // under mutex_
  bool stopping_ = false;                    // under mutex_
  void* wake_ = nullptr;  // the message-only window (HWND)
  Filter filter_;
  std::thread thread_;
};

}  // namespace zfw::win32
