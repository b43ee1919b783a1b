/*
 * Checks that ParseCommandLine turns argument lists into the simulator's CommandLine: the
 * defaults, the field each option fills, the hot-plug, silence and profile options, and the
 * wording of rejections. Good cases go through the Parse helper, which fails the test when parsing
 * fails. Rejected cases call ParseCommandLine directly and look for a given phrase in the error
 * text. The last test checks that UsageText mentions each option, both signals and both profile
 * names.
 */
#include "sim/command_line.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

#include "test_util.h"

namespace zv::sim {
namespace {

// Uses EXPECT rather than ASSERT, so a failed parse records its error text and still returns the
// partly filled CommandLine, letting the caller's own checks run.
CommandLine Parse(const std::vector<std::string>& args) {
  CommandLine cl;
  std::string error;
  EXPECT_TRUE(ParseCommandLine(args, cl, error)) << error;
  return cl;
}

// With no arguments, pacing is on at 921600 baud, the device reports version 110, nothing is
// frozen, no link is made and none of the four hot-plug optionals is set.
TEST(CommandLineTest, DefaultsPaceAtTheWireRate) {
  const CommandLine cl = Parse({});
  EXPECT_TRUE(cl.server.pacing);
  EXPECT_EQ(cl.server.baudRate, 921600u);
  EXPECT_EQ(cl.server.device.config.version, 110);
  EXPECT_FALSE(cl.server.device.frozen);
  EXPECT_FALSE(cl.printRegisters);
  EXPECT_TRUE(cl.server.linkPath.empty());
  EXPECT_FALSE(cl.server.hotPlug.unplugAfterPages);
  EXPECT_FALSE(cl.server.hotPlug.unplugAfterMs);
  EXPECT_FALSE(cl.server.hotPlug.replugAfterMs);
  EXPECT_FALSE(cl.server.hotPlug.replugSerial);
}

// One argument list that uses every field-setting option, in both the "--opt value" and the
// "--opt=value" forms. Repeated --drop-reply and --short-page options add to their lists in order
// instead of replacing each other.
TEST(CommandLineTest, EveryOptionLandsInItsField) {
  const CommandLine cl = Parse({"--version", "210", "--serial", "4321", "--nominal-voltage", "48", "--shunt-mv", "75",
                                "--shunt-a=600", "--config-word", "0x11F4", "--records", "70000", "--erase-ms", "150",
                                "--latency-ms", "7", "--no-pacing", "--clock-register-5-only", "--drop-reply", "3",
                                "--drop-reply", "9", "--split-reply", "2:40", "--short-page", "5", "--short-page",
                                "6:100", "--corrupt-crc", "4", "--silent", "--vanish-after-pages", "12:mute", "--log",
                                "-", "--seed", "18446744073709551615", "--freeze", "-12.5:25.25:3.75", "--device-time",
                                "2024-03-15T10:20:30", "--stop-clock", "--link", "/tmp/zentrova-port",
                                "--print-registers"});
  const DeviceOptions& d = cl.server.device;
  EXPECT_EQ(d.config.version, 210);
  EXPECT_EQ(d.config.serial, 4321);
  EXPECT_EQ(d.config.nominalVoltage, 48);
  EXPECT_EQ(d.config.shuntMillivolts, 75);
  EXPECT_EQ(d.config.shuntAmps, 600);
  EXPECT_EQ(d.config.configWord, 0x11F4);
  EXPECT_EQ(d.records, 70000u);
  EXPECT_EQ(d.eraseMs, 150u);
  EXPECT_EQ(cl.server.latencyMs, 7u);
  EXPECT_FALSE(cl.server.pacing);
  EXPECT_TRUE(d.clockRegister5Only);
  EXPECT_EQ(d.faults.dropReplies, (std::vector<uint32_t>{3, 9}));
  ASSERT_EQ(d.faults.splitReplies.size(), 1u);
  EXPECT_EQ(d.faults.splitReplies[0].reply, 2u);
  EXPECT_EQ(d.faults.splitReplies[0].pauseMs, 40u);
  ASSERT_EQ(d.faults.shortPages.size(), 2u);
  EXPECT_EQ(d.faults.shortPages[0].page, 5u);
  // A short page given without ":BYTES" gets 2048 bytes, while "6:100" sets the count itself.
  EXPECT_EQ(d.faults.shortPages[0].bytes, 2048u);
  EXPECT_EQ(d.faults.shortPages[1].bytes, 100u);
  EXPECT_EQ(d.faults.corruptCrcReplies, (std::vector<uint32_t>{4}));
  EXPECT_TRUE(d.faults.silent);
  ASSERT_TRUE(d.faults.vanishAfterPages);
  EXPECT_EQ(*d.faults.vanishAfterPages, 12u);
  EXPECT_EQ(d.faults.vanishMode, VanishMode::kMute);
  EXPECT_EQ(cl.logPath, "-");
  // The seed accepts the whole unsigned 64-bit range, up to 2^64 - 1.
  EXPECT_EQ(d.seed, 18446744073709551615ull);
  ASSERT_TRUE(d.frozen);
  EXPECT_DOUBLE_EQ(d.frozen->amps, -12.5);
  EXPECT_DOUBLE_EQ(d.frozen->volts, 25.25);
  EXPECT_DOUBLE_EQ(d.frozen->chargeAh, 3.75);
  ASSERT_TRUE(d.startTime);
  EXPECT_EQ(d.startTime->year, 2024);
  EXPECT_EQ(d.startTime->second, 30);
  EXPECT_TRUE(d.clockStopped);
  EXPECT_EQ(cl.server.linkPath, "/tmp/zentrova-port");
  EXPECT_TRUE(cl.printRegisters);
}

// With no ":mode" suffix, or with ":close", the mode is kClose; only ":mute", checked above, gives
// kMute.
TEST(CommandLineTest, VanishClosesThePortUnlessToldToMute) {
  EXPECT_EQ(Parse({"--vanish-after-pages", "3"}).server.device.faults.vanishMode, VanishMode::kClose);
  EXPECT_EQ(Parse({"--vanish-after-pages", "3:close"}).server.device.faults.vanishMode, VanishMode::kClose);
}

// A decimal-comma locale must not change how "24.75" is read. If neither locale is installed, the
// C locale stays and the test passes without testing anything.
TEST(CommandLineTest, NumbersIgnoreTheProcessLocale) {
  // A locale with a decimal comma, where one is installed; the C locale otherwise.
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!set) set = std::setlocale(LC_ALL, "ru_RU.UTF-8");
  const CommandLine cl = Parse({"--freeze", "1.5:24.75:-0.25"});
  // The locale is put back before any ASSERT can return early, so later tests in the process never
  // run under it.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(cl.server.device.frozen);
  EXPECT_DOUBLE_EQ(cl.server.device.frozen->volts, 24.75);
  EXPECT_DOUBLE_EQ(cl.server.device.frozen->chargeAh, -0.25);
}

// The hot-plug fields expected for one argument list; an empty optional means the option must stay
// unset.
struct HotPlugCase {
  std::vector<std::string> args;
  std::optional<uint32_t> afterPages, afterMs, replugMs;
  std::optional<uint16_t> serial, version;
};

// Seconds become milliseconds, 2.5 giving 2500 and 7 giving 7000. A count or delay of 0 is kept as
// a set value, not as unset. The replug serial accepts hex, so 0x10 gives 16, with an optional
// ":VERSION" after it.
TEST(CommandLineTest, HotPlugOptionsLandInTheirFields) {
  const HotPlugCase cases[] = {
      {{"--unplug-after-pages", "12"}, 12, {}, {}, {}, {}},
      {{"--unplug-after-pages=0", "--replug-after-ms", "3000"}, 0, {}, 3000, {}, {}},
      {{"--unplug-after-seconds", "2.5"}, {}, 2500, {}, {}, {}},
      {{"--unplug-after-seconds", "7"}, {}, 7000, {}, {}, {}},
      {{"--replug-serial", "124"}, {}, {}, {}, 124, {}},
      {{"--replug-serial", "0x10:210", "--replug-after-ms", "0"}, {}, {}, 0, 16, 210},
  };
  for (const HotPlugCase& c : cases) {
    const HotPlugOptions h = Parse(c.args).server.hotPlug;
    // Failures are labelled with the first and last argument, which is enough to tell the cases
    // apart.
    const std::string what = c.args.front() + " " + c.args.back();
    EXPECT_EQ(h.unplugAfterPages, c.afterPages) << what;
    EXPECT_EQ(h.unplugAfterMs, c.afterMs) << what;
    EXPECT_EQ(h.replugAfterMs, c.replugMs) << what;
    EXPECT_EQ(h.replugSerial, c.serial) << what;
    EXPECT_EQ(h.replugVersion, c.version) << what;
  }
}

// Same scheme as the hot-plug cases: 1.5 seconds becomes 1500 ms, and the "=0" forms yield a set
// 0.
TEST(CommandLineTest, SilenceOptionsLandInTheirFields) {
  const struct {
    std::vector<std::string> args;
    std::optional<uint32_t> afterPages, afterMs, answerMs;
  } cases[] = {
      {{"--silent-after-pages", "5"}, 5, {}, {}},
      {{"--silent-after-seconds", "1.5", "--answer-again-after-ms", "3000"}, {}, 1500, 3000},
      {{"--silent-after-pages=0", "--answer-again-after-ms=0"}, 0, {}, 0},
  };
  for (const auto& c : cases) {
    const SilenceOptions q = Parse(c.args).server.silence;
    const std::string what = c.args.front() + " " + c.args.back();
    EXPECT_EQ(q.afterPages, c.afterPages) << what;
    EXPECT_EQ(q.afterMs, c.afterMs) << what;
    EXPECT_EQ(q.answerAgainAfterMs, c.answerMs) << what;
  }
}

TEST(CommandLineTest, ProfileLogsOnceASecondAndFillsTheMemoryWithOneRun) {
  // The record count of one capacity run; the cases below are written relative to it.
  const std::size_t capacityRun = ProfileRecords(ProfileKind::kCapacity, 24, 1000);
  // A profile sets the config word to 100 unless --config-word is given, and the records to one
  // run unless --records is given. With config word 50, the expected count is exactly twice
  // capacityRun, because capacityRun * 1000 is a multiple of 500 and the added 499 never carries.
  // The solar run is 86400 records. With config word 1 it is cut to 524288, the memory limit.
  const struct {
    std::vector<std::string> args;
    ProfileKind kind;
    uint16_t configWord;
    std::size_t records;
  } cases[] = {
      {{"--profile", "capacity"}, ProfileKind::kCapacity, 100, capacityRun},
      {{"--profile=solar"}, ProfileKind::kSolar, 100, 86400},
      {{"--profile", "capacity", "--config-word", "50"}, ProfileKind::kCapacity, 50, (capacityRun * 1000 + 499) / 500},
      {{"--config-word", "0x1064", "--profile", "solar"}, ProfileKind::kSolar, 0x1064, 86400},
      {{"--profile", "capacity", "--records", "1200"}, ProfileKind::kCapacity, 100, 1200},
      // A run longer than the memory: the memory holds what fits.
      {{"--profile", "solar", "--config-word", "1"}, ProfileKind::kSolar, 1, 524288},
  };
  for (const auto& c : cases) {
    const DeviceOptions d = Parse(c.args).server.device;
    EXPECT_EQ(d.profile, c.kind) << c.args.back();
    EXPECT_EQ(d.config.configWord, c.configWord) << c.args.back();
    EXPECT_EQ(d.records, c.records) << c.args.back();
  }
  // One capacity run lies strictly between 10800 and 21600 records, that is, 3 to 6 hours of
  // one-second records.
  EXPECT_GT(capacityRun, 3u * 3600);
  EXPECT_LT(capacityRun, 6u * 3600);
  // Without a profile, the config word is 33 and the memory holds 3000 records.
  const DeviceOptions none = Parse({}).server.device;
  EXPECT_EQ(none.profile, ProfileKind::kNone);
  EXPECT_EQ(none.config.configWord, 33);
  EXPECT_EQ(none.records, 3000u);
}

// One rejected argument list, together with a phrase that its error message must contain.
struct BadArgs {
  std::vector<std::string> args;
  const char* mentions;  // the error names this
};

class BadCommandLines : public ::testing::TestWithParam<BadArgs> {};

TEST_P(BadCommandLines, AreRejectedWithAMessage) {
  CommandLine cl;
  std::string error;
  EXPECT_FALSE(ParseCommandLine(GetParam().args, cl, error));
  EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
}

// The cases cover unknown options, missing values, non-numbers, negative and out-of-range numbers,
// malformed pairs, a decimal comma or NaN in --freeze, impossible dates, a value given to a flag,
// an empty link, and record counts over the limit. The limit is 524288 records, or 1048576 with
// --version 210, and it also holds with a profile.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLines,
    ::testing::Values(BadArgs{{"--bogus"}, "--bogus"}, BadArgs{{"--version"}, "needs a value"},
                      BadArgs{{"--version", "abc"}, "--version"}, BadArgs{{"--version", "65536"}, "--version"},
                      BadArgs{{"--version", "-1"}, "--version"}, BadArgs{{"--serial", "12x"}, "--serial"},
                      BadArgs{{"--nominal-voltage", "0"}, "--nominal-voltage"},
                      BadArgs{{"--nominal-voltage", "24.5"}, "--nominal-voltage"},
                      BadArgs{{"--split-reply", "3"}, "--split-reply"},
                      BadArgs{{"--split-reply", "0:10"}, "--split-reply"},
                      BadArgs{{"--short-page", "2:4096"}, "--short-page"},
                      BadArgs{{"--short-page", "2:0"}, "--short-page"}, BadArgs{{"--drop-reply", "0"}, "--drop-reply"},
                      BadArgs{{"--vanish-after-pages", "2:explode"}, "--vanish-after-pages"},
                      BadArgs{{"--freeze", "1,5:24:0"}, "--freeze"}, BadArgs{{"--freeze", "1:24"}, "--freeze"},
                      BadArgs{{"--freeze", "nan:24:0"}, "--freeze"},
                      BadArgs{{"--device-time", "2024-13-01T00:00:00"}, "--device-time"},
                      BadArgs{{"--device-time", "yesterday"}, "--device-time"},
                      BadArgs{{"--records", "524289"}, "--records"},
                      BadArgs{{"--version", "210", "--records", "1048577"}, "--records"},
                      BadArgs{{"--no-pacing=yes"}, "takes no value"}, BadArgs{{"--link", ""}, "--link"},
                      BadArgs{{"--unplug-after-pages", "-1"}, "--unplug-after-pages"},
                      BadArgs{{"--unplug-after-seconds", "2,5"}, "--unplug-after-seconds"},
                      BadArgs{{"--unplug-after-seconds", "-1"}, "--unplug-after-seconds"},
                      BadArgs{{"--replug-after-ms", "1.5"}, "--replug-after-ms"},
                      BadArgs{{"--replug-serial", "65536"}, "--replug-serial"},
                      BadArgs{{"--replug-serial", "12:"}, "--replug-serial"},
                      BadArgs{{"--replug-serial", "12:110:3"}, "--replug-serial"},
                      BadArgs{{"--silent-after-pages", "x"}, "--silent-after-pages"},
                      BadArgs{{"--silent-after-seconds", "-2"}, "--silent-after-seconds"},
                      BadArgs{{"--answer-again-after-ms", "1.5"}, "--answer-again-after-ms"},
                      BadArgs{{"--profile", "lunar"}, "capacity or solar"},
                      BadArgs{{"--profile", "capacity", "--records", "524289"}, "--records"}),
    [](const auto& info) {
      // The index prefix keeps the test names unique even if two argument lists reduce to the same
      // safe name.
      std::string joined;
      for (const auto& a : info.param.args) joined += a + " ";
      return std::to_string(info.index) + "_" + testing::SafeName(joined);
    });

