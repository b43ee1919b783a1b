#include "memory/page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "decode/device_time.h"
#include "framework/cstring.h"
#include "framework/numfmt.h"

namespace zv::mem {

namespace {

// Record layout: offsets of its little-endian fields.
constexpr std::size_t kCurrent = 0;
constexpr std::size_t kVoltage = 2;
constexpr std::size_t kChargeHigh = 4;  // the high word of the charge comes first
constexpr std::size_t kChargeLow = 6;
constexpr std::size_t kMilliseconds = 8;
constexpr std::size_t kMinute = 10;
constexpr std::size_t kHour = 11;
constexpr std::size_t kDay = 12;
constexpr std::size_t kMonth = 13;
constexpr std::size_t kYear = 14;
constexpr std::size_t kRangeFlag = 15;

uint16_t Le16(const uint8_t* b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Raw value times its factor in single precision, divided by full scale in double precision.
float Scaled(float raw, float factor) {
  return static_cast<float>(static_cast<double>(raw * factor) / proto::kFullScaleCounts);
}

}  // namespace

bool DecodeRecord(const uint8_t* b, const proto::ScaleFactors& factors, uint32_t nominalVoltage,
                  bool unsignedVoltage, RecordValues& out) {
  if (b[kYear] == proto::kEmptyYear) return false;
  const auto current = static_cast<int16_t>(Le16(b, kCurrent));
  const uint16_t rawVoltage = Le16(b, kVoltage);
  const float voltage = unsignedVoltage ? static_cast<float>(rawVoltage)
                                        : static_cast<float>(static_cast<int16_t>(rawVoltage));
  const uint32_t charge = static_cast<uint32_t>(Le16(b, kChargeHigh)) << 16 | Le16(b, kChargeLow);
  out.current = Scaled(static_cast<float>(current), b[kRangeFlag] != 0 ? factors.high : factors.low);
  out.voltage = Scaled(voltage, static_cast<float>(nominalVoltage));
  out.charge = Scaled(static_cast<float>(static_cast<int32_t>(charge)), factors.low);
  out.seconds = static_cast<float>(Le16(b, kMilliseconds)) / 1000.0f;
  out.minute = b[kMinute];
  out.hour = b[kHour];
  out.day = b[kDay];
  out.month = b[kMonth];
  out.year = b[kYear] + 2000;
  return true;
}

std::string TimeStamp(const RecordValues& v) {
  return DeviceTimeText(v.day, v.month, v.year, v.hour, v.minute, v.seconds);
}

namespace {

// The dump's numbers as "%Nd" / "%W.2f" would print them in the "C" locale, but written straight
// into the row: a download makes half a million rows, and a general formatter per field would
// cost more processor time than the whole line's wait.
void AppendInt(std::string& out, int value, int width, char pad) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  const auto len = static_cast<int>(res.ptr - buf);
  if (len < width) out.append(static_cast<std::size_t>(width - len), pad);
  out.append(buf, res.ptr);
}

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

// Two decimals with a decimal comma, right-aligned to width; the sign as printf gives it
// (a negative zero keeps its minus).
void AppendFixed2(std::string& out, float value, int width) {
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
    *p++ = ',';
    *p++ = static_cast<char>('0' + cents / 10);
    *p++ = static_cast<char>('0' + cents % 10);
  } else {
    const auto res = std::to_chars(p, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, 2);
    for (char* c = p; c < res.ptr; ++c) {
      if (*c == '.') *c = ',';
    }
    p = res.ptr;
  }
  const auto len = static_cast<int>(p - buf);
  if (len < width) out.append(static_cast<std::size_t>(width - len), ' ');
  out.append(buf, p);
}

}  // namespace

void AppendDumpRow(std::string& out, const RecordValues& v) {
  AppendInt(out, v.day, 2, '0');
  out += '_';
  AppendInt(out, v.month, 2, '0');
  out += '_';
  AppendInt(out, v.year, 4, '0');
  out += ' ';
  AppendInt(out, v.hour, 2, '0');
  out += ':';
  AppendInt(out, v.minute, 2, '0');
  out += ':';
  AppendFixed2(out, v.seconds, 2);
  out += " \t";
  AppendFixed2(out, v.current, 3);
  out += " \t";
  AppendFixed2(out, v.voltage, 3);
  out += " \t";
  AppendFixed2(out, v.charge, 5);
  out += "\r\n";
}

std::string DumpHeader(const std::string& deviceName) { return deviceName + "\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\n"; }

int LastPageAddress(int deviceVersion) {
  const auto units = proto::MemoryPagesForVersion(deviceVersion) * proto::kPageAddressStep;
  return static_cast<int>(units) - proto::kPageAddressStep;
}

std::string ProgressPercent(int address, int deviceVersion) {
  const double units = static_cast<double>(proto::MemoryPagesForVersion(deviceVersion)) * proto::kPageAddressStep;
  const auto percent = static_cast<float>(static_cast<double>(static_cast<float>(address)) / units * 100.0);
  return zfw::Format("%02.0f", percent);
}

}  // namespace zv::mem
