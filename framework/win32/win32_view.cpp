#include "framework/win32/win32_view.h"

#include <cstdint>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/win32/deadline.h"
#include "framework/win32/gui_thread.h"
#include "framework/win32/native_dialog.h"
#include "framework/win32/native_modal.h"

namespace zfw {

namespace {

namespace st = zfw::style;
using win32::NativeInput;
using win32::NativeKind;

static_assert(static_cast<int>(NativeInput::Kind::kClose) == static_cast<int>(InputEvent::Kind::kClose) &&
              static_cast<int>(NativeInput::Kind::kComboSelect) ==
                  static_cast<int>(InputEvent::Kind::kComboSelect));

NativeKind KindOf(const DialogItem& item) {
  switch (item.cls) {
    case ControlClass::kStatic:
      return NativeKind::kLabel;
    case ControlClass::kEdit:
      return NativeKind::kEdit;
    case ControlClass::kComboBox:
      return NativeKind::kCombo;
    case ControlClass::kProgress:
      return NativeKind::kProgress;
    case ControlClass::kButton:
      break;
  }
  if (IsGroupBox(item)) return NativeKind::kGroupBox;
  if (IsAutoCheck(item)) return (item.style & st::BS_PUSHLIKE) ? NativeKind::kToggle : NativeKind::kCheckBox;
  return NativeKind::kPushButton;
}

win32::NativeItem NativeItemOf(const DialogItem& item) {
  const uint32_t s = item.style;
  win32::NativeItem n;
  n.id = item.id;
  n.kind = KindOf(item);
  n.x = item.rect.x;
  n.y = item.rect.y;
  n.cx = item.rect.cx;
  n.cy = item.rect.cy;
  n.visible = (s & st::WS_VISIBLE) != 0;
  n.tabStop = (s & st::WS_TABSTOP) != 0;
  n.group = (s & st::WS_GROUP) != 0;
  n.border = (s & st::WS_BORDER) != 0;
  n.vscroll = (s & st::WS_VSCROLL) != 0;
  n.readOnly = (s & st::ES_READONLY) != 0;
  n.digitsOnly = (s & st::ES_NUMBER) != 0;
  n.alignRight = (s & st::ES_RIGHT) != 0;
  n.alignCenter = (s & (st::ES_CENTER | st::BS_CENTER)) != 0;
  n.dropDown = (s & st::CBS_DROPDOWN) != 0;
  n.smooth = (s & st::PBS_SMOOTH) != 0;
  return n;
}

win32::NativeFrame NativeFrameOf(const DialogTemplate& tmpl, HICON icon) {
  win32::NativeFrame f;
  f.title = tmpl.title;
  f.cx = tmpl.cx;
  f.cy = tmpl.cy;
  f.caption = (tmpl.style & st::WS_CAPTION) != 0;
  f.sysMenu = (tmpl.style & st::WS_SYSMENU) != 0;
  f.minimizeBox = (tmpl.style & st::WS_MINIMIZEBOX) != 0;
  f.modalFrame = (tmpl.style & st::DS_MODALFRAME) != 0;
  f.centered = (tmpl.style & st::DS_CENTER) != 0;
  f.appWindow = (tmpl.exStyle & WS_EX_APPWINDOW) != 0;
  f.fontName = tmpl.fontName;
  f.points = tmpl.fontPoints;
  f.weight = tmpl.fontWeight;
  f.charSet = tmpl.charSet;
  f.icon = icon;
  return f;
}

win32::NativeState NativeStateOf(const ControlState& c) {
  win32::NativeState n;
  n.id = c.id;
  n.text = c.text;
  n.check = c.check;
  n.enabled = c.enabled;
  n.visible = (c.style & st::WS_VISIBLE) != 0;
  n.items = c.items;
  n.curSel = c.curSel;
  n.rangeLow = c.rangeLow;
  n.rangeHigh = c.rangeHigh;
  n.pos = c.pos;
  n.step = c.step;
  n.barColor = c.barColor;
  return n;
}

InputEvent InputOf(const NativeInput& n) {
  InputEvent e;
  e.kind = static_cast<InputEvent::Kind>(static_cast<int>(n.kind));
  e.id = n.id;
  e.text = n.text;
  e.index = n.index;
  e.point = CPoint{n.x, n.y};
  return e;
}

}  // namespace

// The changes of the frame under way: one wake of the GUI thread per frame instead of one per
// change, and a text that the same handler replaces (the status line's "Request" before the
// reply's) never reaches the screen, as in a window whose one thread paints after the handler.
// A handler that waits longer than kMaxMs (an exchange with a silent logger) has its frame
// handed over by the deadline, so the person sees what it is waiting for.
struct Win32View::Frame {
  static constexpr uint32_t kMaxMs = 20;
  std::mutex mutex;
  std::vector<win32::NativeState> states;  // in the order of their first change; under mutex
  std::unique_ptr<win32::Deadline> deadline;  // armed while states is not empty
};

struct Win32View::Answerers {
  std::mutex mutex;
  MessageBoxAnswerer box;
  FileDialogAnswerer file;
};

Win32View::Win32View(std::set<int> absent)
    : absent_(std::move(absent)),
      answerers_(std::make_unique<Answerers>()),
      frame_(std::make_unique<Frame>()),
      gui_(std::make_unique<win32::GuiThread>()) {
  frame_->deadline = std::make_unique<win32::Deadline>([this] { OnFrameEnd(); });
  Ask<bool>(
      [this] {
        dialog_ = new win32::NativeDialog([this](const NativeInput& in) {
          if (sink_) sink_(InputOf(in));
        });
        gui_->SetFilter([d = dialog_](void* msg) { return d->Filter(msg); });
        return true;
      },
      false);
}

Win32View::~Win32View() {
  std::unique_ptr<win32::Deadline> deadline;
  {
    std::lock_guard lock(frame_->mutex);
    deadline = std::move(frame_->deadline);
  }
  deadline.reset();  // waits for a call under way, which finds no deadline to disarm
  Ask<bool>(
      [this] {
        gui_->SetFilter(nullptr);
        delete dialog_;
        dialog_ = nullptr;
        sink_ = nullptr;
        return true;
      },
      false);
  gui_.reset();
}

win32::NativeState Win32View::StateOf(const ControlState& c) const {
  win32::NativeState s = NativeStateOf(c);
  if (absent_.count(c.id)) s.visible = false;
  return s;
}

// Blocks until the GUI thread has answered. A request that the GUI thread drops unanswered
// (the view going away) is refused.
template <typename Result, typename Run>
Result Win32View::Ask(Run run, Result refused) {
  if (gui_->OnThread()) return run();
  auto promise = std::make_shared<std::promise<Result>>();
  std::future<Result> answer = promise->get_future();
  Post([run, promise] { promise->set_value(run()); });
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return refused;
  }
}

