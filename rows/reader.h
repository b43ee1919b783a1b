// Every reader of the row files reads through this: the device's line, the titles that tell
// the file's kind, then rows split into a stamp and numbers, each judged by one rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rows/format.h"
#include "rows/stamp.h"

namespace zrows {

// A row, its fields with the blanks around them taken away; valid until the next line.
struct Row {
  std::string_view stamp;  // as the file has it
  Stamp time;              // its fields
  bool dated = false;      // whether time names a moment of the calendar (IsDate)
  std::string_view values[kMostValues];  // each one IsPlainDecimal; the layout says how many
};

class RowReader {
 public:
  enum class Took { kNothing, kTitles, kRow };

  // One line, without its line feed (a CR before it may stay). kNothing for a line before the
  // titles or a blank line after them. False with why when it is no line of the file: not the
  // titles by the third line, or not a row of the file's kind.
  bool Line(const char* begin, const char* end, Took& took, std::string& why);

  // The file's kind, once its titles were read; null before.
  const Layout* layout() const { return layout_; }
  // The file's first line, the device's name.
  const std::string& device() const { return device_; }
  const Row& row() const { return row_; }
  // "line N: the file ends before its header", for a file that ended before its titles.
  std::string NoTitles() const;

 private:
  bool Fail(std::string& why, std::string text) const;

  const Layout* layout_ = nullptr;
  std::string device_;
  long number_ = 0;
  Row row_;
};

}  // namespace zrows
