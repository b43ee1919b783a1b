#include "decode/replies.h"

#include <cstdlib>

#include "link/crc16.h"

namespace zv::proto {

namespace {

// Big-endian register fields of a frame, empty past its end.
class Registers {
 public:
  explicit Registers(std::span<const uint8_t> frame) : frame_(frame) {}

  std::optional<uint8_t> Byte(std::size_t at) const {
    if (at >= frame_.size()) return std::nullopt;
    return frame_[at];
  }
  std::optional<uint16_t> Word(std::size_t reg) const {
    const std::size_t at = RegisterOffset(reg);
    if (at + 1 >= frame_.size()) return std::nullopt;
    return static_cast<uint16_t>(frame_[at] << 8 | frame_[at + 1]);
  }

 private:
  std::span<const uint8_t> frame_;
};

constexpr double kFullScale = kFullScaleCounts;

// A raw channel reading in amperes: multiplied in single precision, divided in double.
float Amps(int16_t raw, float factor) { return static_cast<float>(static_cast<double>(static_cast<float>(raw) * factor) / kFullScale); }

}  // namespace

FrameCheck CheckFrame(std::span<const uint8_t> frame) {
  const std::size_t n = frame.size();
  if (n < kMinReplyLength) return FrameCheck::kTooShort;
  const std::size_t covered = (n - kCrcBytes) & 0xFF;
  const uint16_t crc = Crc16ModbusBytes(frame.data(), covered);
  return crc == (frame[n - 1] << 8 | frame[n - 2]) ? FrameCheck::kValid : FrameCheck::kCrcError;
}

std::optional<MeasurementValues> DecodeMeasurementReply(std::span<const uint8_t> frame, const Scaling& scaling) {
  namespace reg = measurement;
  const Registers r(frame);
  // The year's byte is the last one read: a frame that has it has every other field.
  const std::size_t yearAt = RegisterOffset(reg::kYear) + 1;
  if (!r.Byte(yearAt)) return std::nullopt;
  const auto signedAt = [&r](std::size_t index) { return static_cast<int16_t>(*r.Word(index)); };
  const int16_t raw[6] = {signedAt(reg::kI50Dc),  signedAt(reg::kI50Ac),  signedAt(reg::kI50Rms),
                          signedAt(reg::kI300Dc), signedAt(reg::kI300Ac), signedAt(reg::kI300Rms)};
  const int16_t rawI50Rms = raw[2];
  const int16_t rawI300Rms = raw[5];
  const uint32_t rawVoltage = *r.Word(reg::kVoltage);
  const uint32_t chargeHigh = *r.Word(reg::kChargeHigh);
  const uint32_t chargeLow = *r.Word(reg::kChargeLow);
  const auto rawCharge = static_cast<int32_t>(chargeHigh << 16 | chargeLow);
  const unsigned milliseconds = *r.Word(reg::kMillisecondsInMinute);
  const std::size_t hourMinute = RegisterOffset(reg::kHourMinute);
  const std::size_t monthDay = RegisterOffset(reg::kMonthDay);

  MeasurementValues v;
  v.time.hour = *r.Byte(hourMinute);
  v.time.minute = *r.Byte(hourMinute + 1);
  v.time.month = *r.Byte(monthDay);
  v.time.day = *r.Byte(monthDay + 1);
  v.time.year = *r.Byte(yearAt) + kYearBase;
  v.time.seconds = static_cast<float>(milliseconds) / 1000.0f;

  const ScaleFactors& f = scaling.factors;
  // The low-range reading is divided in single precision; the high-range one, the voltage
  // and the charge in double precision, then kept in single precision.
  const float lowRange = static_cast<float>(rawI50Rms) * f.low / static_cast<float>(kFullScaleCounts);
  v.current = lowRange;
  if (HasRangeSwitch(scaling.version) && std::abs(static_cast<int>(rawI300Rms)) >= HighRangeThreshold(scaling.version)) {
    v.current = Amps(rawI300Rms, f.high);
    v.range = CurrentRange::kHigh;
  }
  // Versions without a range switch show the low-range RMS reading, and the power follows it.
  v.voltage = static_cast<float>(static_cast<double>(rawVoltage * scaling.nominalVoltage) / kFullScale);
  v.charge = static_cast<float>(static_cast<double>(static_cast<float>(rawCharge) * f.low) / kFullScale);
  v.power = v.current * v.voltage;
  for (std::size_t i = 0; i < 6; ++i) v.channels[i] = Amps(raw[i], i < 3 ? f.low : f.high);
  return v;
}

ConfigReply DecodeConfigReply(std::span<const uint8_t> frame) {
  namespace reg = config;
  const Registers r(frame);
  ConfigReply c;
  const auto version = r.Word(reg::kVersion);
  if (!version) return c;
  c.version = *version;
  const auto serial = r.Word(reg::kSerial);
  if (!serial) return c;
  c.serialNumber = *serial;

  switch (*c.version) {
    case kVersion8: {
      const auto millivolts = r.Word(reg::kShuntMillivolts);
      if (!millivolts) return c;
      c.shuntMillivolts = *millivolts;
      const auto amps = r.Word(reg::kShuntAmps);
      if (!amps) return c;
      c.shuntAmps = *amps;
      c.shuntSettable = true;
      break;
    }
    case kVersion210: {
      const auto amps = r.Word(reg::kShuntAmps);
      if (!amps) return c;
      c.shuntAmps = *amps;
      c.shuntSettable = false;
      break;
    }
    case kVersion110:
    case kVersion120:
    default:
      // Versions 110 and 120 work with the fixed rating. A logger that reports none is read with
      // it as well, as at start: a rating kept from a logger read before would scale its currents.
      c.shuntMillivolts = kFixedShuntMillivolts;
      c.shuntAmps = kFixedShuntAmps;
      c.shuntSettable = false;
      break;
  }

  const auto nominalVoltage = r.Word(reg::kNominalVoltage);
  if (!nominalVoltage) return c;
  c.nominalVoltage = *nominalVoltage;
  const auto word = r.Word(reg::kConfigWord);
  if (!word) return c;
  c.word = ConfigWord{*word, static_cast<float>(*word & kPeriodMask) / 100.0f, (*word & kEventFlag) != 0};
  return c;
}

}  // namespace zv::proto
