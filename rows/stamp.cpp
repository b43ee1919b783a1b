#include "rows/stamp.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "rows/calendar.h"
#include "rows/number.h"

namespace zrows {

namespace {

// The year is a byte after 2000, and the seconds the milliseconds of the minute in 16 bits:
// 65535 ms is written 65,54.
constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2000 + 255;
constexpr int kMostHundredths = 6554;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the run of digits at pos, of min to max digits; false when the run is shorter or
// longer.
bool DigitRun(std::string_view s, std::size_t& pos, std::size_t min, std::size_t max, int& value) {
  std::size_t n = 0;
  value = 0;
  for (; pos + n < s.size() && IsDigit(s[pos + n]); ++n) {
    if (n == max) return false;
    value = value * 10 + (s[pos + n] - '0');
  }
  if (n < min) return false;
  pos += n;
  return true;
}

bool Mark(std::string_view s, std::size_t& pos, std::string_view marks) {
  if (pos >= s.size() || marks.find(s[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

// A byte of the logger's clock as "%02d" writes it: two digits below 100, three up to 255.
bool ByteField(std::string_view s, std::size_t& pos, int& value) {
  const std::size_t start = pos;
  if (!DigitRun(s, pos, 2, 3, value)) return false;
  return pos - start == 2 || (value >= 100 && value <= 255);
}

}  // namespace

void AppendStamp(std::string& out, int day, int month, int year, int hour, int minute, float seconds, char mark) {
  AppendInt(out, day, 2, '0');
  out += '_';
  AppendInt(out, month, 2, '0');
  out += '_';
  AppendInt(out, year, 4, '0');
  out += ' ';
  AppendInt(out, hour, 2, '0');
  out += ':';
  AppendInt(out, minute, 2, '0');
  out += ':';
  // "%02.2f" never pads: the seconds have four characters at least.
  AppendFixed2(out, seconds, 2, mark);
}

bool ReadStamp(std::string_view s, Stamp& t) {
  std::size_t pos = 0;
  if (!ByteField(s, pos, t.day) || !Mark(s, pos, "_") || !ByteField(s, pos, t.month) || !Mark(s, pos, "_") ||
      !DigitRun(s, pos, 4, 4, t.year) || !Mark(s, pos, " ") || !ByteField(s, pos, t.hour) || !Mark(s, pos, ":") ||
      !ByteField(s, pos, t.minute) || !Mark(s, pos, ":") || !DigitRun(s, pos, 1, 2, t.seconds) ||
      !Mark(s, pos, ",.") || !DigitRun(s, pos, 2, 2, t.hundredths) || pos != s.size()) {
    return false;
  }
  return ClockCanGive(t);
}

bool ClockCanGive(const Stamp& t) {
  const auto byte = [](int v) { return v >= 0 && v <= 255; };
  return byte(t.day) && byte(t.month) && byte(t.hour) && byte(t.minute) && t.year >= kFirstYear &&
         t.year <= kLastYear && t.seconds >= 0 && t.hundredths >= 0 && t.seconds * 100 + t.hundredths <= kMostHundredths;
}

bool IsDate(const Stamp& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) && t.hour <= 23 &&
         t.minute <= 59 && t.seconds <= 60;
}

double StampSeconds(const Stamp& t) {
  return static_cast<double>(DaysFromCivil(t.year, t.month, t.day)) * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 +
         t.seconds + t.hundredths / 100.0;
}

std::string IsoTime(double seconds) {
  if (std::isnan(seconds)) return {};
  const long long cs = std::llround(seconds * 100.0);
  long long days = cs / 8640000;
  long long rest = cs % 8640000;
  if (rest < 0) {
    rest += 8640000;
    --days;
  }
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  const int hour = static_cast<int>(rest / 360000);
  const int minute = static_cast<int>(rest / 6000 % 60);
  const int second = static_cast<int>(rest / 100 % 60);
  const int hundredths = static_cast<int>(rest % 100);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%02d", year, month, day, hour, minute, second,
                hundredths);
  return buf;
}

}  // namespace zrows