void Win32View::Show(const DialogTemplate& tmpl, const std::vector<ControlState>& controls, HICON icon,
                     InputSink sink) {
  std::vector<win32::NativeItem> items;
  for (const DialogItem& item : tmpl.items) {
    items.push_back(NativeItemOf(item));
    if (absent_.count(item.id)) items.back().visible = false;
  }
  std::vector<win32::NativeState> states;
  for (const ControlState& c : controls) states.push_back(StateOf(c));
  Post([this, frame = NativeFrameOf(tmpl, icon), items = std::move(items), states = std::move(states),
              sink = std::move(sink)]() mutable {
    sink_ = std::move(sink);
    dialog_->Show(frame, items, states);
  });
}

void Win32View::Hide() {
  Post([this] {
    sink_ = nullptr;
    dialog_->Hide();
  });
}

void Win32View::OnControlChanged(const ControlState& state) {
  win32::NativeState s = StateOf(state);
  std::lock_guard lock(frame_->mutex);
  for (win32::NativeState& held : frame_->states) {
    if (held.id == s.id) {
      held = std::move(s);  // a state is whole: the last one is all the control needs
      return;
    }
  }
  if (frame_->states.empty() && frame_->deadline) frame_->deadline->Arm(Frame::kMaxMs);
  frame_->states.push_back(std::move(s));
}

void Win32View::OnFrameEnd() { Post(nullptr); }

// Under the frame's lock, so that calls from two threads reach the GUI thread in the order
// their changes were made.
void Win32View::Post(std::function<void()> fn) {
  std::lock_guard lock(frame_->mutex);
  if (!frame_->states.empty()) {
    if (frame_->deadline) frame_->deadline->Disarm();
    gui_->Post([this, states = std::move(frame_->states)] {
      for (const win32::NativeState& s : states) dialog_->Apply(s);
    });
    frame_->states.clear();
  }
  if (fn) gui_->Post(std::move(fn));
}

void Win32View::OnFocusChanged(int id) {
  Post([this, id] { dialog_->Focus(id); });
}

void Win32View::OnSelectAll(int id) {
  Post([this, id] { dialog_->SelectAll(id); });
}

int Win32View::MessageBox(const MessageBoxRequest& request) {
  return Ask<int>(
      [this, request] {
        std::unique_lock lock(answerers_->mutex);
        if (MessageBoxAnswerer answer = answerers_->box) {
          lock.unlock();
          return answer(request);
        }
        lock.unlock();
        return win32::ShowMessageBox(dialog_->Window(), request.text, request.caption, request.type);
      },
      IDCANCEL);
}

std::optional<std::string> Win32View::FileDialog(const FileDialogRequest& request) {
  return Ask<std::optional<std::string>>(
      [this, request]() -> std::optional<std::string> {
        std::unique_lock lock(answerers_->mutex);
        if (FileDialogAnswerer answer = answerers_->file) {
          lock.unlock();
          return answer(request);
        }
        lock.unlock();
        win32::NativeFileRequest r;
        r.open = request.open;
        r.defaultExt = request.defaultExt;
        r.fileName = request.fileName;
        r.flags = request.flags;
        r.filter = request.filter;
        return win32::ShowFileDialog(dialog_->Window(), r);
      },
      std::nullopt);
}

void Win32View::SetModalAnswerer(MessageBoxAnswerer answerer) {
  std::lock_guard lock(answerers_->mutex);
  answerers_->box = std::move(answerer);
}

void Win32View::SetModalAnswerer(FileDialogAnswerer answerer) {
  std::lock_guard lock(answerers_->mutex);
  answerers_->file = std::move(answerer);
}

// A caller asks for handles to read the controls: what the model said before is on them.
void* Win32View::Window() {
  return Ask<void*>(
      [this]() -> void* {
        return dialog_->Window();
      },
      nullptr);
}

void* Win32View::Control(int id) {
  return Ask<void*>(
      [this, id]() -> void* {
        return dialog_->Control(id);
      },
      nullptr);
}

}  // namespace zfw
