// What is a date in a row file: `convert` and `report` read the same rows, so a stamp is a
// moment, a stamp of no date, or no stamp at all to both of them alike.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "analysis/series.h"
#include "cli/convert.h"

namespace {

enum class Verdict { kDate, kNotADate, kNoStamp };

struct Judgement {
  Verdict verdict = Verdict::kNoStamp;
  std::string iso;    // of a date
  std::string error;  // of no stamp
};

std::string DumpWith(const std::string& stamp) {
  return "Zentrova-24 N00017\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\n" + stamp + " \t1,00 \t2,00 \t 3,00\r\n";
}

Judgement ByConvert(const std::string& stamp) {
  std::istringstream in(DumpWith(stamp));
  std::ostringstream out;
  const zcli::ConvertResult result = zcli::ConvertToCsv(in, out);
  if (!result.ok) return {Verdict::kNoStamp, "", result.error};
  const std::string csv = out.str();
  const std::size_t rowStart = csv.find('\n') + 1;
  const std::string time = csv.substr(rowStart, csv.find(',', rowStart) - rowStart);
  if (result.undatedRows > 0) return {Verdict::kNotADate, "", ""};
  return {Verdict::kDate, time, ""};
}

Judgement ByReport(const std::string& stamp) {
  std::istringstream in(DumpWith(stamp));
  zan::Series series;
  std::string error;
  if (!zan::ReadSeries(in, series, error)) return {Verdict::kNoStamp, "", error};
  if (series.samples.size() != 1) return {Verdict::kNoStamp, "", "no row read"};
  if (!zan::IsDated(series.samples[0].t)) return {Verdict::kNotADate, "", ""};
  return {Verdict::kDate, zan::IsoTime(series.samples[0].t), ""};
}

TEST(Stamps, ConvertAndReportJudgeEveryStampAlike) {
  const struct {
    const char* stamp;
    Verdict verdict;
    const char* iso = "";
  } cases[] = {
      {"03_12_2015 14:07:5,50", Verdict::kDate, "2015-12-03T14:07:05.50"},
      {"03_12_2015 14:07:5.50", Verdict::kDate, "2015-12-03T14:07:05.50"},  // an older version's point
      {"03_12_2015 14:07:59,99", Verdict::kDate, "2015-12-03T14:07:59.99"},
      // 59.996 s and later is written 60,00: the next minute, up to the next year.
      {"01_01_2020 10:00:60,00", Verdict::kDate, "2020-01-01T10:01:00.00"},
      {"31_12_2019 23:59:60,00", Verdict::kDate, "2020-01-01T00:00:00.00"},
      // A leap second, up to its last hundredth; past it no clock that runs writes.
      {"01_01_2020 10:00:60,50", Verdict::kDate, "2020-01-01T10:01:00.50"},
      {"01_01_2020 10:00:60,99", Verdict::kDate, "2020-01-01T10:01:00.99"},
      {"01_01_2020 10:00:61,00", Verdict::kNotADate},
      {"01_01_2020 10:00:65,54", Verdict::kNotADate},
      {"01_01_2020 10:00:65,55", Verdict::kNoStamp},  // more than 16 bits of milliseconds
      {"29_02_2024 12:00:0,00", Verdict::kDate, "2024-02-29T12:00:00.00"},
      {"29_02_2000 12:00:0,00", Verdict::kDate, "2000-02-29T12:00:00.00"},
      {"29_02_2023 12:00:0,00", Verdict::kNotADate},
      {"29_02_2100 12:00:0,00", Verdict::kNotADate},
      {"31_04_2020 12:00:0,00", Verdict::kNotADate},
      {"00_00_2000 00:00:0,00", Verdict::kNotADate},  // a clock never set
      {"32_01_2020 00:00:1,00", Verdict::kNotADate},
      {"01_13_2020 00:00:1,00", Verdict::kNotADate},
      {"01_01_2020 24:00:1,00", Verdict::kNotADate},
      {"01_01_2020 00:60:1,00", Verdict::kNotADate},
      {"255_255_2255 255:255:65,53", Verdict::kNotADate},
      // Each byte of the clock is written with two digits, or three from 100.
      {"1_01_2020 10:00:5,50", Verdict::kNoStamp},
      {"01_1_2020 10:00:5,50", Verdict::kNoStamp},
      {"01_01_2020 1:00:5,50", Verdict::kNoStamp},
      {"01_01_2020 10:0:5,50", Verdict::kNoStamp},
      {"099_01_2020 10:00:5,50", Verdict::kNoStamp},
      {"256_01_2020 10:00:5,50", Verdict::kNoStamp},
      {"01_01_20 10:00:5,50", Verdict::kNoStamp},
      // The year is a byte after 2000.
      {"01_01_1999 10:00:5,50", Verdict::kNoStamp},
      {"01_01_2256 10:00:5,50", Verdict::kNoStamp},
      // The seconds have their two decimals.
      {"01_01_2020 10:00:5", Verdict::kNoStamp},
      {"01_01_2020 10:00:5,5", Verdict::kNoStamp},
      {"01_01_2020 10:00:5,500", Verdict::kNoStamp},
      {"01_01_2020 10:00:,50", Verdict::kNoStamp},
      {"01_01_2020 10:00:5,50x", Verdict::kNoStamp},
      {"01_01_2020 10:00:5,50 0", Verdict::kNoStamp},
      {"01-01-2020 10:00:5,50", Verdict::kNoStamp},
      {"01_01_2020T10:00:5,50", Verdict::kNoStamp},
  };
  for (const auto& c : cases) {
    const Judgement convert = ByConvert(c.stamp);
    const Judgement report = ByReport(c.stamp);
    EXPECT_EQ(convert.verdict, c.verdict) << "convert: " << c.stamp << " " << convert.error;
    EXPECT_EQ(report.verdict, c.verdict) << "report: " << c.stamp << " " << report.error;
    EXPECT_EQ(convert.iso, c.iso) << "convert: " << c.stamp;
    EXPECT_EQ(report.iso, c.iso) << "report: " << c.stamp;
    if (c.verdict == Verdict::kNoStamp) {
      const std::string error = "line 4: '" + std::string(c.stamp) + "' is not a time stamp";
      EXPECT_EQ(convert.error, error);
      EXPECT_EQ(report.error, error);
    }
  }
}

}  // namespace
