// The dialog window itself, on the GUI thread: built from an in-memory dialog template, kept
// in step with the control model's copies, and reporting the person's input.
//
// Threads: make, use and destroy a NativeDialog on the GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/win32/native.h"

namespace zfw::win32 {

// The bytes of a DLGTEMPLATEEX for frame and items: the dialog's font, styles and control
// classes, the controls hidden until the first state is applied. Item texts are left empty.
std::vector<uint8_t> BuildDialogTemplate(const NativeFrame& frame, const std::vector<NativeItem>& items);

class NativeDialog {
 public:
  using InputHandler = std::function<void(const NativeInput&)>;
  explicit NativeDialog(InputHandler input);
  ~NativeDialog();
  NativeDialog(const NativeDialog&) = delete;
  NativeDialog& operator=(const NativeDialog&) = delete;

  // Destroys any window shown before and shows the new one with the given states.
  void Show(const NativeFrame& frame, const std::vector<NativeItem>& items,
            const std::vector<NativeState>& states);
  void Hide();
  void Apply(const NativeState& state);
  void Focus(int id);
  void SelectAll(int id);
  // For the message loop: Enter and Esc for the window, then the dialog's own keys (Tab).
  bool Filter(void* msg);

  void* Window() const;        // HWND; nullptr when none is shown
  void* Control(int id) const;  // HWND of control id, nullptr when none

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zfw::win32
