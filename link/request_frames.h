// The requests the program sends, built from the values given: plain functions of the
// protocol with no window behind them, for the window, the command line and the tests alike.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::proto {

using Frame = std::vector<uint8_t>;

// The values of a clock write. Each goes out as its low byte: a year before 2000 wraps.
struct ClockSetting {
  int yearsSince2000 = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

Frame ConfigRequest();
Frame MeasurementRequest();
// The shunt rating goes out as the low 16 bits of each number.
Frame ConfigWrite(int configWord, uint32_t shuntMillivolts, uint32_t shuntAmps);
// startRegister: the clock register first tried, or the one tried after no answer.
Frame ClockWrite(uint16_t startRegister, const ClockSetting& clock);
Frame EraseCommand();
// The page at this address (the address steps by kPageAddressStep a page).
Frame PageRequest(int address);

}  // namespace zv::proto
