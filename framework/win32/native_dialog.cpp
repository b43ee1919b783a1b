/*
 * Builds a Win32 dialog from an in-memory DLGTEMPLATEEX, keeps its controls in step with the
 * states the caller applies, and turns the person's clicks, typing, focus moves and keys into
 * NativeInput for the handler. Show writes the template, creates the dialog hidden, maps each item
 * id to its HWND, applies the first states, and only then shows the window and restores the
 * model's focus. Apply, Focus and SelectAll change controls under the applying counter, so the
 * notifications their own calls raise are not reported as input. Filter, called by the message
 * loop, takes Enter and Esc and passes the rest to IsDialogMessageW.
 */
#include "framework/win32/native_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <map>
#include <string>

#include "framework/typed_echo.h"
#include "framework/win32/utf16.h"

namespace zfw::win32 {

namespace {

// Toggles, check boxes, group boxes and push buttons all fall to BUTTON; only the styles from
// StyleOf tell them apart.
const wchar_t* ClassOf(NativeKind kind) {
  switch (kind) {
    case NativeKind::kLabel:
      return L"STATIC";
    case NativeKind::kEdit:
      return L"EDIT";
    case NativeKind::kCombo:
      return L"COMBOBOX";
    case NativeKind::kProgress:
      return L"msctls_progress32";
    default:
      return L"BUTTON";
  }
}

// WS_VISIBLE is never added here, so every control is created hidden and ApplyState's ShowWindow
// shows the ones whose state says visible.
DWORD StyleOf(const NativeItem& item) {
  DWORD s = WS_CHILD;
  if (item.tabStop) s |= WS_TABSTOP;
  if (item.group) s |= WS_GROUP;
  if (item.border) s |= WS_BORDER;
  if (item.vscroll) s |= WS_VSCROLL;
  switch (item.kind) {
    // Lines break where the text breaks them and nowhere else, as in the Qt view: a caption
    // the control wrapped by itself would push its last line out of the label.
    case NativeKind::kLabel:
      return s | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    case NativeKind::kGroupBox:
      return s | BS_GROUPBOX | (item.alignCenter ? BS_CENTER : 0);
    case NativeKind::kPushButton:
      return s | BS_PUSHBUTTON;
    // The window toggles a check box itself; the control shows what the model says.
    case NativeKind::kToggle:
      return s | BS_CHECKBOX | BS_PUSHLIKE;
    case NativeKind::kCheckBox:
      return s | BS_CHECKBOX;
    case NativeKind::kEdit:
      return s | ES_AUTOHSCROLL | (item.readOnly ? ES_READONLY : 0) | (item.digitsOnly ? ES_NUMBER : 0) |
             (item.alignRight ? ES_RIGHT : 0) | (item.alignCenter ? ES_CENTER : 0);
    case NativeKind::kCombo:
      // Without dropDown the combo is a list only, with no edit field, and ApplyState leaves its
      // text alone.
      return s | CBS_AUTOHSCROLL | (item.dropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    case NativeKind::kProgress:
      return s | (item.smooth ? PBS_SMOOTH : 0);
  }
  return s;
}

// Appends template fields in the host's byte order, which on Windows is the little-endian order
// the dialog manager reads.
class TemplateWriter {
 public:
  void Word(uint16_t v) { Raw(&v, sizeof v); }
  void Dword(uint32_t v) { Raw(&v, sizeof v); }
  // Keeps the low 16 bits of a signed value, so -1 is written as 0xFFFF and read back as -1.
  void Short(int v) { Word(static_cast<uint16_t>(static_cast<int16_t>(v))); }
  void Text(const std::wstring& s) {
    for (wchar_t c : s) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  // Each DLGITEMTEMPLATEEX must start on a 4-byte boundary: 38 bytes are padded with zeros to 40.
  void AlignDword() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<uint8_t> bytes_;
};

// With 3 items, 3 or -5 give -1, which clears the combo's selection; 2 stays 2.
int ClampSel(int sel, int count) { return (sel >= 0 && sel < count) ? sel : -1; }

}  // namespace

// DS_SHELLFONT includes DS_SETFONT, which is why the point size, weight, italic, charset and face
// name must follow the title.
std::vector<uint8_t> BuildDialogTemplate(const NativeFrame& frame, const std::vector<NativeItem>& items) {
  DWORD style = WS_POPUP | DS_SHELLFONT;  // shown once its controls hold their states
  if (frame.caption) style |= WS_CAPTION;
  if (frame.sysMenu) style |= WS_SYSMENU;
  if (frame.minimizeBox) style |= WS_MINIMIZEBOX;
  if (frame.modalFrame) style |= DS_MODALFRAME;
  if (frame.centered) style |= DS_CENTER;

  TemplateWriter w;
  w.Word(1);       // dlgVer
  w.Word(0xFFFF);  // signature: DLGTEMPLATEEX
  w.Dword(0);      // helpID
  w.Dword(frame.appWindow ? WS_EX_APPWINDOW : 0);
  w.Dword(style);
  // A 16-bit field that must match the number of items the loop below writes.
  w.Word(static_cast<uint16_t>(items.size()));
  w.Short(0);
  w.Short(0);
  w.Short(frame.cx);
  w.Short(frame.cy);
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.Text(Wide(frame.title));
  w.Word(static_cast<uint16_t>(frame.points));
  w.Word(static_cast<uint16_t>(frame.weight));
  // charSet 2 gives 0x0200, stored as byte 0 (italic) then byte 2.
  w.Word(static_cast<uint16_t>((frame.charSet & 0xFF) << 8));  // italic 0, then the charset
  w.Text(Wide(frame.fontName.empty() ? std::string("MS Shell Dlg") : frame.fontName));
  for (const NativeItem& item : items) {
    w.AlignDword();
    w.Dword(0);  // helpID
    w.Dword(0);  // exStyle
    w.Dword(StyleOf(item));
    w.Short(item.x);
    w.Short(item.y);
    w.Short(item.cx);
    w.Short(item.cy);
    w.Dword(static_cast<uint32_t>(item.id));
    // The class goes in as a name string, not as an atom ordinal.
    w.Text(ClassOf(item.kind));
    w.Word(0);  // no title: the first state brings it
    w.Word(0);  // no creation data
  }
  return w.Take();
}

// controls maps each item id to its HWND and to the state last applied; Destroy empties it, so it
// only ever holds the controls of the window now shown.
struct NativeDialog::Impl {
  struct Control {
    NativeItem item;
    HWND hwnd = nullptr;
    NativeState shown;
    bool hasShown = false;
    TypedEcho<std::wstring> typed;  // texts reported as typed that the model has not echoed yet
  };

  InputHandler input;
  HWND dlg = nullptr;
  HICON icon = nullptr;
  std::map<int, Control> controls;
  int focus = 0;          // the model's focus as last told or reported
  // The HWND that had the focus when last looked at; CheckFocus reports only changes from it.
  HWND seenFocus = nullptr;
  int applying = 0;       // > 0 while the model is being applied: no input comes of it
  // Set by Hide so that input raised while the window is being destroyed is dropped; Show clears
  // it.
  bool hidden = false;

  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Command(int id, int code);
  void Send(NativeInput in) {
    if (!hidden && dlg) input(in);
  }
  void Destroy();
  void ApplyState(Control& c, const NativeState& s);
  void ApplyText(Control& c, const std::wstring& text);
  void TextEdited(Control& c);
  void CheckFocus();
  int ControlOf(HWND w) const;
  Control* Find(int id) {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : &it->second;
  }
};

// GetWindowTextW returns the count copied without the NUL, so the string is cut to that; an empty
// control gives an empty string.
std::wstring WindowText(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(w, s.data(), n + 1)));
  return s;
}

INT_PTR CALLBACK NativeDialog::Impl::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // WM_INITDIALOG carries the last argument of CreateDialogIndirectParamW, the Impl; messages
    // before it find no Impl and get FALSE, the dialog manager's own handling.
    SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    return FALSE;  // the model says where the focus goes
  }
  auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  return self ? self->Handle(msg, wp, lp) : FALSE;
}

