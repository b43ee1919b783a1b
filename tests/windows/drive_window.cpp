// Drives zentrova.exe's window as a person would, from another process: waits for the window,
// checks that the Chart button is not shown, picks the port given in the port list and waits
// for the first reading of the voltage, then closes the window with its close box.
//   drive_window.exe COMn
// Prints the voltage read; the exit status is 0 when every step happened.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialog/resource.h"

namespace {

HWND WaitForWindow(const wchar_t* title) {
  for (int i = 0; i < 1000; ++i) {
    if (HWND w = FindWindowW(nullptr, title); w && IsWindowVisible(w)) return w;
    Sleep(10);
  }
  return nullptr;
}

// GetWindowText does not ask a control of another process for its text; the message does.
std::wstring Text(HWND w) {
  wchar_t buf[256] = {};
  SendMessageW(w, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buf));
  return buf;
}

int Fail(const char* why) {
  std::printf("FAIL: %s\n", why);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return Fail("usage: drive_window.exe COMn");
  HWND dlg = WaitForWindow(L"Zentrova");
  if (!dlg) return Fail("no window titled Zentrova");
  HWND chart = GetDlgItem(dlg, IDC_CHART);
  if (!chart || IsWindowVisible(chart)) return Fail("the Chart button is shown");
  HWND port = GetDlgItem(dlg, IDC_PORT);
  const LRESULT index = SendMessageW(port, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(argv[1]));
  if (index == CB_ERR) return Fail("the port is not in the list");
  SendMessageW(port, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_PORT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(port));
  HWND voltage = GetDlgItem(dlg, IDC_VOLTAGE);
  std::wstring v;
  for (int i = 0; i < 500 && ((v = Text(voltage)).empty() || v == L"0"); ++i) Sleep(10);
  if (v.empty() || v == L"0") return Fail("no reading within 5 s");
  std::printf("voltage %ls\n", v.c_str());
  std::fflush(stdout);
  if (const char* hold = std::getenv("ZENTROVA_HOLD_MS")) Sleep(static_cast<DWORD>(std::atoi(hold)));
  PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  return 0;
}
