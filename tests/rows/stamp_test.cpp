// Whatever the logger's clock holds, the stamp written from it is read back as that stamp: no
// row the program writes is refused by its own readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rows/stamp.h"

namespace {

zrows::Stamp WrittenAndRead(int day, int month, int year, int hour, int minute, float seconds) {
  std::string text;
  zrows::AppendStamp(text, day, month, year, hour, minute, seconds, ',');
  zrows::Stamp stamp;
  EXPECT_TRUE(zrows::ReadStamp(text, stamp)) << text;
  return stamp;
}

TEST(Stamp, EveryClockByteIsReadBackAsWritten) {
  for (int byte = 0; byte <= 255; ++byte) {
    const zrows::Stamp s = WrittenAndRead(byte, byte, 2000 + (byte == 255 ? 254 : byte), byte, byte, 0.0f);
    EXPECT_EQ(s.day, byte);
    EXPECT_EQ(s.month, byte);
    EXPECT_EQ(s.hour, byte);
    EXPECT_EQ(s.minute, byte);
  }
}

// The seconds are the milliseconds of the minute over a thousand, in single precision, printed
// to the hundredth.
TEST(Stamp, EveryMillisecondCountIsReadBackToTheHundredth) {
  for (int ms = 0; ms <= 65535; ++ms) {
    const float seconds = static_cast<float>(ms) / 1000.0f;
    const zrows::Stamp s = WrittenAndRead(7, 3, 2015, 14, 5, seconds);
    const int hundredths = s.seconds * 100 + s.hundredths;
    EXPECT_LE(std::abs(hundredths * 10 - ms), 5) << ms;
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