// Pairs with the rejected "--version 210 --records 1048577": version 210 raises the limit from
// 524288 to exactly 1048576.
TEST(CommandLineTest, Version210HoldsTwiceTheRecords) {
  EXPECT_EQ(Parse({"--version", "210", "--records", "1048576"}).server.device.records, 1048576u);
}

// Besides every option, the usage text must name SIGUSR1, SIGUSR2 and the profile names capacity
// and solar.
TEST(CommandLineTest, UsageNamesEveryOption) {
  const std::string usage = UsageText();
  for (const char* opt : {"--version", "--serial", "--nominal-voltage", "--shunt-mv", "--shunt-a", "--config-word",
                          "--records", "--erase-ms", "--latency-ms", "--no-pacing", "--clock-register-5-only",
                          "--drop-reply", "--split-reply", "--short-page", "--corrupt-crc", "--silent",
                          "--vanish-after-pages", "--log", "--seed", "--freeze", "--device-time", "--stop-clock",
                          "--link", "--print-registers", "--help", "--unplug-after-pages",
                          "--unplug-after-seconds", "--replug-after-ms", "--replug-serial", "SIGUSR1", "SIGUSR2",
                          "--silent-after-pages", "--silent-after-seconds", "--answer-again-after-ms",
                          "--profile", "capacity", "solar"}) {
    EXPECT_NE(usage.find(opt), std::string::npos) << opt;
  }
}

}  // namespace
}  // namespace zv::sim
