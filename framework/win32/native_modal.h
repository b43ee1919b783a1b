// The system's message box and file dialogs, owned by the dialog window (owner: an HWND or
// nullptr). GUI thread only; each runs a modal loop until the person answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zfw::win32 {

// type: the MB_ bits (the window layer uses the system's values); returns IDOK or IDCANCEL.
int ShowMessageBox(void* owner, const std::string& text, const std::string& caption, unsigned type);

struct NativeFileRequest {
  bool open = false;
  std::string defaultExt;  // without the dot
  std::string fileName;
  uint32_t flags = 0;      // OFN_ bits, the system's values
  std::string filter;      // "Name|*.ext|Name|*.*||"
};
// The chosen full path, or nothing when cancelled.
std::optional<std::string> ShowFileDialog(void* owner, const NativeFileRequest& request);

// The filter as the system takes it: the pairs separated and ended by NULs.
std::wstring SystemFilter(const std::string& filter);

}  // namespace zfw::win32
