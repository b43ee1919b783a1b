// The zentrova program as a process: what it prints before any window opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/manual_page.h"

namespace {

// The path of the built program, taken from a build-time macro.
const std::string kApp = ZENTROVA_APP_EXE;

TEST(AppProgram, VersionIsTheProjects) {
  // Runs the program as a child process and collects its exit status, stdout and stderr.
  const auto ran = ztest::Run({kApp, "--version"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, std::string("zentrova ") + ZENTROVA_VERSION + "\n");
  EXPECT_EQ(ran.err, "");
}

TEST(AppProgram, ManualPageNamesEveryOptionOfTheHelp) {
  const auto help = ztest::Run({kApp, "--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  // Makes sure the help text was actually printed; otherwise an empty help would trivially name no
  // missing options.
  ASSERT_NE(help.out.find("--port"), std::string::npos) << help.out;
  // Expects no option from the help to be missing from the manual page.
  EXPECT_EQ(ztest::OptionsMissingFromPage(help.out, ZENTROVA_MANUAL_PAGE), std::vector<std::string>{});
}

}  // namespace
