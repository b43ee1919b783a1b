/*
 * Reads one channel of a sample by a switch; kCounter and any unlisted value fall to the counter.
 */
#include "analysis/decimate.h"

namespace zan {

double ChannelValue(const Series& series, const Sample& s, Channel channel) {
  switch (channel) {
    case Channel::kCurrent: return s.current;
    case Channel::kVoltage: return s.voltage;
    case Channel::kPower: return series.hasPower ? double{s.power} : double{s.current} * s.voltage;
    default: return s.counter;
  }
}

}  // namespace zan