INT_PTR NativeDialog::Impl::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      Command(LOWORD(wp), HIWORD(wp));
      return TRUE;
    case WM_CLOSE: {
      // The window thread decides whether the window ends; it calls Hide when it does.
      NativeInput in;
      in.kind = NativeInput::Kind::kClose;
      Send(in);
      // TRUE keeps the dialog manager's default close handling from running, so the window stays
      // up until Hide.
      return TRUE;
    }
    case WM_LBUTTONDBLCLK: {
      NativeInput in;
      in.kind = NativeInput::Kind::kDoubleClick;
      // Client coordinates of the dialog, in pixels.
      in.x = GET_X_LPARAM(lp);
      in.y = GET_Y_LPARAM(lp);
      Send(in);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void NativeDialog::Impl::Command(int id, int code) {
  // Notifications from ids that are no control here end at once.
  Control* c = Find(id);
  if (!c) return;
  // Set while the view applies the model, so EN_CHANGE from its own SetWindowTextW is not reported
  // as the person's typing.
  if (applying) return;
  NativeInput in;
  in.id = id;
  switch (c->item.kind) {
    case NativeKind::kPushButton:
    case NativeKind::kToggle:
    case NativeKind::kCheckBox:
      if (code != BN_CLICKED) return;
      CheckFocus();  // a click moves the focus first, as the person saw it
      in.kind = NativeInput::Kind::kClick;
      Send(in);
      return;
    case NativeKind::kEdit:
      if (code == EN_CHANGE) TextEdited(*c);
      return;
    case NativeKind::kCombo:
      if (code == CBN_EDITCHANGE) {
        TextEdited(*c);
      } else if (code == CBN_SELCHANGE) {
        CheckFocus();
        in.kind = NativeInput::Kind::kComboSelect;
        // -1 (CB_ERR) when nothing is selected.
        in.index = static_cast<int>(SendMessageW(c->hwnd, CB_GETCURSEL, 0, 0));
        Send(in);
      }
      return;
    default:
      return;
  }
}

void NativeDialog::Impl::TextEdited(Control& c) {
  std::wstring text = WindowText(c.hwnd);
  // Recorded before it is reported, so that ApplyText's ShouldApply check knows of it.
  c.typed.Typed(text);
  NativeInput in;
  in.kind = NativeInput::Kind::kEditText;
  in.id = c.item.id;
  in.text = Narrow(text);
  Send(in);
}

// Applies a model text to an edit or a combo box's edit field without undoing typing that is
// still on its way to the window thread (TypedEcho).
void NativeDialog::Impl::ApplyText(Control& c, const std::wstring& text) {
  // Writing only a text that differs leaves the caret and selection where the person left them.
  if (c.typed.ShouldApply(text) && WindowText(c.hwnd) != text) SetWindowTextW(c.hwnd, text.c_str());
}

void NativeDialog::Impl::ApplyState(Control& c, const NativeState& s) {
  // The counter nests: during Show it is already 1, so it goes to 2 here and back.
  ++applying;
  HWND w = c.hwnd;
  if ((IsWindowEnabled(w) != FALSE) != s.enabled) EnableWindow(w, s.enabled);
  // IsWindowVisible also needs the parent visible; while Show applies the first states the dialog
  // is still hidden, so every control meant visible gets ShowWindow, which sets its own
  // WS_VISIBLE. SW_SHOWNA shows it without activating it.
  if ((IsWindowVisible(w) != FALSE) != s.visible) ShowWindow(w, s.visible ? SW_SHOWNA : SW_HIDE);
  const std::wstring text = Wide(s.text);
  switch (c.item.kind) {
    case NativeKind::kLabel:
    case NativeKind::kGroupBox:
    case NativeKind::kPushButton:
      if (WindowText(w) != text) SetWindowTextW(w, text.c_str());
      break;
    case NativeKind::kToggle:
      if (WindowText(w) != text) SetWindowTextW(w, text.c_str());
      // Any nonzero check shows as checked: 2 gives BST_CHECKED.
      SendMessageW(w, BM_SETCHECK, s.check ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case NativeKind::kCheckBox:
      SendMessageW(w, BM_SETCHECK, s.check ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case NativeKind::kEdit:
      ApplyText(c, text);
      break;
    case NativeKind::kCombo: {
      // Changing the list or the selection rewrites the edit field; put the field back as it
      // was, then let the model's text decide.
      const std::wstring typed = WindowText(w);
      // The list is rebuilt only on the first state or when its entries differ; CB_RESETCONTENT
      // also drops the selection, which the next step sets again.
      if (!c.hasShown || c.shown.items != s.items) {
        SendMessageW(w, CB_RESETCONTENT, 0, 0);
        for (const std::string& entry : s.items) {
          SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry).c_str()));
        }
      }
      const int sel = ClampSel(s.curSel, static_cast<int>(s.items.size()));
      // Only a differing selection is set: curSel 5 with 3 items clears it.
      if (SendMessageW(w, CB_GETCURSEL, 0, 0) != sel) SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
      // Only an editable combo takes the model's text; a drop-down list shows its selected entry.
      if (c.item.dropDown) {
        if (WindowText(w) != typed) SetWindowTextW(w, typed.c_str());
        ApplyText(c, text);
      }
      break;
    }
    case NativeKind::kProgress: {
      // The range is ordered whichever way round it comes. An empty range such as 50..50 becomes
      // 50..51 with the position at 50; otherwise the position is clamped, so 150 in 0..100 gives
      // 100.
      const int low = std::min(s.rangeLow, s.rangeHigh);
      const int high = std::max(s.rangeLow, s.rangeHigh);
      SendMessageW(w, PBM_SETRANGE32, static_cast<WPARAM>(low), low == high ? low + 1 : high);
      SendMessageW(w, PBM_SETSTEP, static_cast<WPARAM>(s.step), 0);
      SendMessageW(w, PBM_SETPOS, static_cast<WPARAM>(low == high ? low : std::clamp(s.pos, low, high)), 0);
      if (!c.hasShown || c.shown.barColor != s.barColor) {
        SendMessageW(w, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(s.barColor));
      }
      break;
    }
  }
  // Kept for the next call's comparisons of the combo list and the bar colour.
  c.shown = s;
  c.hasShown = true;
  --applying;
}

