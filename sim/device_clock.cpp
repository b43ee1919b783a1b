/*
 * Converts civil local times to and from a millisecond count built on the day numbers of
 * zrows::DaysFromCivil, and keeps a device clock. The clock holds a base time, taken from the
 * given start or the host clock's time and replaced by Set, and adds the stopwatch time since the
 * last Set unless stopped.
 */
#include "sim/device_clock.h"

#include <algorithm>

#include "rows/calendar.h"

namespace zv::sim {

namespace {

constexpr int64_t kMsPerDay = 86400000;

}  // namespace

int64_t CivilToMs(const LocalTime& t) {
  // Only month and day are forced into range (month to 1..12, day to at least 1); hour, minute and
  // second are used as given.
  const int64_t days = zrows::DaysFromCivil(t.year, std::clamp(t.month, 1, 12), std::max(t.day, 1));
  return days * kMsPerDay + static_cast<int64_t>(t.hour) * 3600000 +
         static_cast<int64_t>(t.minute) * 60000 + static_cast<int64_t>(t.second) * 1000 +
         t.millisecond;
}

LocalTime MsToCivil(int64_t ms) {
  int64_t days = ms / kMsPerDay;
  int64_t rest = ms % kMsPerDay;
  // Division truncates toward zero, so ms = -1 first gives days 0 and rest -1; the fix-up makes it
  // day -1 at 86399999, i.e. 23:59:59.999 the day before.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  LocalTime t;
  zrows::CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millisecond = static_cast<int>(rest % 1000);
  return t;
}

DeviceClock::DeviceClock(IClock& clock, std::optional<LocalTime> start, bool stopped)
    : watch_(clock), baseMs_(CivilToMs(start ? *start : clock.Now())), stopped_(stopped) {}

void DeviceClock::Set(const LocalTime& t) {
  baseMs_ = CivilToMs(t);
  setAtMs_ = watch_.ElapsedMs();
}

LocalTime DeviceClock::Now() {
  const uint64_t now = watch_.ElapsedMs();
  // A stopped clock always reads the base time; a running one adds the milliseconds since the last
  // Set.
  return MsToCivil(baseMs_ + (stopped_ ? 0 : static_cast<int64_t>(now - setAtMs_)));
}

}  // namespace zv::sim
