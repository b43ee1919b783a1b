/*
 * Backs the dialog's control wrappers, data exchange and modal dialog with a ControlModel run by a
 * message loop on the window thread, with an optional IView showing it. Wrappers read and write
 * the model by id, and return neutral values while unattached. Data exchange moves values between
 * member fields and control texts; it marks what the person typed so that a load made during a
 * timer tick or posted work leaves that text alone. Input from the view crosses an input gate into
 * the loop, becomes model changes and dispatched messages, and model changes reach the view
 * through its observer.
 */
#include "framework/wnd.h"

#include <cmath>

#include "base/numfmt.h"
#include "framework/environment.h"
#include "framework/winapp.h"
#include "platform/clock.h"

using zfw::ControlClass;
using zfw::InputEvent;

// ---- controls --------------------------------------------------------------------------

zfw::ControlModel& CWnd::Model() const { return owner_->Controls(); }

void CWnd::SetWindowText(const CString& text) {
  if (owner_ != nullptr) Model().SetText(id_, text.str());
}

CString CWnd::GetWindowText() const { return owner_ != nullptr ? CString(Model().Get(id_).text) : CString(); }

BOOL CWnd::EnableWindow(BOOL enable) {
  if (owner_ == nullptr) return FALSE;
  // The result is the state before the call: TRUE when the control was disabled, whatever enable
  // asks for.
  const bool wasDisabled = !Model().Get(id_).enabled;
  Model().SetEnabled(id_, enable != FALSE);
  return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const { return owner_ != nullptr && Model().Get(id_).enabled ? TRUE : FALSE; }

void CWnd::SetFocus() {
  if (owner_ != nullptr) owner_->ChangeFocus(id_);
}

int CButton::GetCheck() const { return owner_ != nullptr ? Model().Get(id_).check : 0; }
void CButton::SetCheck(int check) {
  if (owner_ != nullptr) Model().SetCheck(id_, check);
}

void CEdit::SetSel(int start, int end) {
  // Only the select-all form (0, -1) does anything; any other range is ignored.
  if (owner_ != nullptr && start == 0 && end == -1) Model().SelectAll(id_);
}

void CComboBox::ResetContent() {
  if (owner_ != nullptr) Model().ResetContent(id_);
}
int CComboBox::AddString(const CString& text) { return owner_ != nullptr ? Model().AddString(id_, text.str()) : -1; }
int CComboBox::SetCurSel(int index) {
  if (owner_ == nullptr) return -1;
  Model().SetCurSel(id_, index);
  // Returns the model's selection after the call, so a value the model does not take shows here
  // rather than the index asked for.
  return Model().Get(id_).curSel;
}
int CComboBox::GetCurSel() const { return owner_ != nullptr ? Model().Get(id_).curSel : -1; }
int CComboBox::GetCount() const { return owner_ != nullptr ? static_cast<int>(Model().Get(id_).items.size()) : 0; }
int CComboBox::GetLBTextLen(int index) const {
  if (owner_ == nullptr) return -1;
  const auto& items = Model().Get(id_).items;
  // Out-of-range indexes, negative ones included, give -1 and leave text untouched in GetLBText.
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return -1;
  return static_cast<int>(items[static_cast<std::size_t>(index)].size());
}
void CComboBox::GetLBText(int index, CString& text) const {
  if (owner_ == nullptr) return;
  const auto& items = Model().Get(id_).items;
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return;
  text = CString(items[static_cast<std::size_t>(index)]);
}

void CProgressCtrl::SetRange(short low, short high) {
  if (owner_ != nullptr) Model().SetRange(id_, low, high);
}
void CProgressCtrl::SetRange32(int low, int high) {
  if (owner_ != nullptr) Model().SetRange(id_, low, high);
}
int CProgressCtrl::SetPos(int pos) {
  if (owner_ == nullptr) return 0;
  const int old = Model().Get(id_).pos;
  Model().SetPos(id_, pos);
  return old;
}
int CProgressCtrl::GetPos() const { return owner_ != nullptr ? Model().Get(id_).pos : 0; }
int CProgressCtrl::SetStep(int step) {
  if (owner_ == nullptr) return 0;
  const int old = Model().Get(id_).step;
  Model().SetStep(id_, step);
  return old;
}
COLORREF CProgressCtrl::SetBarColor(COLORREF color) {
  if (owner_ == nullptr) return CLR_DEFAULT;
  const COLORREF old = Model().Get(id_).barColor;
  Model().SetBarColor(id_, color);
  return old;
}

// ---- data exchange ---------------------------------------------------------------------

namespace {
const char kParseInt[] = "Введите целое число.";
const char kParseUnsigned[] = "Введите положительное целое число.";
const char kParseReal[] = "Введите число.";

// Saving reads at most maxChars characters; anything past them is dropped before scanning.
std::string ControlText(CDataExchange* pDX, int id, std::size_t maxChars) {
  std::string text = pDX->m_pDlgWnd->Controls().Get(id).text;
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

// Never returns: Fail always throws, and UpdateData catches it and returns FALSE.
[[noreturn]] void FailWith(CDataExchange* pDX, const char* message) {
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  pDX->Fail();
}

// Whether a loading exchange writes control id; one that does takes the field over from the
// person.
bool Loads(CDataExchange* pDX, int id) {
  zfw::ControlModel& model = pDX->m_pDlgWnd->Controls();
  // Text the person typed survives a load only when the exchange keeps typed text; otherwise the
  // mark is cleared and the field is written. For example, "12" typed into an edit stays through
  // an UpdateData(FALSE) made during a timer tick.
  if (pDX->m_bKeepTyped && model.Typed(id)) return false;
  model.ClearTyped(id);
  return true;
}

// A saving exchange has read what was typed into control id.
void Taken(CDataExchange* pDX, int id) { pDX->m_pDlgWnd->Controls().ClearTyped(id); }

// Raised while a tick or queued work runs.
class Unattended {
 public:
  // Counts nested levels rather than setting a flag, so a tick inside queued work still leaves the
  // depth above zero until both end.
  explicit Unattended(int& depth) : depth_(depth) { ++depth_; }
  ~Unattended() { --depth_; }
  Unattended(const Unattended&) = delete;
  Unattended& operator=(const Unattended&) = delete;

 private:
  int& depth_;
};
}  // namespace

void CDataExchange::PrepareCtrl(int id) {
  m_idLastControl = id;
  m_bEditLastControl = false;
}

void CDataExchange::PrepareEditCtrl(int id) {
  m_idLastControl = id;
  m_bEditLastControl = true;
}

void CDataExchange::Fail() {
  // Focus moves back only on a save, and only after a control was prepared; an edit also gets its
  // whole text selected so the person can retype it.
  if (m_bSaveAndValidate && m_idLastControl != 0) {
    m_pDlgWnd->ChangeFocus(m_idLastControl);
    if (m_bEditLastControl) m_pDlgWnd->Controls().SelectAll(m_idLastControl);
  }
  throw CUserException();
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  pDX->PrepareCtrl(id);
  // A wrapper is attached once; later exchanges only record the id for Fail.
  if (!control.IsAttached()) control.Attach(pDX->m_pDlgWnd, id);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    value = CString(pDX->m_pDlgWnd->Controls().Get(id).text);
    Taken(pDX, id);
  } else if (Loads(pDX, id)) {
    pDX->m_pDlgWnd->Controls().SetText(id, value.str());
  }
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
  pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    // 63 characters at most are scanned; a text that does not scan shows the message and stops the
    // exchange, leaving value unchanged.
    const auto scanned = zfw::ScanInt(ControlText(pDX, id, 63));
    if (!scanned) FailWith(pDX, kParseInt);
    value = *scanned;
    Taken(pDX, id);
  } else if (Loads(pDX, id)) {
    pDX->m_pDlgWnd->Controls().SetText(id, zfw::Format("%d", value));
  }
}