// Walks up from w to the dialog's direct child and gives its id when that is a known control: the
// edit inside a drop-down combo maps to the combo, the dialog itself or an outside window to 0.
int NativeDialog::Impl::ControlOf(HWND w) const {
  for (; w && w != dlg; w = GetParent(w)) {
    if (GetParent(w) == dlg) {
      const int id = GetDlgCtrlID(w);
      return controls.count(id) ? id : 0;
    }
  }
  return 0;
}

// Only the person's moves are news to the window thread; the ones this view makes while
// applying the model are not.
void NativeDialog::Impl::CheckFocus() {
  HWND f = GetFocus();
  if (f == seenFocus) return;
  // seenFocus moves even while applying, so a focus move the view makes is never reported later as
  // the person's.
  seenFocus = f;
  if (applying) return;
  const int id = ControlOf(f);
  // Moves onto no known control, or onto the control the model already has, are not reported.
  if (id != 0 && id != focus) {
    focus = id;
    NativeInput in;
    in.kind = NativeInput::Kind::kFocus;
    in.id = id;
    Send(in);
  }
}

// DestroyWindow also destroys the child controls, so their handles are forgotten with them, and
// the icon is freed only once the window using it is gone. focus is kept, so the next Show gives
// the focus back to the same control.
void NativeDialog::Impl::Destroy() {
  if (dlg) DestroyWindow(dlg);
  dlg = nullptr;
  controls.clear();
  seenFocus = nullptr;
  if (icon) DestroyIcon(icon);
  icon = nullptr;
}

