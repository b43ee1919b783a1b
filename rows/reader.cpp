/*
 * Splits each line of a row file into the device's name, the titles that pick the file's layout,
 * and tab-separated rows whose stamp and numbers are checked before the caller sees them. Line
 * must be given every line in order: number_ counts lines for the third-line limit and for
 * NoTitles. The row's fields are views into the caller's buffer, so they last only until that
 * buffer changes.
 */
#include "rows/reader.h"

#include <utility>

#include "rows/number.h"

namespace zrows {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\r'; }

std::string_view Trimmed(const char* b, const char* e) {
  while (b < e && IsBlank(*b)) ++b;
  while (e > b && IsBlank(e[-1])) --e;
  return {b, static_cast<std::size_t>(e - b)};
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

bool RowReader::Line(const char* b, const char* e, Took& took, std::string& why) {
  ++number_;
  took = Took::kNothing;
  // The CR is dropped here so that neither the titles' check nor the stored device name keeps it.
  if (e > b && e[-1] == '\r') --e;
  if (layout_ == nullptr) {
    // The device's name and an empty line come before the titles.
    layout_ = LayoutOfTitles(b, e);
    if (layout_ != nullptr) {
      took = Took::kTitles;
      return true;
    }
    if (number_ == 1) device_.assign(b, e);
    return number_ < 3 || Fail(why, "not the header of a recording or a memory dump");
  }
  if (Trimmed(b, e).empty()) return true;
  const std::size_t fields = layout_->values + 1;
  std::size_t n = 0;
  const char* start = b;
  for (const char* p = b;; ++p) {
    if (p == e || *p == '\t') {
      // Fields past the layout's count are counted but not stored, so the check below reports the
      // real number, e.g. "5 fields where the header has 4".
      if (n < fields) {
        const std::string_view field = Trimmed(start, p);
        if (n == 0) {
          row_.stamp = field;
        } else {
          row_.values[n - 1] = field;
        }
      }
      ++n;
      if (p == e) break;
      start = p + 1;
    }
  }
  if (n != fields) return Fail(why, std::to_string(n) + " fields where the header has " + std::to_string(fields));
  if (!ReadStamp(row_.stamp, row_.time)) return Fail(why, Quoted(row_.stamp) + " is not a time stamp");
  row_.dated = IsDate(row_.time);
  for (std::size_t i = 0; i < layout_->values; ++i) {
    if (!IsPlainDecimal(row_.values[i])) return Fail(why, Quoted(row_.values[i]) + " is not a number");
  }
  // A row reaches the caller only after its field count, its stamp and every value have passed.
  took = Took::kRow;
  return true;
}

std::string RowReader::NoTitles() const {
  return "line " + std::to_string(number_) + ": the file ends before its header";
}

bool RowReader::Fail(std::string& why, std::string text) const {
  why = std::move(text);
  return false;
}

}  // namespace zrows
