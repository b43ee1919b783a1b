// What a test of the Win32 view does to the real controls and reads back from them, in plain
// types: the test itself includes the window layer, whose names clash with windows.h.
// Handles are HWNDs. Reads and sends are synchronous calls into the view's GUI thread; posts
// go through its message queue as the person's keys and mouse do, in order with the calls
// the view hands its GUI thread (so a call that waits for its answer waits for them too).
#pragma once

#include <string>
#include <vector>

namespace probe {

std::string Text(void* hwnd);  // UTF-8
bool Enabled(void* hwnd);
bool Visible(void* hwnd);
int Check(void* hwnd);  // BM_GETCHECK
int ComboCount(void* hwnd);
int ComboSel(void* hwnd);
std::string ComboEntry(void* hwnd, int index);
int ProgressPos(void* hwnd);
int ProgressHigh(void* hwnd);
bool Focused(void* hwnd);  // the GUI thread's focus is hwnd or a child of it
std::string ClassName(void* hwnd);
// The control's rectangle in the dialog's client pixels, and dialog units mapped to pixels.
struct Rect {
  int x = 0, y = 0, cx = 0, cy = 0;
};
Rect ClientRectOf(void* dialog, void* control);
Rect MapDialogUnits(void* dialog, Rect dlu);

// Records every text the GUI thread puts on the control (WM_SETTEXT) from now on, until
// WatchedTexts. One control at a time.
void WatchTexts(void* control);
std::vector<std::string> WatchedTexts();

// The control's client area as it paints it (WM_PRINTCLIENT), one colour per pixel.
std::vector<unsigned> Painted(void* control);

void Click(void* button);                      // BM_CLICK
void Pick(void* dialog, void* combo, int id, int index);  // CB_SETCURSEL and CBN_SELCHANGE
void Type(void* hwnd, const std::string& utf8);  // WM_CHAR, posted character by character
void Key(void* hwnd, int key);                   // 'E' Enter, 'X' Esc, 'T' Tab: posted key down/up
void DoubleClick(void* dialog, int x, int y);    // posted to the dialog's client area
void CloseBox(void* dialog);                     // the system menu's Close

// A system message box or file dialog owned by the GUI thread, found by its caption; pressing
// its button that answers id (1 OK, 2 Cancel).
void* FindTopWindow(const std::string& caption);
void Answer(void* box, int id);

}  // namespace probe
