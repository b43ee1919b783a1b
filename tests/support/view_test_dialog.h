// A small dialog with one control of every kind, its controls' first states and a recorder
// of the input a view sends: what the tests of each view (Qt, Win32) show a window with.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/view.h"

namespace zfw::view_test {

namespace st = zfw::style;
using Kind = InputEvent::Kind;

// Control ids 100 to 108, one for each control the template adds.
enum : int {
  kGroup = 100,
  kToggle = 101,
  kStart = 102,
  kNumber = 103,
  kReadOnly = 104,
  kLabel = 105,
  kCombo = 106,
  kProgress = 107,
  kCheck = 108,
};

// Every item is given these two styles in addition to its own.
constexpr uint32_t kChild = st::WS_CHILD | st::WS_VISIBLE;

DialogTemplate TestTemplate() {
  DialogTemplate t;
  t.id = 1;
  t.title = "Zentrova test";
  t.cx = 200;
  t.cy = 106;
  t.style = st::WS_POPUP | st::WS_CAPTION | st::WS_SYSMENU | st::WS_MINIMIZEBOX | st::DS_CENTER |
            st::DS_SHELLFONT;
  // The font is named as on Windows; the comment says what a Qt view does instead.
  t.fontName = "MS Shell Dlg";  // not on a Linux system: a Qt view's application font stands in
  t.fontPoints = 8;
  // Rectangles are given as left, top, width and height in dialog units, the way the template's
  // items take them.
  auto add = [&t](int id, ControlClass cls, uint32_t style, CRect r) {
    t.items.push_back(DialogItem{id, cls, kChild | style, r});
  };
  add(kGroup, ControlClass::kButton, st::BS_GROUPBOX | st::BS_CENTER, {5, 5, 190, 62});
  add(kToggle, ControlClass::kButton, st::BS_AUTOCHECKBOX | st::BS_PUSHLIKE | st::WS_TABSTOP,
      {12, 18, 50, 14});
  add(kStart, ControlClass::kButton, st::BS_PUSHBUTTON | st::WS_TABSTOP, {68, 18, 50, 14});
  add(kNumber, ControlClass::kEdit, st::ES_NUMBER | st::ES_RIGHT | st::WS_BORDER | st::WS_TABSTOP,
      {12, 40, 40, 12});
  add(kReadOnly, ControlClass::kEdit, st::ES_READONLY | st::WS_BORDER | st::WS_TABSTOP,
      {58, 40, 60, 12});
  add(kLabel, ControlClass::kStatic, st::SS_LEFT, {126, 18, 64, 20});
  add(kCombo, ControlClass::kComboBox, st::CBS_DROPDOWN | st::WS_VSCROLL | st::WS_TABSTOP,
      {126, 40, 64, 60});
  add(kProgress, ControlClass::kProgress, st::PBS_SMOOTH | st::WS_BORDER, {5, 74, 190, 10});
  add(kCheck, ControlClass::kButton, st::BS_AUTOCHECKBOX | st::WS_TABSTOP, {5, 90, 10, 10});
  return t;
}

// Mirrors the template item by item, then gives the controls that start with content their text,
// items, selection and range.
std::vector<ControlState> InitialStates(const DialogTemplate& t) {
  std::vector<ControlState> out;
  for (const DialogItem& item : t.items) {
    ControlState s;
    s.id = item.id;
    s.cls = item.cls;
    s.style = item.style;
    s.rect = item.rect;
    out.push_back(s);
  }
  // Looks up a state by control id and throws std::out_of_range if the template has no such
  // control, so an id left out of TestTemplate fails loudly.
  auto set = [&out](int id) -> ControlState& {
    for (ControlState& s : out) {
      if (s.id == id) return s;
    }
    throw std::out_of_range("no control");
  };
  set(kGroup).text = "Logger";
  set(kToggle).text = "Record";
  set(kStart).text = "Start";
  set(kNumber).text = "300";
  set(kReadOnly).text = "12.60 V";
  set(kLabel).text = "Cells:\r\nPeriod:";
  set(kCombo).items = {"COM1", "COM3"};
  set(kCombo).curSel = 0;
  set(kCombo).text = "COM1";
  set(kProgress).rangeHigh = 120;
  set(kProgress).pos = 40;
  return out;
}

// Collects the events a view sends; the lock lets the sink push and Take drain from different
// threads.
class Recorder {
 public:
  InputSink Sink() {
    // The sink captures this, so the Recorder has to outlive every view it was given to.
    return [this](const InputEvent& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
    };
  }
  std::vector<InputEvent> Take() {
    std::lock_guard lock(mutex_);
    // Hands back everything recorded so far and leaves the list empty, so each Take sees only the
    // events since the previous one.
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<InputEvent> events_;
};

std::string Describe(const std::vector<InputEvent>& events) {
  // Indexed by the integer value of InputEvent::Kind, so this order has to follow the enumerators:
  // kComboSelect is "select", kDoubleClick is "dblclick".
  static const char* const kNames[] = {"click",    "edit",  "focus",  "select",
                                       "dblclick", "enter", "escape", "close"};
  std::string out;
  for (const InputEvent& e : events) {
    // Each event becomes "name{id" plus its extra fields, followed by "} ", for example
    // "edit{103,'42'} click{102} ", with a trailing space.
    out += std::string(kNames[static_cast<int>(e.kind)]) + "{" + std::to_string(e.id);
    if (e.kind == Kind::kEditText) out += ",'" + e.text + "'";
    if (e.kind == Kind::kComboSelect) out += "," + std::to_string(e.index);
    if (e.kind == Kind::kDoubleClick)
      out += "," + std::to_string(e.point.x) + "," + std::to_string(e.point.y);
    out += "} ";
  }
  return out;
}

}  // namespace zfw::view_test
