// zentrova-cli's session in-process against the simulated logger inside the program: what it
// holds on to while a command runs, since users record for days and a service runs for months.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/session.h"
#include "dialog/resource.h"
#include "framework/winapp.h"

namespace {

struct LongCommand {
  const char* name;
  std::vector<std::string> args;  // the file, where there is one, is added in the test's folder
};

void PrintTo(const LongCommand& c, std::ostream* os) { *os << c.name; }

class CliSession : public ::testing::TestWithParam<LongCommand> {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zentrova_session_" + std::string(GetParam().name) + "_" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  zcli::Options Parse() {
    std::vector<std::string> args = GetParam().args;
    if (args.front() == "record") args.insert(args.begin() + 1, (folder_ / "run").string());
    zcli::Options o;
    std::string error;
    EXPECT_TRUE(zcli::ParseOptions(args, o, error)) << error;
    return o;
  }

  CWinApp app_{"zentrova-cli"};
  std::filesystem::path folder_;
};

// The window shows a dozen texts a poll; a view that kept each, or readings kept for no one,
// would grow for as long as the command runs.
TEST_P(CliSession, KeepsNoHistoryOfTheTextsShownNorReadingsItDoesNotPrint) {
  const zcli::Options o = Parse();
  std::ostringstream out, err;
  zcli::Session session(o, out, err);
  ASSERT_EQ(session.Run(), 0) << err.str();
  for (const int id : {IDC_STATUS, IDC_VOLTAGE, IDC_CURRENT, IDC_DATETIME}) {
    EXPECT_TRUE(session.View().TextHistory(id).empty()) << "control " << id;
  }
  ASSERT_TRUE(session.View().Shown(IDC_VOLTAGE)) << "what is shown now is still there";
  EXPECT_FALSE(session.View().Shown(IDC_VOLTAGE)->text.empty());
  // A recording prints no readings, so it has none to keep for printing either.
  if (o.command == zcli::Command::kRecord) {
    EXPECT_EQ(session.ReadingsWaiting(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(LiveAndRecord, CliSession,
                         ::testing::Values(LongCommand{"live", {"live", "--simulate", "--count", "4"}},
                                           LongCommand{"record", {"record", "--simulate", "--count", "20", "--poll", "1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
