// The time stamp of a row, "03_12_2015 14:07:5,50": day, month, year, hour, minute and the
// seconds, written from the logger's clock bytes whether they make a date or not.
#pragma once

#include <string>
#include <string_view>

namespace zrows {

// The fields of a stamp, whatever the logger's clock held.
struct Stamp {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, seconds = 0, hundredths = 0;
};

// day_month_year hour:minute:seconds with mark before the seconds' two decimals: day, month,
// hour and minute with two digits, the year with four, the seconds with no leading zero.
void AppendStamp(std::string& out, int day, int month, int year, int hour, int minute, float seconds, char mark);

// A stamp as the logger's clock can give it, with a comma or a point before the hundredths:
// each byte field as "%02d" prints a byte (two digits, or three from 100 to 255), a year of four
// digits from 2000 to 2255, and seconds that are the milliseconds of a minute, a 16-bit count
// (up to 65,54). False for any other text, including a field a clock byte cannot hold.
bool ReadStamp(std::string_view text, Stamp& stamp);
// Whether the logger's clock can give these fields: each of them a byte, a year from 2000 to
// 2255 and seconds up to 65,54. Every stamp ReadStamp takes is one.
bool ClockCanGive(const Stamp& stamp);

// Whether a stamp names a moment of the calendar. Seconds from 60,00 to 60,99 do, in the next
// minute: the logger writes 59.996 s and later as 60,00, and a minute with a leap second runs
// its milliseconds up to 60999. Anything later in the minute does not, nor does an unset clock
// (day 0) or a day the month does not have.
bool IsDate(const Stamp& stamp);

// A date's stamp as seconds since 2000-01-01 00:00:00 of the logger's own local time.
double StampSeconds(const Stamp& stamp);

// Seconds as "2015-12-03T14:07:05.50" (to the hundredth, the files' own resolution); empty for
// NaN.
std::string IsoTime(double seconds);

}  // namespace zrows
