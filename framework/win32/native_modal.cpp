/*
 * Wraps the system message box and open/save file dialogs, converting text between UTF-8 and
 * UTF-16 and reducing each answer to OK or cancel, or a path or nothing.
 */
#include "framework/win32/native_modal.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "framework/win32/utf16.h"

namespace zfw::win32 {

int ShowMessageBox(void* owner, const std::string& text, const std::string& caption, unsigned type) {
  const int answer =
      MessageBoxW(static_cast<HWND>(owner), Wide(text).c_str(), Wide(caption).c_str(), type);
  // Every other answer, 0 on failure included, becomes IDCANCEL: IDYES gives IDCANCEL.
  return answer == IDOK ? IDOK : IDCANCEL;
}

// "A|*.a|B|*.b||" becomes A, *.a, B and *.b, each NUL-ended, then one more NUL.
std::wstring SystemFilter(const std::string& filter) {
  std::wstring out = Wide(filter);
  while (!out.empty() && out.back() == L'|') out.pop_back();
  for (wchar_t& c : out) {
    if (c == L'|') c = L'\0';
  }
  out.push_back(L'\0');  // with the string's own NUL, the double NUL that ends the list
  return out;
}

std::optional<std::string> ShowFileDialog(void* owner, const NativeFileRequest& request) {
  const std::wstring filter = SystemFilter(request.filter);
  const std::wstring ext = Wide(request.defaultExt);
  // Room for 32768 characters; a longer given name is left out, so the field starts empty.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = Wide(request.fileName);
  if (name.size() < file.size()) std::copy(name.begin(), name.end(), file.begin());

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = static_cast<HWND>(owner);
  ofn.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.Flags = request.flags | OFN_EXPLORER | OFN_NOCHANGEDIR;
  const BOOL chosen = request.open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
  if (!chosen) return std::nullopt;
  // Only the text up to the first NUL is returned.
  return Narrow(file.data());
}

}  // namespace zfw::win32