NativeDialog::NativeDialog(InputHandler input) : impl_(std::make_unique<Impl>()) {
  impl_->input = std::move(input);
  // Registers the progress bar class before any template names msctls_progress32; a control of an
  // unregistered class would make the dialog's creation fail.
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
}

NativeDialog::~NativeDialog() { impl_->Destroy(); }

void NativeDialog::Show(const NativeFrame& frame, const std::vector<NativeItem>& items,
                        const std::vector<NativeState>& states) {
  Impl& m = *impl_;
  m.Destroy();
  // Held across creation, the first states and the focus, so nothing these steps raise is reported
  // as input.
  ++m.applying;
  const std::vector<uint8_t> bytes = BuildDialogTemplate(frame, items);
  // DLGTEMPLATEEX must be DWORD aligned.
  std::vector<DWORD> aligned((bytes.size() + 3) / 4);
  // aligned has (size + 3) / 4 DWORDs: 30 bytes get 8, the 2 spare bytes zero.
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(aligned.data()));
  m.dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(aligned.data()),
                                     nullptr, &Impl::DialogProc, reinterpret_cast<LPARAM>(&m));
  // The view is left with no window: Send, Apply and Filter then do nothing.
  if (!m.dlg) {
    --m.applying;
    return;
  }
  for (const NativeItem& item : items) {
    // Items that share an id share one entry, the later item's.
    Impl::Control& c = m.controls[item.id];
    c.item = item;
    c.hwnd = GetDlgItem(m.dlg, item.id);
  }
  for (const NativeState& s : states) {
    // States of ids with no item are skipped.
    if (Impl::Control* c = m.Find(s.id)) m.ApplyState(*c, s);
  }
  if (frame.icon != 0) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    // LR_DEFAULTSIZE loads the system's large icon size; the same icon serves as big and small,
    // and Destroy frees it.
    m.icon = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(frame.icon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    if (m.icon) {
      SendMessageW(m.dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m.icon));
      SendMessageW(m.dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m.icon));
    }
  }
  // Cleared before the window shows, so input from now on reaches the handler.
  m.hidden = false;
  ShowWindow(m.dlg, SW_SHOW);
  SetForegroundWindow(m.dlg);
  if (m.focus != 0) {
    if (Impl::Control* c = m.Find(m.focus)) SetFocus(c->hwnd);
  }
  // Recorded so that the focus set here is not reported by the next CheckFocus.
  m.seenFocus = GetFocus();
  --m.applying;
}

