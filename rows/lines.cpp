#include "rows/lines.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace zrows {

namespace {

std::string AtLine(long number, const std::string& why) { return "line " + std::to_string(number) + ": " + why; }

}  // namespace

LinesRead ReadLines(std::istream& in, const LineHandler& handler) {
  LinesRead result;
  std::string why;
  // A line at a time, no further than the line handed over, so that a reader that stops has
  // read nothing after its line; one more byte than the longest line tells a longer one.
  std::vector<char> line(kLongestLine + 2);
  for (;;) {
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    const bool ended = !in.eof() && !in.fail();  // its line feed taken
    if (got == 0 && !ended) break;
    ++result.lines;
    const std::size_t length = ended ? got - 1 : got;
    if (length > kLongestLine) {
      result.error = AtLine(result.lines, "longer than 64 KiB, which no row is");
      return result;
    }
    if (!handler(line.data(), line.data() + length, why)) {
      if (ended) {
        result.error = AtLine(result.lines, why);
        return result;
      }
      // The file's last line, without its line end and no whole row: a write the program or
      // the computer did not finish.
      result.cutLastLine = "line " + std::to_string(result.lines) + " is cut short (" + why + ") and left out";
    }
    if (!ended) break;
  }
  if (result.lines == 0) {
    result.error = "the file is empty";
    return result;
  }
  result.ok = true;
  return result;
}

bool OpenLines(const std::string& path, std::ifstream& in, std::string& why) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    why = "is a directory";
    return false;
  }
  in.open(path, std::ios::binary);
  if (!in) {
    why = "cannot be read";
    return false;
  }
  return true;
}

}  // namespace zrows
