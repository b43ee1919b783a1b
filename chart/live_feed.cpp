/*
 * Readings pushed from any thread gather in pending_ under mutex_. MoveInto swaps the batch out
 * under the lock, then releases it and appends the batch to the series, keeping the series'
 * undated count and ordered flag.
 */
#include "chart/live_feed.h"

namespace zch {

void LiveFeed::Push(const zan::Sample& sample) {
  const std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(sample);
}

std::size_t LiveFeed::Waiting() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

std::size_t LiveFeed::MoveInto(zan::Series& series) {
  std::vector<zan::Sample> came;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    came.swap(pending_);
  }
  // The order check starts from the series' last dated sample, so a batch that begins earlier than
  // that sample clears ordered.
  double last = zan::kUndated;
  for (auto it = series.samples.rbegin(); it != series.samples.rend(); ++it) {
    if (zan::IsDated(it->t)) {
      last = it->t;
      break;
    }
  }
  for (const zan::Sample& s : came) {
    if (!zan::IsDated(s.t)) {
      ++series.undated;
    } else {
      if (zan::IsDated(last) && s.t < last) series.ordered = false;
      last = s.t;
    }
  }
  series.samples.insert(series.samples.end(), came.begin(), came.end());
  return came.size();
}

}  // namespace zch
