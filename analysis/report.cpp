#include "analysis/report.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/moved.h"

namespace zan {

namespace {

// The least share of the current after a step that the step must be to show the resistance.
constexpr double kStepShare = 0.2;
constexpr double kMinDefaultGap = 60.0;
constexpr double kGapMedianSteps = 10.0;

PhaseKind KindOf(double current, double threshold) {
  if (current > threshold) return PhaseKind::kCharge;
  if (current < -threshold) return PhaseKind::kDischarge;
  return PhaseKind::kRest;
}

// Runs of samples of one kind become phases as each run ends, when its length (to the next
// run's first sample) is known: a short one, or one of the kind before, joins the phase before.
// A run's length is the time its clock went forward: a clock set back inside it shortens
// nothing, and adds nothing.
class PhaseBuilder {
 public:
  PhaseBuilder(const std::vector<Sample>& s, double minPhase, std::vector<Phase>& phases)
      : s_(s), minPhase_(minPhase), phases_(phases) {}

  void Add(std::size_t i, PhaseKind kind) {
    if (open_) elapsed_ += std::max(0.0, s_[i].t - s_[run_.last].t);
    if (!open_) {
      run_ = {kind, i, i, elapsed_};
      open_ = true;
    } else if (kind == run_.kind) {
      run_.last = i;
    } else {
      Commit(elapsed_ - run_.elapsed);
      run_ = {kind, i, i, elapsed_};
    }
  }

  void Finish() {
    if (open_) Commit(elapsed_ - run_.elapsed);
  }

 private:
  struct Run {
    PhaseKind kind;
    std::size_t first;
    std::size_t last;
    double elapsed;  // at its first sample
  };

  void Commit(double seconds) {
    if (!phases_.empty() && (seconds < minPhase_ || phases_.back().kind == run_.kind)) {
      phases_.back().last = run_.last;
      return;
    }
    Phase p;
    p.kind = run_.kind;
    p.first = run_.first;
    p.last = run_.last;
    phases_.push_back(p);
  }