void DDX_Text(CDataExchange* pDX, int id, unsigned& value) {
  pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    const auto scanned = zfw::ScanUnsigned(ControlText(pDX, id, 63));
    if (!scanned) FailWith(pDX, kParseUnsigned);
    value = *scanned;
    Taken(pDX, id);
  } else if (Loads(pDX, id)) {
    pDX->m_pDlgWnd->Controls().SetText(id, zfw::Format("%u", value));
  }
}

void DDX_Text(CDataExchange* pDX, int id, float& value) {
  pDX->PrepareEditCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    const auto scanned = zfw::ScanDouble(ControlText(pDX, id, 399));
    if (!scanned) FailWith(pDX, kParseReal);
    value = static_cast<float>(*scanned);
    Taken(pDX, id);
  } else if (Loads(pDX, id)) {
    // Six significant digits, so 0.1234567f loads as "0.123457".
    pDX->m_pDlgWnd->Controls().SetText(id, zfw::Format("%.*g", 6, static_cast<double>(value)));
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  pDX->PrepareCtrl(id);
  if (pDX->m_bSaveAndValidate) {
    value = pDX->m_pDlgWnd->Controls().Get(id).check;
  } else {
    // Out-of-range values are reset in the member too: a field holding 5 becomes 0 and the box is
    // unchecked.
    if (value < 0 || value > 2) value = 0;
    pDX->m_pDlgWnd->Controls().SetCheck(id, value);
  }
}

