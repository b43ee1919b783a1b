#include "cli/convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/errno_text.h"
#include "rows/lines.h"
#include "rows/reader.h"

namespace zcli {

namespace {

// A row with points in its numbers and its stamp in ISO 8601; a stamp that is not a date is
// what the logger's clock said all the same, kept as it stands.
std::string CsvRow(const zrows::RowReader& rows, ConvertResult& result) {
  const auto appendPointed = [](std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out += text;
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), ',', '.');
  };
  const zrows::Row& row = rows.row();
  std::string line;
  if (row.dated) {
    line = zrows::IsoTime(zrows::StampSeconds(row.time));
  } else {
    appendPointed(line, row.stamp);
    ++result.undatedRows;
  }
  for (std::size_t i = 0; i < rows.layout()->values; ++i) {
    line += ',';
    appendPointed(line, row.values[i]);
  }
  return line;
}

// The stream says only that a write failed; the system's reason is in errno, cleared before
// each write so that it is this write's.
ConvertResult OutputFailed(ConvertResult result) {
  result.ok = false;
  result.outputFailed = true;
  result.readerGone = errno == EPIPE;
  result.error = zv::ErrnoText(errno != 0 ? errno : EIO);
  return result;
}

bool Write(std::ostream& out, const std::string& line) {
  errno = 0;
  out << line << '\n';
  return static_cast<bool>(out);
}

// One file under two names, a link or a hard link: the same device and inode.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Whether standard output is the file at path, as with `convert F >>F`. Windows keeps no
// inode for an open descriptor to compare; there only -o is checked.
bool StandardOutputIs(const std::string& path) {
#if defined(_WIN32)
  (void)path;
  return false;
#else
  struct stat output{};
  struct stat file{};
  return ::fstat(STDOUT_FILENO, &output) == 0 && ::stat(path.c_str(), &file) == 0 && output.st_dev == file.st_dev &&
         output.st_ino == file.st_ino;
#endif
}

}  // namespace

bool IsoTimeStamp(const std::string& stamp, std::string& iso) {
  zrows::Stamp t;
  if (!zrows::ReadStamp(stamp, t) || !zrows::IsDate(t)) return false;
  iso = zrows::IsoTime(zrows::StampSeconds(t));
  return true;
}

ConvertResult ConvertToCsv(std::istream& in, std::ostream& out) {
  ConvertResult result;
  zrows::RowReader rows;
  // One line: false with why when it is not a line of the file, or when out refused it.
  const auto convertLine = [&](const char* b, const char* e, std::string& why) {
    zrows::RowReader::Took took{};
    if (!rows.Line(b, e, took, why)) return false;
    if (took == zrows::RowReader::Took::kNothing) return true;
    if (!Write(out, took == zrows::RowReader::Took::kTitles ? rows.layout()->csvTitles : CsvRow(rows, result))) {
      result = OutputFailed(result);
      return false;
    }
    return true;
  };
  const zrows::LinesRead read = zrows::ReadLines(in, convertLine);
  if (result.outputFailed) return result;
  result.cutLastLine = read.cutLastLine;
  if (!read.ok) {
    result.error = read.error;
    return result;
  }
  if (rows.layout() == nullptr) {
    result.error = rows.NoTitles();
    return result;
  }
  errno = 0;
  if (!out.flush()) return OutputFailed(result);
  result.ok = true;
  return result;
}

int RunConvert(const Options& options, std::ostream& out, std::ostream& err) {
  const auto fail = [&err](const std::string& why) {
    err << "zentrova-cli: " << why << "\n";
    return 1;
  };
  const bool toOut = options.output.empty();
  const std::string outName = toOut ? "standard output" : options.output;
  std::ifstream in;
  std::string why;
  if (!zrows::OpenLines(options.file, in, why)) return fail(options.file + ": " + why);
  // Opening the output empties it: were it the input, nothing would be left to read. A
  // terminal or a pipe read and written at once is no such loss.
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(options.file, ec);
  if (regular && (toOut ? StandardOutputIs(options.file) : SameFile(options.file, options.output))) {
    err << "zentrova-cli: " << outName << " is the input file: the CSV would write over it\n";
    return 2;
  }
  std::ofstream file;
  if (!toOut) {
    errno = 0;
    file.open(options.output, std::ios::binary | std::ios::trunc);
    if (!file) return fail(outName + ": cannot be written: " + zv::ErrnoText(errno != 0 ? errno : EIO));
  }
  ConvertResult result = ConvertToCsv(in, toOut ? out : file);
  if (result.ok && !toOut) {
    errno = 0;
    file.close();
    if (!file) result = OutputFailed(result);
  }
  // A reader that has had enough (head) ends the command as a finished one.
  if (result.readerGone) return 0;
  if (result.outputFailed) return fail(outName + ": cannot be written: " + result.error);
  if (!result.cutLastLine.empty()) err << "zentrova-cli: " << options.file << ": " << result.cutLastLine << "\n";
  if (!result.ok) return fail(options.file + ": " + result.error);
  if (result.undatedRows > 0) {
    err << "zentrova-cli: " << options.file << ": " << result.undatedRows
        << (result.undatedRows == 1 ? " row has a time stamp that is not a date; its time is written as it stands\n"
                                    : " rows have a time stamp that is not a date; their time is written as it stands\n");
  }
  return 0;
}

}  // namespace zcli