void NativeDialog::Hide() {
  // Set before Destroy so that whatever DestroyWindow raises is not reported; it stays set until
  // the next Show.
  impl_->hidden = true;
  impl_->Destroy();
}

void NativeDialog::Apply(const NativeState& state) {
  // Unknown ids are ignored, as is every id while no window is shown.
  if (Impl::Control* c = impl_->Find(state.id)) impl_->ApplyState(*c, state);
}

void NativeDialog::Focus(int id) {
  Impl& m = *impl_;
  // Kept even without a window or control, so a later Show puts the focus there.
  m.focus = id;
  Impl::Control* c = m.Find(id);
  if (!m.dlg || !c) return;
  ++m.applying;
  // A disabled control takes the focus too, as the model says; keys then reach nothing.
  SetFocus(c->hwnd);
  m.seenFocus = GetFocus();
  --m.applying;
}

void NativeDialog::SelectAll(int id) {
  Impl::Control* c = impl_->Find(id);
  if (!c) return;
  ++impl_->applying;
  // EM_SETSEL from 0 to -1 selects the whole text; for a combo, an end of -1 runs to the end of
  // its edit field.
  if (c->item.kind == NativeKind::kEdit) SendMessageW(c->hwnd, EM_SETSEL, 0, -1);
  if (c->item.kind == NativeKind::kCombo) SendMessageW(c->hwnd, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  --impl_->applying;
}

bool NativeDialog::Filter(void* raw) {
  Impl& m = *impl_;
  auto* msg = static_cast<MSG*>(raw);
  // Messages for other windows go back to the loop untouched.
  if (!m.dlg || (msg->hwnd != m.dlg && !IsChild(m.dlg, msg->hwnd))) return false;
  bool handled = false;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    // Enter and Esc belong to the window thread, never to a default button; only an open
    // drop-down list keeps them, to take or drop its pick.
    const int id = m.ControlOf(msg->hwnd);
    Impl::Control* c = m.Find(id);
    // The control comes from the message's window, so a key in a combo's edit field finds the
    // combo.
    const bool dropped = c && c->item.kind == NativeKind::kCombo &&
                         SendMessageW(c->hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if (!dropped) {
      NativeInput in;
      in.kind = msg->wParam == VK_RETURN ? NativeInput::Kind::kEnter : NativeInput::Kind::kEscape;
      m.Send(in);
      handled = true;
    }
  }
  // IsDialogMessageW handles Tab, arrow and mnemonic keys; a message it takes must not be
  // dispatched again, and the focus check after it catches the moves it made, as with Tab.
  if (!handled) handled = IsDialogMessageW(m.dlg, msg) != FALSE;
  if (handled) m.CheckFocus();
  return handled;
}

void* NativeDialog::Window() const { return impl_->dlg; }

// nullptr after Hide, since Destroy empties controls.
void* NativeDialog::Control(int id) const {
  auto it = impl_->controls.find(id);
  return it == impl_->controls.end() ? nullptr : it->second.hwnd;
}

}  // namespace zfw::win32