// ---- dialog ----------------------------------------------------------------------------

CDialogEx::CDialogEx(const zfw::DialogTemplate& tmpl, CWnd* /*parent*/)
    : tmpl_(tmpl),
      view_(zfw::CurrentEnvironment().view),
      clock_(*zfw::CurrentEnvironment().clock),
      loop_(clock_) {
  // Timer work counts as unattended, so its UpdateData(FALSE) keeps text the person typed.
  loop_.SetTimerHandler([this](UINT_PTR id) {
    const Unattended tick(unattended_);
    zfw::MsgArgs args;
    args.timerId = id;
    Dispatch(zfw::Msg::kTimer, 0, args);
  });
  loop_.SetIdleHandler([this] {
    // Runs when the loop has nothing queued, closing off the model's current frame of changes.
    if (model_) model_->EndFrame();
  });
}

CDialogEx::~CDialogEx() {
  // Closing the gate first stops any input still coming from the GUI thread from reaching this
  // object while it is destroyed.
  CloseInputGate();
  if (model_) model_->SetObserver(nullptr);
}

void CDialogEx::CloseInputGate() {
  // Under the gate's lock, so the sink never forwards to a dialog being cleared.
  std::lock_guard lock(gate_->mu);
  gate_->dialog = nullptr;
}

bool CDialogEx::BuildWindow() {
  model_ = std::make_unique<zfw::ControlModel>(tmpl_);
  Attach(this, 0);
  // FALSE from OnInitDialog means it placed the focus itself, so the default tab-stop focus is
  // skipped.
  if (!OnInitDialog()) return true;
  // The dialog manager gives the first tab stop that can take it the focus.
  for (const auto& c : model_->All()) {
    if ((c.style & zfw::style::WS_TABSTOP) != 0 && c.enabled) {
      ChangeFocus(c.id);
      break;
    }
  }
  return true;
}

BOOL CDialogEx::Create() {
  if (!BuildWindow()) return FALSE;
  if (view_ != nullptr) {
    gate_->dialog = this;
    // The sink holds the gate, not the dialog, and forwards only while the gate still names a
    // dialog.
    view_->Show(tmpl_, model_->All(), icon_, [gate = gate_](const InputEvent& e) {
      std::lock_guard lock(gate->mu);
      if (gate->dialog != nullptr) gate->dialog->PostInput(e);
    });
    // The observer is attached only after Show has the full control list, so later model changes
    // go out one by one.
    model_->SetObserver(view_);
    view_->OnFocusChanged(model_->Focus());
  }
  return TRUE;
}