  const std::vector<Sample>& s_;
  const double minPhase_;
  std::vector<Phase>& phases_;
  Run run_{PhaseKind::kRest, 0, 0, 0};
  bool open_ = false;
  double elapsed_ = 0;  // s: the forward steps so far
};

// A phase's steps: all of them, and those from a sample beyond the threshold each way.
struct PhaseSums {
  Moved all;
  Moved charging;
  Moved discharging;
};

double Ah(const Moved& m) { return std::fabs(m.Ah()); }
double Wh(const Moved& m) { return std::fabs(m.Wh()); }

// A step shows the battery's resistance when it stands out of the noise (the threshold) and is
// a fair share of the current after it; a small step across the threshold says nothing.
bool ResistanceStep(double dI, double after, double threshold) {
  return dI != 0 && std::fabs(dI) >= threshold && std::fabs(dI) >= kStepShare * std::fabs(after);
}

}  // namespace

const char* PhaseKindName(PhaseKind kind) {
  switch (kind) {
    case PhaseKind::kCharge: return "charge";
    case PhaseKind::kDischarge: return "discharge";
    default: return "rest";
  }
}

const char* GapKindName(GapKind kind) { return kind == GapKind::kClockSetBack ? "clock_set_back" : "off"; }

double MedianStep(const Series& series) {
  std::vector<float> steps;
  double prev = kUndated;
  for (const Sample& s : series.samples) {
    if (!IsDated(s.t)) continue;
    if (IsDated(prev) && s.t > prev) steps.push_back(static_cast<float>(s.t - prev));
    prev = s.t;
  }
  if (steps.empty()) return 0;
  const auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
  std::nth_element(steps.begin(), mid, steps.end());
  double median = *mid;
  if (steps.size() % 2 == 0) median = (median + *std::max_element(steps.begin(), mid)) / 2;
  return median;
}

Report Analyse(const Series& series, const Settings& settings) {
  Report r;
  r.device = series.device;
  r.samples = series.samples.size();
  r.undatedRows = series.undated;
  r.gapSeconds = settings.gap ? *settings.gap : std::max(kMinDefaultGap, kGapMedianSteps * MedianStep(series));
  const std::vector<Sample>& s = series.samples;

  PhaseBuilder builder(s, settings.minPhase, r.phases);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsDated(s[i].t)) builder.Add(i, KindOf(s[i].current, settings.threshold));
  }
  builder.Finish();
  if (r.phases.empty()) return r;

  std::vector<PhaseSums> sums(r.phases.size());
  for (Phase& p : r.phases) {
    p.minV = std::numeric_limits<double>::infinity();
    p.maxV = -std::numeric_limits<double>::infinity();
  }
  std::size_t ph = 0;
  std::size_t prev = s.size();  // the last dated sample seen
  // The phase's length so far: the forward stretches of its clock before the one it is in, and
  // where that one began.
  double done = 0;
  double stretch = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Sample& b = s[i];
    if (!IsDated(b.t)) continue;
    r.start = r.start ? std::min(*r.start, b.t) : b.t;
    r.end = r.end ? std::max(*r.end, b.t) : b.t;
    if (prev != s.size()) {
      // The step from prev to i belongs to prev's phase.
      const Sample& a = s[prev];
      Phase& p = r.phases[ph];
      const double dt = b.t - a.t;
      if (dt < 0) {
        r.gaps.push_back({a.t, b.t, 0, prev, GapKind::kClockSetBack});
        done += a.t - stretch;
        stretch = b.t;
      } else if (dt > r.gapSeconds) {
        r.gaps.push_back({a.t, b.t, dt, prev, GapKind::kOff});
      } else if (dt > 0) {
        p.sampledSeconds += dt;
        const Moved step = Step(a, b);
        sums[ph].all.Add(step);
        const PhaseKind stepKind = KindOf(a.current, settings.threshold);
        if (stepKind == PhaseKind::kCharge) sums[ph].charging.Add(step);
        if (stepKind == PhaseKind::kDischarge) sums[ph].discharging.Add(step);
        const double dI = double{b.current} - a.current;
        if (ResistanceStep(dI, b.current, settings.threshold)) {
          const double dV = double{b.voltage} - a.voltage;
          r.resistance.push_back({b.t, dV / dI, dI, dV, prev, i});
        }
      }
      if (prev == p.last) {
        p.end = std::max(p.end, b.t);
        p.seconds = done + b.t - stretch;
        if (series.hasCounter) p.counterAh = double{b.counter} - s[p.first].counter;
        ++ph;
      }
    }
    Phase& p = r.phases[ph];
    if (i == p.first) {
      p.start = p.end = b.t;
      done = 0;
      stretch = b.t;
    }
    p.start = std::min(p.start, b.t);
    p.end = std::max(p.end, b.t);
    p.minV = std::min(p.minV, double{b.voltage});
    p.maxV = std::max(p.maxV, double{b.voltage});
    p.endV = b.voltage;
    prev = i;
  }
  Phase& last = r.phases.back();
  last.seconds = done + s[last.last].t - stretch;
  if (series.hasCounter) last.counterAh = double{s[last.last].counter} - s[last.first].counter;

  for (std::size_t k = 0; k < r.phases.size(); ++k) {
    Phase& p = r.phases[k];
    p.ah = Ah(sums[k].all);
    p.wh = Wh(sums[k].all);
    p.chargeAh = Ah(sums[k].charging);
    p.chargeWh = Wh(sums[k].charging);
    p.dischargeAh = Ah(sums[k].discharging);
    p.dischargeWh = Wh(sums[k].discharging);
    if (p.sampledSeconds > 0) {
      p.meanA = sums[k].all.charge / p.sampledSeconds;
    } else {
      // Nothing integrated (one sample, or steps across gaps only): the plain mean.
      double sum = 0;
      std::size_t n = 0;
      for (std::size_t i = p.first; i <= p.last; ++i) {
        if (IsDated(s[i].t)) {
          sum += s[i].current;
          ++n;
        }
      }
      p.meanA = sum / static_cast<double>(n);
    }
    // Every stretch beyond the threshold, whatever phase took it in.
    r.totals.chargeAh += p.chargeAh;
    r.totals.chargeWh += p.chargeWh;
    r.totals.dischargeAh += p.dischargeAh;
    r.totals.dischargeWh += p.dischargeWh;
  }
  if (r.totals.chargeAh > 0 && r.totals.dischargeAh > 0) {
    r.totals.ahEfficiency = r.totals.dischargeAh / r.totals.chargeAh;
    if (r.totals.chargeWh > 0) r.totals.whEfficiency = r.totals.dischargeWh / r.totals.chargeWh;
  }
  return r;
}

}  // namespace zan
