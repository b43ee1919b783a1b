// One memory record into its dump row, and the download's progress text, as pure functions:
// the expected texts are written out here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>
#include <string>

#include "link/protocol.h"
#include "memory/page.h"
#include "support/expected_dump.h"

namespace {

using ztest::Record16;

// One decoding case: the 16 raw record bytes, the scale factors and voltage settings they are
// decoded with, and the stamp and row expected back.
struct RecordCase {
  // Used as the test's suffix by the name generator, so each must be a unique identifier of
  // letters, digits and underscores.
  const char* name;
  Record16 bytes;
  zv::proto::ScaleFactors factors;  // H, L
  // Scales the voltage column: in the worked example, raw 0x09C4 = 2500 becomes 2500 × 24 / 5000 =
  // 12.00.
  uint32_t nominalVoltage;
  // When true, the raw voltage is read as unsigned. FF FF then gives 65535 × 24 / 5000 = 314.57
  // instead of -0.00.
  bool unsignedVoltage;
  const char* stamp;  // as the window shows it, with a point
  // Fields are separated by a space, a tab and a decimal comma, and the row ends in CRLF. Charge
  // is padded to five characters, so 1.50 becomes " 1,50".
  const char* row;
};

// The start-up shunt (50 mV / 300 A) on a version that takes H = 300 A and L = 50.
constexpr zv::proto::ScaleFactors k300And50{300.0f, 50.0f};

//                    current  voltage  charge hi  charge lo  ms      min hour day mon year flag
const RecordCase kRecords[] = {
    {"worked_example_low_range", {0xD2, 0x04, 0xC4, 0x09, 0x01, 0x00, 0xA0, 0x86, 0x7C, 0x15, 7, 14, 3, 12, 15, 0},
     k300And50, 24, false, "03_12_2015 14:07:5.50", "03_12_2015 14:07:5,50 \t12,34 \t12,00 \t1000,00\r\n"},
    {"range_flag_1_takes_h", {0xD2, 0x04, 0xC4, 0x09, 0x01, 0x00, 0xA0, 0x86, 0x7C, 0x15, 7, 14, 3, 12, 15, 1},
     k300And50, 24, false, "03_12_2015 14:07:5.50", "03_12_2015 14:07:5,50 \t74,04 \t12,00 \t1000,00\r\n"},
    {"range_flag_255_takes_h", {0xD2, 0x04, 0xC4, 0x09, 0x01, 0x00, 0xA0, 0x86, 0x7C, 0x15, 7, 14, 3, 12, 15, 255},
     k300And50, 24, false, "03_12_2015 14:07:5.50", "03_12_2015 14:07:5,50 \t74,04 \t12,00 \t1000,00\r\n"},
    {"seconds_59999_read_60", {0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x96, 0x00, 0x5F, 0xEA, 59, 23, 31, 1, 0, 0},
     k300And50, 24, false, "31_01_2000 23:59:60.00", "31_01_2000 23:59:60,00 \t0,50 \t0,00 \t 1,50\r\n"},
    {"seconds_zero", {0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x96, 0x00, 0x00, 0x00, 0, 0, 1, 1, 99, 0},
     k300And50, 24, false, "01_01_2099 00:00:0.00", "01_01_2099 00:00:0,00 \t0,50 \t0,00 \t 1,50\r\n"},
    {"charge_from_10_ah_fills_the_width", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x10, 0x27, 1, 2, 3, 4, 5, 0},
     k300And50, 24, false, "03_04_2005 02:01:10.00", "03_04_2005 02:01:10,00 \t0,00 \t0,00 \t10,00\r\n"},
    {"negative_values_keep_their_sign", {0x83, 0xFF, 0x3C, 0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0x88, 0x13, 5, 6, 7, 8, 9, 0},
     k300And50, 24, false, "07_08_2009 06:05:5.00", "07_08_2009 06:05:5,00 \t-1,25 \t-12,00 \t-0,01\r\n"},
    {"charge_bytes_00_00_01_00_are_1", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x88, 0x13, 5, 6, 7, 8, 9, 0},
     k300And50, 24, false, "07_08_2009 06:05:5.00", "07_08_2009 06:05:5,00 \t0,00 \t0,00 \t 0,01\r\n"},
    {"charge_bytes_01_00_00_00_are_65536", {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x88, 0x13, 5, 6, 7, 8, 9, 0},
     k300And50, 24, false, "07_08_2009 06:05:5.00", "07_08_2009 06:05:5,00 \t0,00 \t0,00 \t655,36\r\n"},
    {"year_byte_254_is_2254", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 28, 2, 254, 0},
     k300And50, 24, false, "28_02_2254 00:00:0.00", "28_02_2254 00:00:0,00 \t0,00 \t0,00 \t 0,00\r\n"},
    // Version 10 with 50 mV / 300 A: H = ((300 * 75) / 50) / 4 = 112, L = 11.2.
    {"version_10_high_range", {0x88, 0x13, 0x00, 0x00, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00, 0, 0, 1, 1, 20, 1},
     {112.0f, 11.2f}, 24, false, "01_01_2020 00:00:0.00", "01_01_2020 00:00:0,00 \t112,00 \t0,00 \t11,20\r\n"},
    {"version_10_low_range", {0x88, 0x13, 0x00, 0x00, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00, 0, 0, 1, 1, 20, 0},
     {112.0f, 11.2f}, 24, false, "01_01_2020 00:00:0.00", "01_01_2020 00:00:0,00 \t11,20 \t0,00 \t11,20\r\n"},
    // Version 210 with 500 A: H = 500, L = 25; a 48 V logger.
    {"version_210_high_range", {0xE8, 0x03, 0x88, 0x13, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0, 0, 1, 1, 20, 1},
     {500.0f, 25.0f}, 48, false, "01_01_2020 00:00:0.00", "01_01_2020 00:00:0,00 \t100,00 \t48,00 \t 1,00\r\n"},
    {"version_210_low_range", {0xE8, 0x03, 0x88, 0x13, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0, 0, 1, 1, 20, 0},
     {500.0f, 25.0f}, 48, false, "01_01_2020 00:00:0.00", "01_01_2020 00:00:0,00 \t5,00 \t48,00 \t 1,00\r\n"},
    // The raw voltage FF FF: -1 for the worker, 65535 for the window's own page mode.
    {"voltage_ffff_signed", {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 1, 1, 20, 0},
     k300And50, 24, false, "01_01_2020 00:00:0.00", "01_01_2020 00:00:0,00 \t0,00 \t-0,00 \t 0,00\r\n"},
    {"voltage_ffff_unsigned", {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 1, 1, 20, 0},
     k300And50, 24, true, "01_01_2020 00:00:0.00", "01_01_2020 00:00:0,00 \t0,00 \t314,57 \t 0,00\r\n"},
};