intptr_t CDialogEx::DoModal() {
  if (!Create()) return -1;
  // Blocks until EndDialog asks the loop to quit.
  loop_.Run();
  // The gate closes before Hide so no input arrives for a dialog that has ended.
  CloseInputGate();
  if (view_ != nullptr) {
    model_->SetObserver(nullptr);
    view_->Hide();
  }
  return result_;
}

void CDialogEx::EndDialog(int result) {
  result_ = result;
  loop_.Quit();
}

BOOL CDialogEx::OnInitDialog() { return UpdateData(FALSE); }

void CDialogEx::OnOK() {
  // A failed validation keeps the dialog open, with focus on the control that failed.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialogEx::OnCancel() { EndDialog(IDCANCEL); }

void CDialogEx::DoDataExchange(CDataExchange* /*pDX*/) {}

BOOL CDialogEx::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  // Typed text is kept only when loading during a tick or queued work; a load made in answer to
  // the person's own action overwrites it.
  dx.m_bKeepTyped = !saveAndValidate && unattended_ > 0;
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}

UINT_PTR CDialogEx::SetTimer(UINT_PTR id, UINT elapseMs) {
  loop_.SetTimer(id, elapseMs);
  return id;
}

BOOL CDialogEx::KillTimer(UINT_PTR id) { return loop_.KillTimer(id) ? TRUE : FALSE; }

CWnd* CDialogEx::GetDlgItem(int id) {
  const zfw::ControlState* c = model_ ? model_->Find(id) : nullptr;
  if (c == nullptr) return nullptr;
  // Wrappers are made on first request and cached per id, so repeated calls return the same
  // object.
  auto& slot = tempControls_[id];
  if (!slot) {
    switch (c->cls) {
      case ControlClass::kButton: slot = std::make_unique<CButton>(); break;
      case ControlClass::kEdit: slot = std::make_unique<CEdit>(); break;
      case ControlClass::kComboBox: slot = std::make_unique<CComboBox>(); break;
      case ControlClass::kProgress: slot = std::make_unique<CProgressCtrl>(); break;
      case ControlClass::kStatic: slot = std::make_unique<CWnd>(); break;
    }
    slot->Attach(this, id);
  }
  return slot.get();
}

void CDialogEx::GotoDlgCtrl(CWnd* control) {
  if (control == nullptr) return;
  ChangeFocus(control->GetDlgCtrlID());
  const zfw::ControlState* c = model_->Find(control->GetDlgCtrlID());
  if (c != nullptr && c->cls == ControlClass::kEdit) model_->SelectAll(c->id);
}

