/*
 * Turns a logger file into a Series. ReadSeries hands each line from zrows::ReadLines to a Reader,
 * which passes it on to zrows::RowReader. On the titles line, the Reader sets the file kind and
 * the channel flags; on each row, it converts the values into a Sample. Row reads the layout that
 * the titles set. ReadSeriesFile opens the file and passes its size on as a reserve hint.
 */
#include "analysis/series.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>

#include "rows/lines.h"
#include "rows/number.h"
#include "rows/reader.h"

namespace zan {

namespace {

// A recording carries both current channels; the low range is the finer one while the
// current stays inside it, which its name gives in amperes.
constexpr double kLowRangeAmps = 50.0;

class Reader {
 public:
  Reader(Series& series, std::uintmax_t sizeHint) : series_(series), sizeHint_(sizeHint) {}

  bool Line(const char* b, const char* e, std::string& why) {
    zrows::RowReader::Took took{};
    if (!rows_.Line(b, e, took, why)) return false;
    // Until a layout is known, each line refreshes the device name from the row reader; once the
    // titles give one, the name stays fixed.
    if (rows_.layout() == nullptr) series_.device = rows_.device();
    if (took == zrows::RowReader::Took::kTitles) Titles();
    if (took == zrows::RowReader::Took::kRow) Row(rows_.row());
    return true;
  }

  const zrows::RowReader& rows() const { return rows_; }

 private:
  void Titles() {
    const zrows::Layout& layout = *rows_.layout();
    // The file size over the shortest row bounds the row count: 10,000 bytes with 50-byte rows
    // reserves 201 samples.
    if (sizeHint_ > 0) series_.samples.reserve(static_cast<std::size_t>(sizeHint_ / layout.shortestRow + 1));
    series_.kind = layout.kind == zrows::RowKind::kMemoryDump ? FileKind::kMemoryDump : FileKind::kRecording;
    // A memory dump keeps power at 0, so ChannelValue multiplies current by voltage for it.
    series_.hasPower = series_.kind == FileKind::kRecording;
    series_.hasCounter = true;
  }

  void Row(const zrows::Row& row) {
    double v[zrows::kMostValues];
    for (std::size_t i = 0; i < rows_.layout()->values; ++i) v[i] = zrows::PlainDecimalValue(row.values[i]);
    Sample s;
    s.t = row.dated ? zrows::StampSeconds(row.time) : kUndated;
    if (series_.kind == FileKind::kMemoryDump) {
      s.current = static_cast<float>(v[0]);
      s.voltage = static_cast<float>(v[1]);
      s.counter = static_cast<float>(v[2]);
    } else {
      // The magnitude of v[3] picks the column: v[3] of 12.3 takes v[0], while v[3] of -75 takes
      // v[3] itself.
      s.current = static_cast<float>(std::fabs(v[3]) < kLowRangeAmps ? v[0] : v[3]);
      s.voltage = static_cast<float>(v[6]);
      s.power = static_cast<float>(v[7]);
      s.counter = static_cast<float>(v[8]);
    }
    if (!IsDated(s.t)) {
      ++series_.undated;
    } else {
      // lastDated_ starts at minus infinity and skips undated rows, so only a dated sample earlier
      // than the previous dated one clears ordered.
      if (s.t < lastDated_) series_.ordered = false;
      lastDated_ = s.t;
    }
    series_.samples.push_back(s);
  }

  Series& series_;
  const std::uintmax_t sizeHint_;
  zrows::RowReader rows_;
  double lastDated_ = -std::numeric_limits<double>::infinity();
};

}  // namespace

bool ParseStamp(const char* b, const char* e, double& t) {
  zrows::Stamp stamp;
  if (!zrows::ReadStamp(std::string_view(b, static_cast<std::size_t>(e - b)), stamp)) return false;
  t = zrows::IsDate(stamp) ? zrows::StampSeconds(stamp) : kUndated;
  return true;
}

bool ReadSeries(std::istream& in, Series& series, std::string& error, std::uintmax_t sizeHint) {
  // Reset first, so after a failure the series holds only the rows read before it.
  series = Series{};
  Reader reader(series, sizeHint);
  const zrows::LinesRead read =
      zrows::ReadLines(in, [&reader](const char* b, const char* e, std::string& why) { return reader.Line(b, e, why); });
  series.cutLastLine = read.cutLastLine;
  if (!read.ok) {
    error = read.error;
    return false;
  }
  if (reader.rows().layout() == nullptr) {
    error = reader.rows().NoTitles();
    return false;
  }
  return true;
}

bool ReadSeriesFile(const std::string& path, Series& series, std::string& error) {
  std::ifstream in;
  if (!zrows::OpenLines(path, in, error)) {
    series = Series{};
    return false;
  }
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // When the size cannot be read, the hint is 0 and nothing is reserved.
  return ReadSeries(in, series, error, ec ? 0 : size);
}

}  // namespace zan
