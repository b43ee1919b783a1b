/*
 * Checks the text helpers in zfw. Format renders printf-style directives and is held to what the C
 * library prints in the "C" locale. Fixed and Percent render the figures of reports and charts.
 * ScanDouble, ScanInt and ScanUnsigned read the number a string starts with, and return an empty
 * optional when no number starts it. CString's Format and Replace are checked on top of Format.
 * Because the Russian run repeats the same tables, the "." in their expectations also shows that
 * Format ignores the process locale's decimal point.
 */
#include "base/numfmt.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "framework/cstring.h"

namespace {

// The process locale as Qt leaves it: taken from the environment. The Russian run of these
// tests sets ZENTROVA_EXPECT_DECIMAL_COMMA so that a missing locale fails loudly instead of
// silently testing the "C" locale again.
TEST(ProcessLocale, IsTheOneTheEnvironmentAsksFor) {
  // Without the variable the locale is not checked and the test is skipped, so ordinary runs pass
  // under any locale.
  const char* expectComma = std::getenv("ZENTROVA_EXPECT_DECIMAL_COMMA");
  if (expectComma == nullptr) GTEST_SKIP() << "run without a locale expectation";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",")
      << "the locale named by LC_ALL is not installed (locale-gen ru_RU.UTF-8)";
}

struct FormatCase {
  const char* fmt;
  double value;
  const char* expected;
};

class FloatFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FloatFormat, MatchesTheCLibraryInTheCLocale) {
  const auto& c = GetParam();
  EXPECT_EQ(zfw::Format(c.fmt, c.value), c.expected) << c.fmt << " of " << c.value;
}

// Width is a minimum, never a cut: "%02.0f" of 99.95 rounds to 100 and prints all three digits,
// while "%02.0f" of 0.54 rounds up to 1 and pads to "01". The exact tie 2.25 at one decimal gives
// "2.2", the even digit. "%5.1f" keeps the sign of negative zero, unlike Fixed below.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatFormat,
    ::testing::Values(FormatCase{"%3.2f", 0.25, "0.25"}, FormatCase{"%3.2f", -1.25, "-1.25"},
                      FormatCase{"%3.2f", 12.0, "12.00"}, FormatCase{"%5.2f", 1.5, " 1.50"},
                      FormatCase{"%5.2f", -3.14159, "-3.14"}, FormatCase{"%5.2f", 1000.0, "1000.00"},
                      FormatCase{"%03.2f", 0.5, "0.50"}, FormatCase{"%02.2f", 9.5, "9.50"},
                      FormatCase{"%02.2f", 59.999, "60.00"}, FormatCase{"%02.0f", 0.54, "01"},
                      FormatCase{"%02.0f", 99.95, "100"}, FormatCase{"%02.0f", 0.0, "00"},
                      FormatCase{"%08.3f", -2.5, "-002.500"}, FormatCase{"%-7.1f|", 2.25, "2.2    |"},
                      FormatCase{"%+.1f", 2.0, "+2.0"}, FormatCase{"%e", 12345.678, "1.234568e+04"},
                      FormatCase{"%g", 0.0001, "0.0001"}, FormatCase{"%g", 1e-5, "1e-05"},
                      FormatCase{"%G", 1e20, "1E+20"}, FormatCase{"%5.1f", -0.0, " -0.0"}));