int CDialogEx::MessageBox(const CString& text, const CString& caption, UINT type) {
  // Without a view, OK/Cancel boxes answer IDCANCEL and all others IDOK, so a confirmation asked
  // with no view is declined.
  if (view_ == nullptr) return (type & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
  return view_->MessageBox(zfw::MessageBoxRequest{text.str(), caption.str(), type});
}

HICON CDialogEx::SetIcon(HICON icon, BOOL /*bigIcon*/) {
  const HICON old = icon_;
  icon_ = icon;
  return old;
}

void CDialogEx::ChangeFocus(int id) {
  // Refocusing the focused control does nothing, so EN_SETFOCUS is not sent twice.
  if (!model_ || model_->Focus() == id) return;
  model_->SetFocus(id);
  const zfw::ControlState* c = model_->Find(id);
  // Only edits get EN_SETFOCUS.
  if (c != nullptr && c->cls == ControlClass::kEdit) Dispatch(zfw::Msg::kEnSetFocus, id);
}

bool CDialogEx::OnWndMsg(zfw::Msg msg, int /*id*/, const zfw::MsgArgs& args) {
  if (msg == zfw::Msg::kTimer) {
    OnTimer(args.timerId);
    return true;
  }
  return false;
}

void CDialogEx::OnTimer(UINT_PTR /*id*/) {}

void CDialogEx::Dispatch(zfw::Msg msg, int id, const zfw::MsgArgs& args) {
  // A handler stopped by a bad index is reported, and the window goes on with the next
  // message, as the framework the program was designed against does.
  try {
    // Messages the dialog does not handle are ignored.
    OnWndMsg(msg, id, args);
  } catch (const CInvalidArgException& e) {
    AfxMessageBox(e.what(), MB_ICONEXCLAMATION);
  }
}

void CDialogEx::ClickButton(int id) {
  const zfw::ControlState* c = model_->Find(id);
  // Unknown or disabled buttons ignore clicks.
  if (c == nullptr || !c->enabled) return;
  const zfw::DialogItem* item = tmpl_.Find(id);
  // The check toggles before the handler runs, so BN_CLICKED sees the new state; any nonzero
  // check, 2 included, becomes 0.
  if (item != nullptr && zfw::IsAutoCheck(*item)) model_->SetCheck(id, c->check == 0 ? 1 : 0);
  Dispatch(zfw::Msg::kBnClicked, id);
}

void CDialogEx::HandleInput(const InputEvent& e) {
  if (!model_) return;
  switch (e.kind) {
    case InputEvent::Kind::kClick:
      ClickButton(e.id);
      break;
    case InputEvent::Kind::kEditText:
      if (model_->Find(e.id) != nullptr) {
        model_->SetText(e.id, e.text);
        // The mark tells later unattended loads to leave this text alone until a save takes it.
        model_->MarkTyped(e.id);
      }
      break;
    case InputEvent::Kind::kFocus:
      if (model_->Find(e.id) != nullptr) ChangeFocus(e.id);
      break;
    case InputEvent::Kind::kComboSelect:
      if (model_->Find(e.id) != nullptr) {
        // The model's selection changes before CBN_SELCHANGE so the handler reads the new one.
        model_->SetCurSel(e.id, e.index);
        Dispatch(zfw::Msg::kCbnSelChange, e.id);
      }
      break;
    case InputEvent::Kind::kDoubleClick: {
      zfw::MsgArgs args;
      args.point = e.point;
      Dispatch(zfw::Msg::kLButtonDblClk, 0, args);
      break;
    }
    case InputEvent::Kind::kEnter: {
      // Enter on a focused push button presses that button; anywhere else it is the
      // dialog's OK command.
      const zfw::DialogItem* item = tmpl_.Find(model_->Focus());
      if (item != nullptr && zfw::IsPushButton(*item)) {
        ClickButton(item->id);
      } else {
        try {
          // OnOK does not go through Dispatch, so its bad-index exceptions are caught here.
          OnOK();
        } catch (const CInvalidArgException& ex) {
          AfxMessageBox(ex.what(), MB_ICONEXCLAMATION);
        }
      }
      break;
    }
    case InputEvent::Kind::kEscape:
    case InputEvent::Kind::kClose:
      OnCancel();
      break;
  }
}

void CDialogEx::PostInput(const InputEvent& event) {
  // The event is copied into the task and handled later on the window loop's thread.
  loop_.Post([this, event] { HandleInput(event); });
}

void CDialogEx::PostToWindow(std::function<void()> task) {
  loop_.Post([this, task = std::move(task)] {
    // Queued work counts as unattended like a timer tick.
    const Unattended queued(unattended_);
    task();
  });
}

int AfxMessageBox(const CString& text, UINT type) {
  zfw::IView* view = zfw::CurrentEnvironment().view;
  if (view == nullptr) return (type & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
  CWinApp* app = AfxGetApp();
  // With no application object the caption is empty.
  const std::string caption = app != nullptr ? app->m_pszAppName.str() : std::string();
  return view->MessageBox(zfw::MessageBoxRequest{text.str(), caption, type});
}
