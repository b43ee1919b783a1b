/*
 * Converts the bytes of the files to UTF-8 and makes UTF-8 shown on a terminal harmless.
 * Utf8FromFileText walks the text, copying each well-formed UTF-8 sequence as it is and turning
 * every other byte, on its own, into a Windows-1251 character that AppendUtf8 encodes.
 * PrintableText replaces control characters with a \xNN escape.
 */
#include "analysis/text.h"

#include <cstdint>
#include <cstdio>

namespace zan {

namespace {

// Windows-1251 from 0x80 to 0xBF; from 0xC0 on it is А to я, U+0410 onwards.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Three bytes at most suffice here, because every value passed in is below 0x10000: for example,
// U+0410 encodes as D0 90.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::uint8_t Byte(std::string_view s, std::size_t i) { return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0; }

bool Continuation(std::uint8_t b, std::uint8_t low = 0x80, std::uint8_t high = 0xBF) { return b >= low && b <= high; }

// The length of the well-formed UTF-8 sequence at i (overlong forms and surrogates are not),
// or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const std::uint8_t b = Byte(s, i);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return Continuation(Byte(s, i + 1)) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    // These bounds reject overlong three-byte forms (E0 needs A0 or more) and surrogates (ED stops
    // at 9F); F0 and F4 do the same for four bytes. A byte past the end reads as 0, so a cut
    // sequence gives 0.
    const std::uint8_t low = b == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t high = b == 0xED ? 0x9F : 0xBF;
    return Continuation(Byte(s, i + 1), low, high) && Continuation(Byte(s, i + 2)) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const std::uint8_t low = b == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = b == 0xF4 ? 0x8F : 0xBF;
    return Continuation(Byte(s, i + 1), low, high) && Continuation(Byte(s, i + 2)) && Continuation(Byte(s, i + 3))
               ? 4
               : 0;
  }
  return 0;
}

}  // namespace

std::string Utf8FromFileText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8Length(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    const std::uint8_t b = Byte(text, i);
    // A byte that starts no valid sequence is converted alone and the next byte is tried afresh:
    // C3 followed by 'A' gives U+0413, then 'A'.
    AppendUtf8(out, b >= 0xC0 ? char32_t{0x0410} + (b - 0xC0) : char32_t{kCp1251High[b - 0x80]});
    ++i;
  }
  return out;
}

std::string PrintableText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const std::uint8_t b = Byte(utf8, i);
    unsigned control = 0x100;  // none
    if (b < 0x20 || b == 0x7F) control = b;
    // C1 controls are the two-byte sequences C2 80 to C2 9F. The escape shows their second byte,
    // so U+0085 prints as \x85, and ++i skips that byte.
    if (b == 0xC2 && Continuation(Byte(utf8, i + 1), 0x80, 0x9F)) control = Byte(utf8, ++i);
    if (control == 0x100) {
      out += static_cast<char>(b);
      continue;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", control);
    out += buf;
  }
  return out;
}

}  // namespace zan
