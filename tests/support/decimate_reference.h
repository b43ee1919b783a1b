// The plain way of drawing a series at the screen's width: every sample in view looked at. The
// chart decimates from its summary instead; this is what the summary's buckets must equal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "analysis/decimate.h"
#include "analysis/series.h"

namespace ztest {

// buckets equal spans from `from` to `to` (seconds as Sample::t), the last one closed. With the
// samples in order the span's samples are found by bisection, so the cost follows the samples
// in view, not the file; otherwise every sample is looked at.
inline std::vector<zan::Bucket> Decimate(const zan::Series& series, zan::Channel channel, double from, double to,
                                         std::size_t buckets) {
  std::vector<zan::Bucket> out(buckets);
  if (buckets == 0 || !(to > from)) return out;
  const std::vector<zan::Sample>& s = series.samples;
  std::size_t begin = 0, end = s.size();
  if (series.ordered && series.undated == 0) {
    // Undated samples have no place on the time line, so bisection needs a file without them.
    const auto before = [](const zan::Sample& a, double t) { return a.t < t; };
    begin = static_cast<std::size_t>(std::lower_bound(s.begin(), s.end(), from, before) - s.begin());
    end = static_cast<std::size_t>(std::upper_bound(s.begin() + static_cast<std::ptrdiff_t>(begin), s.end(), to,
                                                    [](double t, const zan::Sample& a) { return t < a.t; }) -
                                   s.begin());
  }
  const double width = (to - from) / static_cast<double>(buckets);
  for (std::size_t i = begin; i < end; ++i) {
    const zan::Sample& x = s[i];
    if (!zan::IsDated(x.t) || x.t < from || x.t > to) continue;
    const auto k = std::min(buckets - 1, static_cast<std::size_t>((x.t - from) / width));
    const double v = zan::ChannelValue(series, x, channel);
    zan::Bucket& b = out[k];
    if (b.count == 0) {
      b.min = b.max = v;
    } else {
      b.min = std::min(b.min, v);
      b.max = std::max(b.max, v);
    }
    ++b.count;
  }
  return out;
}

}  // namespace ztest
