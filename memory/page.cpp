/*
 * Turns the logger's raw 16-byte memory records into scaled values and the texts made from them,
 * and measures how far a download has come. DecodeRecord reads fixed little-endian offsets into a
 * RecordValues, which TimeStamp, AppendDumpRow and DumpHeader pass on to the shared time and row
 * formatters. LastPageAddress and ProgressPercent both start from the version's page count times
 * the address step.
 */
#include "memory/page.h"

#include "base/numfmt.h"
#include "decode/device_time.h"
#include "rows/format.h"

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

// The low byte comes first: bytes 0x34, 0x12 give 0x1234.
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
  // The high word fills the top 16 bits: high 0x0001 and low 0x0002 give 0x00010002.
  const uint32_t charge = static_cast<uint32_t>(Le16(b, kChargeHigh)) << 16 | Le16(b, kChargeLow);
  out.current = Scaled(static_cast<float>(current), b[kRangeFlag] != 0 ? factors.high : factors.low);
  out.voltage = Scaled(voltage, static_cast<float>(nominalVoltage));
  // Going through int32_t makes the charge signed, so a word with its top bit set gives a negative
  // charge.
  out.charge = Scaled(static_cast<float>(static_cast<int32_t>(charge)), factors.low);
  out.seconds = static_cast<float>(Le16(b, kMilliseconds)) / 1000.0f;
  out.minute = b[kMinute];
  out.hour = b[kHour];
  out.day = b[kDay];
  out.month = b[kMonth];
  // The year byte counts from 2000: 15 gives 2015.
  out.year = b[kYear] + 2000;
  return true;
}

std::string TimeStamp(const RecordValues& v) {
  return DeviceTimeText(v.day, v.month, v.year, v.hour, v.minute, v.seconds);
}

void AppendDumpRow(std::string& out, const RecordValues& v) {
  zrows::AppendDumpRow(out, {v.day, v.month, v.year, v.hour, v.minute, v.seconds, v.current, v.voltage, v.charge});
}

std::string DumpHeader(const std::string& deviceName) {
  return zrows::FileHeader(zrows::RowKind::kMemoryDump, deviceName);
}

int LastPageAddress(int deviceVersion) {
  const auto units = proto::MemoryPagesForVersion(deviceVersion) * proto::kPageAddressStep;
  // The memory's size in address units, less one step, is the address of its last page: with 4
  // pages that is 3 steps.
  return static_cast<int>(units) - proto::kPageAddressStep;
}

std::string ProgressPercent(int address, int deviceVersion) {
  const double units = static_cast<double>(proto::MemoryPagesForVersion(deviceVersion)) * proto::kPageAddressStep;
  // The address as a share of the whole memory: an address halfway through the units gives 50,
  // printed "50".
  const auto percent = static_cast<float>(static_cast<double>(static_cast<float>(address)) / units * 100.0);
  return zfw::Format("%02.0f", percent);
}

}  // namespace zv::mem
