// Texts of the files, shown to people and to JSON readers. The files are single-byte text: what
// the program writes is ASCII, but a device line or a file name may carry bytes of the
// Windows-1251 code page, which is what such a byte means on the machines the files come from.
#pragma once

#include <string>
#include <string_view>

namespace zan {

// The text as UTF-8: what is UTF-8 already stays, every other byte is read as Windows-1251
// (its one byte without a character, 0x98, becomes U+FFFD). Never a byte copied raw.
std::string Utf8FromFileText(std::string_view text);

// UTF-8 text for a terminal: control characters (C0, DEL and C1) are shown as \xNN, not sent.
std::string PrintableText(std::string_view utf8);

}  // namespace zan
