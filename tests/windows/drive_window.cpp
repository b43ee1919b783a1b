// Drives zentrova.exe's window as a person would, from another process: waits for the window,
// checks that the Chart button is not shown, picks the port given in the port list and waits
// for the first reading of the voltage; given a folder, it also toggles the language, records
// live readings into FOLDER\rec.txt for two seconds and downloads the memory into
// FOLDER\mem.txt, answering the Save As dialogs as a person would; then it closes the window
// with its close box.
//   drive_window.exe COMn [FOLDER]
// Prints the voltage read and each step; the exit status is 0 when every step happened.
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

bool WaitUntil(int ms, auto done) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

void Click(HWND dlg, int id) { PostMessageW(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }

bool Checked(HWND dlg, int id) { return SendMessageW(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The dialog box the window opened over itself: a file dialog or a message box.
HWND OwnedDialog(HWND owner) {
  struct Search {
    HWND owner;
    HWND found;
  } search{owner, nullptr};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        wchar_t cls[32] = {};
        GetClassNameW(w, cls, 32);
        if (GetWindow(w, GW_OWNER) == s->owner && IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Types the file's name into the Save As dialog and presses its Save button.
bool SaveAs(HWND dlg, const std::wstring& path) {
  HWND box = nullptr;
  if (!WaitUntil(10000, [&] { return (box = OwnedDialog(dlg)) != nullptr; })) return false;
  constexpr int kNameCombo = 0x47C;  // cmb13: the name box of an Explorer-style dialog
  constexpr int kNameEdit = 0x480;   // edt1: the older one
  HWND name = GetDlgItem(box, kNameCombo);
  if (!name) name = GetDlgItem(box, kNameEdit);
  if (!name) return false;
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return WaitUntil(10000, [&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

int LanguageToggled(HWND dlg) {
  const std::wstring before = Text(GetDlgItem(dlg, IDC_LANGUAGE));
  Click(dlg, IDC_LANGUAGE);
  std::wstring after;
  if (!WaitUntil(5000, [&] { return (after = Text(GetDlgItem(dlg, IDC_LANGUAGE))) != before; })) {
    return Fail("the language toggle changed nothing");
  }
  std::printf("language %ls -> %ls\n", before.c_str(), after.c_str());
  return 0;
}

int Recorded(HWND dlg, const std::wstring& folder) {
  Click(dlg, IDC_RECORD);
  if (!SaveAs(dlg, folder + L"\\rec.txt")) return Fail("no Save As dialog for the recording");
  if (!WaitUntil(5000, [&] { return Checked(dlg, IDC_RECORD); })) return Fail("the recording did not start");
  Sleep(2000);
  Click(dlg, IDC_RECORD);
  if (!WaitUntil(5000, [&] { return !Checked(dlg, IDC_RECORD); })) return Fail("the recording did not stop");
  std::printf("recorded\n");
  return 0;
}

int Downloaded(HWND dlg, const std::wstring& folder) {
  Click(dlg, IDC_RECEIVE);
  if (!SaveAs(dlg, folder + L"\\mem.txt")) return Fail("no Save As dialog for the download");
  if (!WaitUntil(5000, [&] { return Checked(dlg, IDC_RECEIVE); })) return Fail("the download did not start");
  if (!WaitUntil(120000, [&] { return !Checked(dlg, IDC_RECEIVE); })) return Fail("the download did not end");
  std::printf("downloaded: %ls\n", Text(GetDlgItem(dlg, IDC_STATUS)).c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 3) return Fail("usage: drive_window.exe COMn [FOLDER]");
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
  if (argc == 3) {
    if (LanguageToggled(dlg) != 0 || Recorded(dlg, argv[2]) != 0 || Downloaded(dlg, argv[2]) != 0) return 1;
    std::fflush(stdout);
  }
  if (const char* hold = std::getenv("ZENTROVA_HOLD_MS")) Sleep(static_cast<DWORD>(std::atoi(hold)));
  PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  return 0;
}
