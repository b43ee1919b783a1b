// UTF-8 in the window layer, UTF-16 at the Win32 calls.
#pragma once

#include <string>

namespace zfw::win32 {

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace zfw::win32
