#include "framework/win32/gui_thread.h"

#include <windows.h>

#include <utility>

namespace zfw::win32 {

namespace {

constexpr UINT kWake = WM_APP + 1;
constexpr wchar_t kWakeClass[] = L"ZentrovaGuiThreadWake";

LRESULT CALLBACK WakeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kWake) {
    reinterpret_cast<GuiThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))->RunQueued();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

GuiThread::GuiThread() {
  std::promise<void> ready;
  std::future<void> started = ready.get_future();
  thread_ = std::thread([this, &ready] { Run(&ready); });
  started.get();
}

GuiThread::~GuiThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  PostMessageW(static_cast<HWND>(wake_), kWake, 0, 0);
  thread_.join();
}

void GuiThread::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    calls_.push_back(std::move(fn));
  }
  PostMessageW(static_cast<HWND>(wake_), kWake, 0, 0);
}

// Each call has a wake message of its own and runs when its message comes, so calls keep
// their order with every other message posted to the thread meanwhile (input included). A call
// that runs a modal loop lets the calls after it run inside that loop, still in order.
void GuiThread::RunQueued() {
  std::function<void()> fn;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      calls_.clear();
      PostQuitMessage(0);
      return;
    }
    if (calls_.empty()) return;
    fn = std::move(calls_.front());
    calls_.pop_front();
  }
  fn();
}

void GuiThread::Run(std::promise<void>* ready) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WakeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWakeClass;
  RegisterClassExW(&wc);  // fails harmlessly when a second view registers it again
  HWND wake = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  SetWindowLongPtrW(wake, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  wake_ = wake;
  ready->set_value();

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (filter_ && filter_(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  filter_ = nullptr;
  DestroyWindow(wake);
}

}  // namespace zfw::win32
