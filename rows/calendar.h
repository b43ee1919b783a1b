// The proleptic Gregorian calendar, for everything that turns a date into days and back: the
// files' stamps, the reports' times and the simulated logger's clock. The logger knows no time
// zone, so neither does this: a date is the logger's own local one.
#pragma once

#include <cstdint>

namespace zrows {

bool IsLeapYear(int year);
// 28 to 31; month is 1 to 12.
int DaysInMonth(int year, int month);

// Days from 2000-01-01 to a date (negative before it); month is 1 to 12, and a day past the
// month's end runs on into the next.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

}  // namespace zrows
