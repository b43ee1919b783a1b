#include "link/request_frames.h"

#include "link/crc16.h"
#include "link/protocol.h"

namespace zv::proto {

namespace {

void AddWord(Frame& frame, int value) {
  frame.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  frame.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Appends the CRC of the first `covered` bytes, low byte first.
void AppendCrc(Frame& frame, std::size_t covered) {
  const uint16_t crc = Crc16ModbusBytes(frame.data(), covered);
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

Frame RegisterRead(uint8_t function, int startRegister, int count) {
  Frame f{kDeviceAddress, function};
  AddWord(f, startRegister);
  AddWord(f, count);
  AppendCrc(f, f.size());
  return f;
}

}  // namespace

Frame ConfigRequest() { return RegisterRead(kFnReadConfig, kConfigStartRegister, kConfigRegisterCount); }

Frame MeasurementRequest() { return RegisterRead(kFnReadInput, kMeasurementStartRegister, kMeasurementRegisterCount); }

Frame PageRequest(int address) { return RegisterRead(kFnReadInput, address, kPageCountField); }

Frame ConfigWrite(int configWord, uint32_t shuntMillivolts, uint32_t shuntAmps) {
  Frame f{kDeviceAddress, kFnWriteConfig, kConfigWriteDataBytes};
  AddWord(f, configWord);
  f.insert(f.end(), kConfigWritePadding, 0x00);
  AddWord(f, static_cast<int>(shuntMillivolts & 0xFFFF));
  AddWord(f, static_cast<int>(shuntAmps & 0xFFFF));
  // The device checks the CRC over the bytes before the shunt amperes only.
  AppendCrc(f, kConfigWriteCrcCovers);
  return f;
}

Frame ClockWrite(uint16_t startRegister, const ClockSetting& clock) {
  Frame f{kDeviceAddress, kFnWriteRegisters};
  AddWord(f, startRegister);
  AddWord(f, kClockRegisterCount);
  f.push_back(kClockByteCount);
  // Bytes of the values the table names no field for stay 0.
  f.resize(kWriteValuesOffset + kClockByteCount, 0x00);
  const auto put = [&f](std::size_t offset, int value) { f[offset] = static_cast<uint8_t>(value & 0xFF); };
  put(kClockSecondOffset, clock.second);
  put(kClockHourOffset, clock.hour);
  put(kClockMinuteOffset, clock.minute);
  put(kClockMonthOffset, clock.month);
  put(kClockDayOffset, clock.day);
  put(kClockYearOffset, clock.yearsSince2000);
  AppendCrc(f, f.size());
  return f;
}

Frame EraseCommand() {
  // The count field says two registers while one 16-bit value follows: the device expects
  // exactly these bytes.
  Frame f{kDeviceAddress, kFnWriteRegisters};
  AddWord(f, kEraseRegister);
  AddWord(f, kEraseCountField);
  f.push_back(kEraseByteCount);
  AddWord(f, kEraseValue);
  AppendCrc(f, f.size());
  return f;
}

}  // namespace zv::proto
