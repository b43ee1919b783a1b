// The logger's replies as typed values: plain functions of the bytes received, with no window
// behind them. The window's handlers show and keep what these return; the fuzzer, the
// simulator's tests and the command line may call them as they stand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "link/protocol.h"

namespace zv {

// A moment on the logger's clock, as its replies give it.
struct DeviceTime {
  int year = 0;  // full year
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  float seconds = 0.0f;  // with its fraction
};

}  // namespace zv

namespace zv::proto {

// What the entry checks make of a received frame, before its code is looked at.
enum class FrameCheck {
  kTooShort,  // fewer bytes than an address, a code and a CRC
  kCrcError,
  kValid,
};
// The CRC covers the frame but its last two bytes, counted modulo 256 (frames are at most
// 255 bytes long; a longer one is checked as the device's own code would check it).
FrameCheck CheckFrame(std::span<const uint8_t> frame);

// What a measurement reply's raw readings are scaled by.
struct Scaling {
  ScaleFactors factors;
  int version = 0;
  uint32_t nominalVoltage = 0;  // V at kFullScaleCounts
};

enum class CurrentRange { kLow, kHigh };

struct MeasurementValues {
  float voltage = 0.0f;  // V
  float current = 0.0f;  // A, from the range below
  CurrentRange range = CurrentRange::kLow;
  float power = 0.0f;    // W, current times voltage
  float charge = 0.0f;   // Ah, always on the low-range factor
  // A: I_50 DC, AC and RMS on the low-range factor, then I_300 DC, AC and RMS on the high.
  float channels[6] = {};
  DeviceTime time;
};

// The measurement reply, frame whole with its CRC. Empty when the frame ends before the last
// register read: a reply cut short gives no reading at all.
std::optional<MeasurementValues> DecodeMeasurementReply(std::span<const uint8_t> frame, const Scaling& scaling);

// The configuration word's two parts.
struct ConfigWord {
  int raw = 0;
  float recordPeriod = 0.0f;  // s
  bool eventRecording = false;
};

// The configuration reply, read in the order of its registers as far as the frame goes: every
// field from the first one the frame cuts short on is empty.
struct ConfigReply {
  std::optional<int> version;
  std::optional<int> serialNumber;
  // The shunt rating the version works with: from the logger (version 8 both, version 210
  // the amperes only, the millivolts staying as they were) or the fixed one of every other
  // version.
  std::optional<uint32_t> shuntMillivolts;
  std::optional<uint32_t> shuntAmps;
  // Set once the rating is whole: whether the person may change it.
  std::optional<bool> shuntSettable;
  std::optional<uint32_t> nominalVoltage;  // V
  std::optional<ConfigWord> word;

  // The last field came: nothing was cut.
  bool Complete() const { return word.has_value(); }
};

ConfigReply DecodeConfigReply(std::span<const uint8_t> frame);

}  // namespace zv::proto
