// The lines of a recording or memory dump file, for every reader of them: each line bounded
// in length, and the one damage a file is expected to have, a last line cut short when the
// program or the computer stopped in the middle of a write, told apart from a malformed file.
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <istream>
#include <string>

namespace zrows {

// The longest row either kind of file holds is under 200 bytes: a line this long is no row,
// and reading on would hold a file without line ends (a disk of zeros) in memory.
inline constexpr std::size_t kLongestLine = 64 * 1024;

// Takes one line, without its line feed (a carriage return before it stays): true when taken,
// else false with why it is not a line of the file.
using LineHandler = std::function<bool(const char* begin, const char* end, std::string& why)>;

struct LinesRead {
  bool ok = false;
  std::string error;  // "line N: why" of the first line refused, or why the file holds no line
  long lines = 0;     // lines handed over, the refused one included
  // A last line without its line end that the handler refused: left out, ok stays true and
  // this tells the user what was left out and why; empty when nothing was.
  std::string cutLastLine;
};

// Hands each line of in to handler, in one pass. Stops at the first line the handler refuses,
// the last one excepted if it is cut short, and at a line longer than kLongestLine before
// reading the rest of it; nothing after the line it stops at is read.
LinesRead ReadLines(std::istream& in, const LineHandler& handler);

// Opens a file for ReadLines: false with why ("is a directory", "cannot be read") otherwise.
bool OpenLines(const std::string& path, std::ifstream& in, std::string& why);

}  // namespace zrows
