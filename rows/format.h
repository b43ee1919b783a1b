// The two files of rows the program writes: the recording of live readings and the memory
// dump. Each is the device's name, an empty line, a line of column titles, then a row a
// reading: the time stamp and the values, each value after " \t", every number with a decimal
// comma, CR LF at each line's end. The titles are the same whatever the window's language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrows {

enum class RowKind { kMemoryDump, kRecording };

struct Layout {
  RowKind kind;
  const char* titles;     // the file's line of column titles, without its line end
  const char* csvTitles;  // the same columns for data tools: names without blanks, units after '_'
  std::size_t values;     // numeric columns after the time stamp
  // Bytes of the shortest row the program writes (a stamp of 21 characters, values of "0,00"
  // with their separators, a line feed): the file's size over it is never short of its rows.
  std::uintmax_t shortestRow;
};
inline constexpr std::size_t kMostValues = 9;

const Layout& LayoutOf(RowKind kind);
// The layout whose titles a line holds, blanks around the tabs and a CR at the end aside; null
// when it holds neither kind's.
const Layout* LayoutOfTitles(const char* begin, const char* end);

// The first three lines of a file of this kind.
std::string FileHeader(RowKind kind, const std::string& deviceName);

struct DumpRow {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  float seconds = 0, current = 0, voltage = 0, charge = 0;
};
// One row of the dump file appended to out, CR LF included.
void AppendDumpRow(std::string& out, const DumpRow& row);

// One row of the recording: the stamp, the six current channels and the voltage, power and
// charge as the window shows them, every "." made ",", CR LF included.
std::string RecordingRow(const std::string& stamp, const float (&channels)[6], const std::string& voltage,
                         const std::string& power, const std::string& charge);

}  // namespace zrows
