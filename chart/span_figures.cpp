/*
 * Passes each forward step between consecutive dated samples in [a, b] to zan::Moved, skipping
 * steps longer than gapSeconds. The mean current is the summed charge divided by the time of the
 * counted steps.
 */
#include "chart/span_figures.h"

#include <algorithm>

#include "analysis/moved.h"

namespace zch {

SpanFigures FiguresBetween(const zan::Series& series, double a, double b, double gapSeconds) {
  if (b < a) std::swap(a, b);
  SpanFigures f;
  f.seconds = b - a;
  const std::vector<zan::Sample>& s = series.samples;
  std::size_t i = 0;
  // The binary search needs times in order with no undated sample among them; otherwise the scan
  // starts at the front and tests each sample.
  if (series.ordered && series.undated == 0) {
    i = static_cast<std::size_t>(
        std::lower_bound(s.begin(), s.end(), a, [](const zan::Sample& x, double t) { return x.t < t; }) - s.begin());
  }
  const zan::Sample* prev = nullptr;
  zan::Moved moved;
  for (; i < s.size(); ++i) {
    const zan::Sample& x = s[i];
    if (!zan::IsDated(x.t)) continue;
    if (x.t < a) continue;
    if (x.t > b) {
      if (series.ordered) break;
      continue;
    }
    if (prev && x.t > prev->t && x.t - prev->t <= gapSeconds) {
      f.sampledSeconds += x.t - prev->t;
      moved.Add(zan::Step(*prev, x));
    }
    prev = &x;
  }
  f.ah = moved.Ah();
  f.wh = moved.Wh();
  if (f.sampledSeconds > 0) f.meanA = moved.charge / f.sampledSeconds;
  return f;
}

}  // namespace zch
