// The charge and energy moved between samples, by the trapezoid rule. The report's phases and
// the chart's cursor span add up their steps here, so the two give the same figures for the
// same samples.
#pragma once

#include "analysis/series.h"

namespace zan {

inline constexpr double kSecondsPerHour = 3600.0;

// Signed: positive into the battery.
struct Moved {
  double charge = 0;  // A·s
  double energy = 0;  // W·s (voltage times current)

  void Add(const Moved& m) {
    charge += m.charge;
    energy += m.energy;
  }
  double Ah() const { return charge / kSecondsPerHour; }
  double Wh() const { return energy / kSecondsPerHour; }
};

// The step from a to b, for a step the logger was on for (forward in time, no gap): whether it
// was is the caller's to judge.
inline Moved Step(const Sample& a, const Sample& b) {
  const double dt = b.t - a.t;
  return {(double{a.current} + b.current) / 2 * dt,
          (double{a.current} * a.voltage + double{b.current} * b.voltage) / 2 * dt};
}

}  // namespace zan