TEST(Format, FloatFieldsUseSixSignificantDigits) {
  struct Case {
    float value;
    const char* expected;
  };
  // Each float is widened to double first, so 0.1f arrives as 0.100000001..., and six significant
  // digits hide that tail to print "0.1". %g drops trailing zeros, giving "5" for 5.0. It switches
  // to an exponent once the exponent reaches the precision: 1234567 needs seven digits, so it
  // prints 1.23457e+06.
  for (const Case& c : {Case{0.33f, "0.33"}, Case{5.0f, "5"}, Case{0.1f, "0.1"}, Case{0.3f, "0.3"},
                        Case{1.15f, "1.15"}, Case{40.95f, "40.95"}, Case{1234567.0f, "1.23457e+06"}}) {
    EXPECT_EQ(zfw::Format("%.*g", 6, static_cast<double>(c.value)), c.expected);
  }
  EXPECT_EQ(zfw::Format("%.*g", 6, std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(zfw::Format("%f", -std::numeric_limits<double>::infinity()), "-inf");
  // The zero flag does not apply to infinity: the width of 6 is filled with spaces instead.
  EXPECT_EQ(zfw::Format("%06f", std::numeric_limits<double>::infinity()), "   inf");
}

TEST(Format, IntegersAndText) {
  EXPECT_EQ(zfw::Format("%d", -42), "-42");
  EXPECT_EQ(zfw::Format("%u", 4000000000u), "4000000000");
  // -1 passed to %u prints its 32-bit pattern, 2^32 - 1.
  EXPECT_EQ(zfw::Format("%u", -1), "4294967295");
  EXPECT_EQ(zfw::Format("%2d", 6), " 6");
  EXPECT_EQ(zfw::Format("%05d", 123), "00123");
  EXPECT_EQ(zfw::Format("%04d", 210), "0210");
  EXPECT_EQ(zfw::Format("%02d_", 7), "07_");
  EXPECT_EQ(zfw::Format("%-4d|", 7), "7   |");
  EXPECT_EQ(zfw::Format("%+d % d", 5, 5), "+5  5");
  // A precision on an integer sets the least number of digits, so 7 becomes 007.
  EXPECT_EQ(zfw::Format("%.3d", 7), "007");
  EXPECT_EQ(zfw::Format("%02X %x %#x %o", 0xAB, 255, 255, 8), "AB ff 0xff 10");
  // Here the precision cuts the string instead, "xyz" to two characters, and the width of 5 pads
  // "r" on the left.
  EXPECT_EQ(zfw::Format("%s-%.2s-%5s", "ab", "xyz", "r"), "ab-xy-    r");
  EXPECT_EQ(zfw::Format("%c%%", 'A'), "A%");
  EXPECT_EQ(zfw::Format("%lld", 1LL << 40), "1099511627776");
  EXPECT_EQ(zfw::Format("%d %d", 1), "1 ") << "a missing argument prints nothing";
}

TEST(Format, CStringFormatAndReplace) {
  CString row;
  row.Format("%02.2f \t%3.2f\r\n", 9.5, 0.25);
  // Replace returns how many matches it changed; both dots of the formatted row become commas.
  EXPECT_EQ(row.Replace(".", ","), 2);
  EXPECT_EQ(row.str(), "9,50 \t0,25\r\n");
  CString path("D:\\a.txtdir\\b.txt");
  // Matches are found anywhere, also inside a name, so both ".txt" go. Matching is case-sensitive,
  // as the "test.TXT" case shows with 0 replacements.
  EXPECT_EQ(path.Replace(".txt", ""), 2);
  EXPECT_EQ(path.str(), "D:\\adir\\b");
  CString upper("test.TXT");
  EXPECT_EQ(upper.Replace(".txt", ""), 0);
}

// The report's and the chart's figures: what rounds to zero is shown without a sign, since
// "-0.000 Ah" between the cursors would claim a discharge that is not there.
TEST(Figures, FixedDropsTheSignOfWhatRoundsToZeroOnly) {
  // Fixed rounds to the given decimals and drops the minus sign only when every shown digit is
  // zero. -0.00004 at 4 decimals is "0.0000", while -0.00005001 reaches -0.0001 and keeps its
  // sign. Likewise -0.4 at 0 decimals is "0" but -0.6 is "-1".
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1.23456, 4, "1.2346"},  {-1.0, 4, "-1.0000"},    {-0.00004, 4, "0.0000"}, {-0.00005001, 4, "-0.0001"},
      {-0.4, 0, "0"},          {-0.6, 0, "-1"},         {-0.0, 2, "0.00"},       {1800.0, 2, "1800.00"},
      {-12.0005, 3, "-12.001"}, {-1e-300, 3, "0.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(zfw::Fixed(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
  // Percent multiplies a fraction by 100 and shows one decimal with a space before the sign, so
  // 0.8754 gives 87.5. An empty optional prints a dash.
  EXPECT_EQ(zfw::Percent(0.8754), "87.5 %");
  EXPECT_EQ(zfw::Percent(1.0), "100.0 %");
  EXPECT_EQ(zfw::Percent(std::nullopt), "-");
}

struct ScanCase {
  const char* text;
  bool ok;
  double value;
};

TEST(Scan, DoubleReadsTheLongestNumberPrefix) {
  // Reading stops at the first character that cannot continue a number. "0,5" yields 0 because the
  // comma ends it. "1e" yields 1, since an exponent without digits is not taken. "0x-1p3" yields
  // 0, read from the leading zero. Hex floats are read, 0x1p3 being 1 times 2^3. A value out of
  // range still succeeds, as HUGE_VAL or 0.
  const ScanCase cases[] = {
      {"0.33", true, 0.33},   {"0,5", true, 0.0},   {"  7", true, 7.0},   {"-1.5e1x", true, -15.0},
      {"+.5", true, 0.5},     {"4.99", true, 4.99}, {"1e", true, 1.0},    {"0x1p3", true, 8.0},
      {"", false, 0},         {"   ", false, 0},    {"abc", false, 0},    {",5", false, 0},
      {"-", false, 0},        {".", false, 0},      {"1e999", true, HUGE_VAL}, {"1e-999", true, 0.0},
      // One sign at most: a second one ends the scan before any digit.
      {"--5", false, 0},      {"+-5", false, 0},    {"-+5", false, 0},    {"--inf", false, 0},
      {"+-inf", false, 0},    {"- 5", false, 0},    {"+", false, 0},      {"0x-1p3", true, 0.0},
  };
  for (const auto& c : cases) {
    const auto got = zfw::ScanDouble(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_DOUBLE_EQ(*got, c.value) << "'" << c.text << "'";
    }
  }
  // NaN and infinity are read by name in either case, and leading spaces and a parenthesised tail
  // are accepted.
  EXPECT_TRUE(std::isnan(*zfw::ScanDouble("nan")));
  EXPECT_TRUE(std::isnan(*zfw::ScanDouble(" NaN(1)")));
  EXPECT_EQ(*zfw::ScanDouble("-Infinity"), -HUGE_VAL);
}

TEST(Scan, IntegersLikeTheCLibrary) {
  EXPECT_EQ(zfw::ScanInt("200"), 200);
  EXPECT_EQ(zfw::ScanInt(" -15ms"), -15);
  EXPECT_EQ(zfw::ScanInt("+0"), 0);
  EXPECT_FALSE(zfw::ScanInt(""));
  EXPECT_FALSE(zfw::ScanInt("ms"));
  EXPECT_FALSE(zfw::ScanInt("- 1"));
  // 4294967297 is 2^32 + 1; keeping its low 32 bits leaves 1.
  EXPECT_EQ(zfw::ScanInt("4294967297"), 1) << "wraps to int like a long narrowed to int";
  EXPECT_EQ(zfw::ScanUnsigned("300"), 300u);
  // -1 read as unsigned gives its 32-bit pattern, 2^32 - 1.
  EXPECT_EQ(zfw::ScanUnsigned("-1"), 4294967295u);
  EXPECT_EQ(zfw::ScanUnsigned("70000"), 70000u);
  EXPECT_FALSE(zfw::ScanUnsigned("x1"));
  // The sign rule of ScanDouble holds for integers too: one sign, followed directly by a digit.
  for (const char* text : {"--5", "+-5", "-+5", "- 5", "-", "+"}) {
    EXPECT_FALSE(zfw::ScanInt(text)) << "'" << text << "'";
    EXPECT_FALSE(zfw::ScanUnsigned(text)) << "'" << text << "'";
  }
}

}  // namespace
