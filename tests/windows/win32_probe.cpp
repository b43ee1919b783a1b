/*
 * Implements the probe: reads of the real controls through Win32 calls and messages, input sent or
 * posted to them, an off-screen paint, and a hook that records the texts put on one watched
 * control. The watch is a single static object shared by WatchTexts, the hook procedure and
 * WatchedTexts under its mutex, so WatchTexts must come first and only one control can be watched
 * at a time. Strings cross the boundary as UTF-8 through Narrow and Wide.
 */
#include "tests/windows/win32_probe.h"

#include <windows.h>
#include <commctrl.h>

#include <mutex>

#include "framework/win32/utf16.h"

namespace probe {

namespace {
HWND H(void* p) { return static_cast<HWND>(p); }

// The mutex guards control and texts, which the hook reads and fills on the control's thread.
struct Watch {
  std::mutex mutex;
  HWND control = nullptr;
  HHOOK hook = nullptr;
  std::vector<std::string> texts;
};
Watch& TheWatch() {
  static Watch watch;
  return watch;
}

// Records only WM_SETTEXT sent to the watched control with a non-null text, and always passes the
// call on to the next hook.
LRESULT CALLBACK SeeText(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
    Watch& w = TheWatch();
    std::lock_guard lock(w.mutex);
    if (m->hwnd == w.control && m->message == WM_SETTEXT && m->lParam) {
      w.texts.push_back(zfw::win32::Narrow(reinterpret_cast<const wchar_t*>(m->lParam)));
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}
}  // namespace

void WatchTexts(void* control) {
  Watch& w = TheWatch();
  std::lock_guard lock(w.mutex);
  w.control = H(control);
  // Cleared first, so texts from an earlier watch never show up in this one.
  w.texts.clear();
  // No module and the control's thread id make a local hook on that thread, so it sees only the
  // messages that thread handles.
  w.hook = SetWindowsHookExW(WH_CALLWNDPROC, SeeText, nullptr, GetWindowThreadProcessId(H(control), nullptr));
}

std::vector<std::string> WatchedTexts() {
  Watch& w = TheWatch();
  if (w.hook) UnhookWindowsHookEx(w.hook);
  std::lock_guard lock(w.mutex);
  w.hook = nullptr;
  w.control = nullptr;
  // Moving the texts out leaves the watch empty for the next WatchTexts.
  return std::move(w.texts);
}

std::string Text(void* hwnd) {
  // A text longer than 1023 characters comes back cut.
  wchar_t buf[1024] = {};
  GetWindowTextW(H(hwnd), buf, 1024);
  return zfw::win32::Narrow(buf);
}
bool Enabled(void* hwnd) { return IsWindowEnabled(H(hwnd)) != FALSE; }
bool Visible(void* hwnd) { return IsWindowVisible(H(hwnd)) != FALSE; }
int Check(void* hwnd) { return static_cast<int>(SendMessageW(H(hwnd), BM_GETCHECK, 0, 0)); }
int ComboCount(void* hwnd) { return static_cast<int>(SendMessageW(H(hwnd), CB_GETCOUNT, 0, 0)); }
int ComboSel(void* hwnd) { return static_cast<int>(SendMessageW(H(hwnd), CB_GETCURSEL, 0, 0)); }
std::string ComboEntry(void* hwnd, int index) {
  wchar_t buf[256] = {};
  SendMessageW(H(hwnd), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf));
  return zfw::win32::Narrow(buf);
}
int ProgressPos(void* hwnd) { return static_cast<int>(SendMessageW(H(hwnd), PBM_GETPOS, 0, 0)); }
// With FALSE, PBM_GETRANGE returns the upper limit of the range.
int ProgressHigh(void* hwnd) { return static_cast<int>(SendMessageW(H(hwnd), PBM_GETRANGE, FALSE, 0)); }

bool Focused(void* hwnd) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(H(hwnd), nullptr), &info);
  // GetFocus would report only the calling thread's focus, so the owning thread's info is read
  // instead; this is false when that thread has no focus.
  return info.hwndFocus && (info.hwndFocus == H(hwnd) || IsChild(H(hwnd), info.hwndFocus));
}

std::string ClassName(void* hwnd) {
  wchar_t buf[128] = {};
  GetClassNameW(H(hwnd), buf, 128);
  return zfw::win32::Narrow(buf);
}

Rect ClientRectOf(void* dialog, void* control) {
  RECT r{};
  GetWindowRect(H(control), &r);
  // A null source maps from screen coordinates, and the count of two covers both corners of the
  // RECT.
  MapWindowPoints(nullptr, H(dialog), reinterpret_cast<POINT*>(&r), 2);
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect MapDialogUnits(void* dialog, Rect dlu) {
  // Each value is mapped on its own, as the dialog manager places a control: the width is
  // not the difference of two mapped corners.
  RECT r{dlu.x, dlu.y, dlu.cx, dlu.cy};
  MapDialogRect(H(dialog), &r);
  return Rect{r.left, r.top, r.right, r.bottom};
}

// Pixels run row by row: a 3×2 client area gives 6 entries, with (x, y) at index y*3+x.
std::vector<unsigned> Painted(void* control) {
  RECT r{};
  GetClientRect(H(control), &r);
  const int w = r.right, h = r.bottom;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The control paints itself into the memory DC, with its background erased, whether or not it is
  // on screen.
  SendMessageW(H(control), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  std::vector<unsigned> pixels;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixels.push_back(GetPixel(dc, x, y));
  }
  // The old bitmap goes back in before the new one is deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

void Click(void* button) { SendMessageW(H(button), BM_CLICK, 0, 0); }

void Pick(void* dialog, void* combo, int id, int index) {
  SendMessageW(H(combo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent to the dialog as the combo would
  // send it.
  SendMessageW(H(dialog), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void Type(void* hwnd, const std::string& utf8) {
  // One WM_CHAR is posted per UTF-16 unit, with a repeat count of 1.
  for (wchar_t c : zfw::win32::Wide(utf8)) PostMessageW(H(hwnd), WM_CHAR, c, 1);
}

void Key(void* hwnd, int key) {
  // Any key other than 'E' or 'X' becomes Tab.
  const WPARAM vk = key == 'E' ? VK_RETURN : key == 'X' ? VK_ESCAPE : VK_TAB;
  PostMessageW(H(hwnd), WM_KEYDOWN, vk, 1);
  // Setting bits 30 and 31 marks a key that was down and is now being released.
  PostMessageW(H(hwnd), WM_KEYUP, vk, 1 | (3u << 30));
}

void DoubleClick(void* dialog, int x, int y) {
  PostMessageW(H(dialog), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
}

void CloseBox(void* dialog) { PostMessageW(H(dialog), WM_SYSCOMMAND, SC_CLOSE, 0); }

void* FindTopWindow(const std::string& caption) {
  return FindWindowW(nullptr, zfw::win32::Wide(caption).c_str());
}

void Answer(void* box, int id) { PostMessageW(H(box), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

}  // namespace probe
