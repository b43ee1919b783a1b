// The Win32 view's two halves meet here, in plain types. The window layer declares names of
// its own (MB_OK, DWORD, RGB...) that clash with windows.h, so the half that knows the window
// layer (win32_view.cpp) and the half that calls Win32 (native_*.cpp) share only this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zfw::win32 {

enum class NativeKind { kLabel, kGroupBox, kPushButton, kToggle, kCheckBox, kEdit, kCombo, kProgress };

struct NativeItem {
  int id = 0;
  NativeKind kind = NativeKind::kLabel;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  bool visible = true;
  bool tabStop = false;
  bool group = false;
  bool border = false;
  bool vscroll = false;
  bool readOnly = false;     // edits
  bool digitsOnly = false;   // edits
  bool alignRight = false;   // edits
  bool alignCenter = false;  // edits; group boxes
  bool dropDown = false;     // combo boxes: with an edit field
  bool smooth = false;       // progress bars
};

struct NativeFrame {
  std::string title;  // UTF-8
  int cx = 0, cy = 0;  // dialog units
  bool caption = true;
  bool sysMenu = true;
  bool minimizeBox = false;
  bool modalFrame = false;
  bool centered = false;
  bool appWindow = false;
  std::string fontName;
  int points = 8;
  int weight = 400;
  int charSet = 0;
  int icon = 0;  // icon group resource id of the program, 0 for none
};

struct NativeState {
  int id = 0;
  std::string text;  // UTF-8, "\r\n" for a line break
  int check = 0;
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> items;
  int curSel = -1;
  int rangeLow = 0, rangeHigh = 100, pos = 0, step = 10;
  uint32_t barColor = 0xFF000000u;  // the system's own colour
};

// The person's input; the kinds are the window layer's InputEvent kinds, in the same order.
struct NativeInput {
  enum class Kind { kClick, kEditText, kFocus, kComboSelect, kDoubleClick, kEnter, kEscape, kClose };
  Kind kind = Kind::kClick;
  int id = 0;
  std::string text;
  int index = -1;
  int x = 0, y = 0;
};

}  // namespace zfw::win32
