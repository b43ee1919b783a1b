// The native Windows view of a dialog window: a GUI thread of its own runs the Win32 message
// loop, shows the window as a system dialog and turns the person's input into InputEvents for
// the window thread.
//
// Threads: the IView and IControlObserver methods may be called from any thread (normally the
// window thread); they copy their arguments and hand them to the GUI thread in call order.
// Control changes are handed over a frame at a time: at OnFrameEnd, at the next other call, or
// once the first of them has waited 20 ms. The two modal methods block their caller until the
// GUI thread has an answer; called on the GUI thread itself, they run there directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "framework/view.h"

namespace zfw {

namespace win32 {
class GuiThread;
class NativeDialog;
struct NativeState;
}  // namespace win32

class Win32View : public IView {
 public:
  // absent: controls of the template that this system's program does not have (the chart
  // needs Qt); they stay off the screen whatever the model says.
  explicit Win32View(std::set<int> absent = {});
  ~Win32View() override;
  Win32View(const Win32View&) = delete;
  Win32View& operator=(const Win32View&) = delete;

  // IView. Show's icon is the program's icon group resource id.
  void Show(const DialogTemplate& tmpl, const std::vector<ControlState>& controls, HICON icon,
            InputSink sink) override;
  void Hide() override;
  int MessageBox(const MessageBoxRequest& request) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;

  // IControlObserver.
  void OnControlChanged(const ControlState& state) override;
  void OnFocusChanged(int id) override;
  void OnSelectAll(int id) override;
  // Hands the frame's changes to the GUI thread at once, each control at its last state.
  void OnFrameEnd() override;

  // Answers modal requests without showing the system's dialog (tests, scripted runs). The
  // answerer runs on the GUI thread in place of the dialog; an empty function brings the
  // dialog back. Any thread.
  using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
  using FileDialogAnswerer = std::function<std::optional<std::string>(const FileDialogRequest&)>;
  void SetModalAnswerer(MessageBoxAnswerer answerer);
  void SetModalAnswerer(FileDialogAnswerer answerer);

  // Any thread; waits until the GUI thread has handled every call handed to it before.
  // The dialog's HWND (nullptr before a Show or after a Hide), and that of control id.
  void* Window();
  void* Control(int id);

 private:
  template <typename Result, typename Run>
  Result Ask(Run run, Result refused);
  win32::NativeState StateOf(const ControlState& c) const;
  // Posts fn to the GUI thread after the frame's changes.
  void Post(std::function<void()> fn);
  struct Frame;

  struct Answerers;
  const std::set<int> absent_;
  std::unique_ptr<Answerers> answerers_;
  std::unique_ptr<Frame> frame_;
  std::unique_ptr<win32::GuiThread> gui_;
  win32::NativeDialog* dialog_ = nullptr;  // lives on the GUI thread
  InputSink sink_;                         // GUI thread only
};

}  // namespace zfw