class RecordRow : public ::testing::TestWithParam<RecordCase> {};

// A record is decoded, then formatted two ways: the stamp on its own with a decimal point, and the
// full row appended after existing text.
TEST_P(RecordRow, IsTheStampAndThreeValuesWithDecimalCommas) {
  const RecordCase& c = GetParam();
  zv::mem::RecordValues values;
  // ASSERT rather than EXPECT, so a refused record stops the case before its stamp and row are
  // compared.
  ASSERT_TRUE(zv::mem::DecodeRecord(c.bytes.data(), c.factors, c.nominalVoltage, c.unsignedVoltage, values));
  const std::string stamp = zv::mem::TimeStamp(values);
  EXPECT_EQ(stamp, c.stamp);
  // The "kept " prefix must survive, which shows that AppendDumpRow appends to the string and does
  // not overwrite it.
  std::string row = "kept ";
  zv::mem::AppendDumpRow(row, values);
  EXPECT_EQ(row, std::string("kept ") + c.row);
}

// Each instance is named after its case, so a failure points straight at the table row.
INSTANTIATE_TEST_SUITE_P(Table, RecordRow, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

// The row is written without printf; the C library's "%02d" and "%W.2f" in the "C" locale are
// the judge, over values that reach every width: three-digit days, wide and negative values,
// negative zero, and the half-way cases of rounding that a float's double holds.
TEST(RecordRowSweep, EveryFieldIsWhatPrintfWouldMakeOfIt) {
  // Edge values for the float columns: signed zeros, rounding half-way points, widths past the
  // padding, the float maximum, both infinities and NaN.
  const float values[] = {0.0f,    -0.0f,  0.004f,  0.005f,   0.015f,  -0.005f,  1.005f,  2.675f,    9.995f,
                          99.995f, 999.5f, -12.34f, 1234.56f, 65535.0f, -65536.0f, 1e7f,  -3.999f, 0.125f,
                          0.375f,  -1.125f, 3e38f,  std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  // Reused for day, month, hour and minute. Values of 100 and 255 push the zero-padded %02d fields
  // to three digits.
  const int days[] = {0, 1, 9, 10, 31, 99, 100, 255};
  auto printfRow = [](const zv::mem::RecordValues& v) {
    char buf[256];
    // Seconds are printed with %02.2f, so the width is smaller than the text and there is no zero
    // padding ("5.50"). Current and voltage use width 3 and charge uses width 5.
    std::snprintf(buf, sizeof buf, "%02d_%02d_%04d %02d:%02d:%02.2f \t%3.2f \t%3.2f \t%5.2f\r\n", v.day, v.month, v.year,
                  v.hour, v.minute, static_cast<double>(v.seconds), static_cast<double>(v.current),
                  static_cast<double>(v.voltage), static_cast<double>(v.charge));
    std::string row(buf);
    // The C locale prints a point; the dump row uses a comma, so every point is swapped.
    for (char& c : row) {
      if (c == '.') c = ',';
    }
    return row;
  };
  // Every ordered pair of the edge values, 24 × 24 = 576, comes before the random ones.
  std::vector<std::pair<float, float>> pairs;
  for (const float a : values) {
    for (const float b : values) pairs.emplace_back(a, b);
  }
  // And what decoding makes: raw counts of both signs times the factors of every version.
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so each run sweeps the same 20000 values.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const float factors[] = {50.0f, 300.0f, 11.2f, 112.0f, 25.0f, 500.0f, 24.0f, 48.0f};
  for (int i = 0; i < 20000; ++i) {
    // Takes the generator's upper 16 bits as a signed count, covering -32768 to 32767.
    const auto raw = static_cast<float>(static_cast<int16_t>(next() >> 16));
    const float factor = factors[next() % 8];
    // Multiplies in float, divides by the full-scale count in double, then rounds back to float.
    // This yields values whose last digit sits on rounding edges.
    const auto scaled = static_cast<float>(static_cast<double>(raw * factor) / zv::proto::kFullScaleCounts);
    // Charge gets a full 32-bit signed count, reaching magnitudes far wider than the
    // five-character field.
    const auto charge = static_cast<float>(static_cast<double>(static_cast<float>(static_cast<int32_t>(next())) * factor) /
                                           zv::proto::kFullScaleCounts);
    pairs.emplace_back(scaled, charge);
  }
  int n = 0;
  for (const auto& [a, b] : pairs) {
    zv::mem::RecordValues v;
    v.current = a;
    v.voltage = b;
    // Alternating the sign makes charge exercise negative values against every voltage.
    v.charge = n % 2 == 0 ? -b : b;
    // The product is cut to 16 bits, so seconds run from 0.000 to 65.535 and cross the two-digit
    // boundary.
    v.seconds = static_cast<float>(static_cast<uint16_t>(n * 7919)) / 1000.0f;
    v.day = days[n % 8];
    // Different divisors and offsets keep each field from repeating the day's value.
    v.month = days[(n / 8) % 8];
    v.hour = days[(n + 3) % 8];
    v.minute = days[(n + 5) % 8];
    // Years 2000 to 2255, the full range a year byte can map to.
    v.year = 2000 + (n % 256);
    ++n;
    std::string row;
    zv::mem::AppendDumpRow(row, v);
    // Stops at the first mismatch and reports the two inputs that produced it.
    ASSERT_EQ(row, printfRow(v)) << "current " << a << ", voltage " << b;
  }
}

TEST(EmptyRecord, IsAYearByteOf255WhateverTheOtherBytesHold) {
  // A year byte of 255 marks an empty record even when every other byte holds valid data.
  const Record16 filled{0xD2, 0x04, 0xC4, 0x09, 0x01, 0x00, 0xA0, 0x86, 0x7C, 0x15, 7, 14, 3, 12, 255, 1};
  const Record16 erased{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  zv::mem::RecordValues values;
  // Both records are refused, the filled one solely because of its year byte.
  EXPECT_FALSE(zv::mem::DecodeRecord(filled.data(), k300And50, 24, false, values));
  EXPECT_FALSE(zv::mem::DecodeRecord(erased.data(), k300And50, 24, false, values));
}

TEST(DumpHeader, IsTheNameAnEmptyLineAndTheColumnTitles) {
  EXPECT_EQ(zv::mem::DumpHeader("Zentrova-24 N00017"), "Zentrova-24 N00017\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\n");
  // An empty name still yields the two line breaks, so the titles remain on the third line.
  EXPECT_EQ(zv::mem::DumpHeader(""), "\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\n");
}

struct PercentCase {
  int address;
  int version;
  const char* percent;
};

class ProgressText : public ::testing::TestWithParam<PercentCase> {};

// In version 8, 0x00B0 / 0x8000 is 0.54 %, shown as "01", while 0x00A0 (0.49 %) shows "00". So the
// share is rounded to two zero-padded digits, and 99.95 % becomes "100".
TEST_P(ProgressText, IsTheShareOfTheMemoryBeforeThisPage) {
  EXPECT_EQ(zv::mem::ProgressPercent(GetParam().address, GetParam().version), GetParam().percent);
}

// Version 210 runs over 0x10000, twice the range, so 0x8000 there is "50" and 0x0160 (0.54 %) is
// "01".
INSTANTIATE_TEST_SUITE_P(Table, ProgressText,
                         ::testing::Values(PercentCase{0x0000, 8, "00"}, PercentCase{0x00A0, 8, "00"},
                                           PercentCase{0x00B0, 8, "01"},  // 0.54 %
                                           PercentCase{0x4000, 8, "50"}, PercentCase{0x7FF0, 8, "100"},  // 99.95 %
                                           PercentCase{0x00A0, 210, "00"}, PercentCase{0x0160, 210, "01"},
                                           PercentCase{0x8000, 210, "50"}, PercentCase{0xFFF0, 210, "100"},
                                           PercentCase{0x7FF0, 10, "100"}),
                         [](const auto& info) {
                           return "v" + std::to_string(info.param.version) + "_at_" + std::to_string(info.param.address);
                         });

TEST(LastPage, Is0x7FF0WithTwoThousandPagesAnd0xFFF0ForVersion210) {
  EXPECT_EQ(zv::mem::LastPageAddress(8), 0x7FF0);
  // Version 0, like 8, ends at 0x7FF0; only 210 reaches 0xFFF0.
  EXPECT_EQ(zv::mem::LastPageAddress(0), 0x7FF0);
  EXPECT_EQ(zv::mem::LastPageAddress(210), 0xFFF0);
}

}  // namespace
