// Typing that is still on its way to the window thread, for a view that applies the model's
// text to an edit: the texts it reported as typed, oldest first, and whether a text the model
// sends back is to be applied. An echo of a reported text is skipped while newer typed texts
// are pending; any other text is the window thread's own and wins.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>

namespace zfw {

template <typename Text>
class TypedEcho {
 public:
  void Typed(const Text& text) {
    constexpr std::size_t kMaxPending = 64;
    pending_.push_back(text);
    if (pending_.size() > kMaxPending) pending_.pop_front();
  }
  bool ShouldApply(const Text& text) {
    auto it = std::find(pending_.begin(), pending_.end(), text);
    if (it == pending_.end()) {
      pending_.clear();
      return true;
    }
    pending_.erase(pending_.begin(), it + 1);
    return pending_.empty();
  }

 private:
  std::deque<Text> pending_;
};

}  // namespace zfw
