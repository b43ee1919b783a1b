#include "rows/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace zrows {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Hundredths of v, rounded as printf rounds the exact binary value (to nearest, ties to even),
// when the product is exact: a long double of 64 bits of mantissa holds a double times 100
// exactly. False where it cannot tell (a narrower long double, or a value too large).
bool ExactHundredths(double v, long long& hundredths) {
  if constexpr (std::numeric_limits<long double>::digits >= 61) {
    const long double x = static_cast<long double>(v) * 100.0L;
    if (!(std::fabs(x) < 1e15L)) return false;
    hundredths = std::llrint(x);
    return true;
  } else {
    return false;
  }
}

}  // namespace

// Written straight into the row rather than through a general formatter: a download makes half
// a million rows, and a formatter per field would cost more processor time than the line's wait.
void AppendInt(std::string& out, int value, int width, char pad) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  const auto len = static_cast<int>(res.ptr - buf);
  if (len < width) out.append(static_cast<std::size_t>(width - len), pad);
  out.append(buf, res.ptr);
}

void AppendFixed2(std::string& out, float value, int width, char mark) {
  const auto v = static_cast<double>(value);
  char buf[64];
  char* p = buf;
  if (std::signbit(v)) *p++ = '-';
  long long hundredths = 0;
  if (std::isnan(v)) {
    p = std::copy_n("nan", 3, p);
  } else if (std::isinf(v)) {
    p = std::copy_n("inf", 3, p);
  } else if (ExactHundredths(std::fabs(v), hundredths)) {
    p = std::to_chars(p, buf + sizeof buf, hundredths / 100).ptr;
    const auto cents = static_cast<int>(hundredths % 100);
    *p++ = mark;
    *p++ = static_cast<char>('0' + cents / 10);
    *p++ = static_cast<char>('0' + cents % 10);
  } else {
    const auto res = std::to_chars(p, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, 2);
    std::replace(p, res.ptr, '.', mark);
    p = res.ptr;
  }
  const auto len = static_cast<int>(p - buf);
  if (len < width) out.append(static_cast<std::size_t>(width - len), ' ');
  out.append(buf, p);
}

bool IsPlainDecimal(std::string_view text) {
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t intStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == intStart) return false;
  if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
    const std::size_t fracStart = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == fracStart) return false;
  }
  return i == text.size();
}

// Up to 18 digits the number is the integer of its digits over a power of ten, both exact in a
// double, so one division rounds it correctly; longer ones go to from_chars.
double PlainDecimalValue(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = 0;
  bool mark = false;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digits = digits * 10 + static_cast<unsigned>(text[i] - '0');
      ++count;
      if (mark) ++fraction;
    } else {
      mark = true;
    }
  }
  if (count <= 18) {
    static const double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const double value = static_cast<double>(digits) / kTens[fraction];
    return negative ? -value : value;
  }
  std::string pointed(text);
  std::replace(pointed.begin(), pointed.end(), ',', '.');
  double value = 0;
  std::from_chars(pointed.data(), pointed.data() + pointed.size(), value);
  return value;
}

}  // namespace zrows
