/*
 * Writes and recognises the two row files. Each layout holds its column titles, its CSV names and
 * its value count, and a title line is recognised by comparing its tab-separated fields with those
 * of each layout. Rows are built by appending the stamp and then each value after the separator; a
 * recording row turns every '.' into ','.
 */
#include "rows/format.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "rows/number.h"
#include "rows/stamp.h"

namespace zrows {

namespace {

const Layout kDump{RowKind::kMemoryDump, "time\t Iab, A\t Uab, V\t Qab, Ah", "time,current_A,voltage_V,charge_Ah", 3,
                   40};
const Layout kRecording{
    RowKind::kRecording,
    "time\t I_50_DC, A\t I_50_AC, A\t I_50_RMS, A\t I_300_DC, A\t I_300_AC, A\t I_300_RMS, A\t Uab, V\t P, W\t Qab, Ah",
    "time,I_50_DC_A,I_50_AC_A,I_50_RMS_A,I_300_DC_A,I_300_AC_A,I_300_RMS_A,voltage_V,power_W,charge_Ah", 9, 76};

constexpr char kRowEnd[] = "\r\n";
constexpr char kValueSeparator[] = " \t";

// The CR is taken as a blank, so the CR that ends a line read without its line feed does not spoil
// the last title.
bool IsBlank(char c) { return c == ' ' || c == '\r'; }

// Whether a line holds the titles, each compared with blanks around it taken away: older
// versions and hand-edited files differ in those alone.
bool SameTitles(const char* b, const char* e, std::string_view titles) {
  // Each pass compares one field: the line's field is trimmed of spaces and CR on both sides, and
  // the wanted title only of its leading spaces.
  for (;;) {
    const char* tab = static_cast<const char*>(std::memchr(b, '\t', static_cast<std::size_t>(e - b)));
    const std::size_t wanted = titles.find('\t');
    const char* fe = tab != nullptr ? tab : e;
    while (b < fe && IsBlank(*b)) ++b;
    while (fe > b && IsBlank(fe[-1])) --fe;
    std::string_view title = titles.substr(0, wanted);
    while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
    if (title != std::string_view(b, static_cast<std::size_t>(fe - b))) return false;
    // Both sides must run out of fields together, so a line with one tab more or fewer than the
    // layout never matches.
    if ((tab == nullptr) != (wanted == std::string_view::npos)) return false;
    if (tab == nullptr) return true;
    b = tab + 1;
    titles.remove_prefix(wanted + 1);
  }
}

}  // namespace

const Layout& LayoutOf(RowKind kind) { return kind == RowKind::kMemoryDump ? kDump : kRecording; }

const Layout* LayoutOfTitles(const char* begin, const char* end) {
  // The two layouts have different numbers of fields (4 and 10), so at most one can match a line.
  for (const Layout* l : {&kDump, &kRecording}) {
    if (SameTitles(begin, end, l->titles)) return l;
  }
  return nullptr;
}

std::string FileHeader(RowKind kind, const std::string& deviceName) {
  // The device name, an empty line, then the titles, each ended by CR LF.
  return deviceName + kRowEnd + kRowEnd + LayoutOf(kind).titles + kRowEnd;
}

void AppendDumpRow(std::string& out, const DumpRow& row) {
  AppendStamp(out, row.day, row.month, row.year, row.hour, row.minute, row.seconds, ',');
  out += kValueSeparator;
  AppendFixed2(out, row.current, 3);
  out += kValueSeparator;
  AppendFixed2(out, row.voltage, 3);
  out += kValueSeparator;
  AppendFixed2(out, row.charge, 5);
  out += kRowEnd;
}

std::string RecordingRow(const std::string& stamp, const float (&channels)[6], const std::string& voltage,
                         const std::string& power, const std::string& charge) {
  std::string row = stamp;
  for (const float amps : channels) {
    row += kValueSeparator;
    AppendFixed2(row, amps, 3);
  }
  for (const std::string* shown : {&voltage, &power, &charge}) row += kValueSeparator + *shown;
  // The stamp and the strings passed in are changed too, so a '.' anywhere in the row becomes ','.
  std::replace(row.begin(), row.end(), '.', ',');
  return row + kRowEnd;
}

}  // namespace zrows
