/*
 * Converts between civil dates and day counts from 2000-01-01 by shifting each year to start in
 * March and counting whole 400-year eras, which each hold the same number of days.
 */
#include "rows/calendar.h"

namespace zrows {

namespace {

// Days from 0000-03-01 to 2000-01-01: the algorithm counts from a March, so that a leap day is
// the last day of its year.
constexpr int64_t kDaysTo2000 = 730425;
constexpr int64_t kDaysPerEra = 146097;  // 400 years

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t DaysFromCivil(int64_t year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  // Subtracting 399 before dividing rounds negative years down, so y = -1 falls in era -1, not era
  // 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2000-01-01, y is 1999, era 4, yoe 399 and doy 306, so doe is 146037; 4 * 146097 + 146037
  // is 730425, and the result is 0.
  return era * kDaysPerEra + doe - kDaysTo2000;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  const int64_t z = days + kDaysTo2000;
  const int64_t era = (z >= 0 ? z : z - (kDaysPerEra - 1)) / kDaysPerEra;
  const int64_t doe = z - era * kDaysPerEra;
  // The subtractions take out leap days, so the era's last day (doe 146096) still gives yoe 399
  // rather than 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February end the March-based year, so they belong to the next civil year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace zrows
