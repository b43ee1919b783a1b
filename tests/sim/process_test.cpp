// The zentrova-sim executable as a process: its first line, its link, its exit, its option
// errors, and a Modbus master that nobody here wrote (mbpoll) reading its registers.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pty_client.h"
#include "sim/frames.h"
#include "support/child_process.h"
#include "support/manual_page.h"
#include "test_util.h"

namespace zv::sim {
namespace {

// Path of the simulator executable, supplied by the build as ZENTROVA_SIM_EXE.
const char* const kSimExe = ZENTROVA_SIM_EXE;

using ztest::ChildProcess;

// Runs a program to its end: its exit status, 127 when it cannot start.
ztest::Ran RunToEnd(const std::vector<std::string>& args) { return ztest::Run(args, 20000); }

// The lines of a register listing: "[i]: \t0x...." as mbpoll prints them.
std::vector<std::string> RegisterLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Only lines that begin with '[' are kept, so the mbpoll output and the --print-registers
    // output reduce to lines that can be compared.
    if (!line.empty() && line[0] == '[') lines.push_back(line);
  }
  return lines;
}

class SimProcess : public ::testing::Test {
 protected:
  // Starts the simulator and returns its port (its first line of output). The simulator is
  // killed, if still running, when the test ends.
  std::string StartSim(std::vector<std::string> args) {
    // The executable goes first, as the program name, ahead of the options.
    args.insert(args.begin(), kSimExe);
    sim_ = std::make_unique<ChildProcess>(args);
    // An empty port makes each caller's check on the port prefix fail, instead of waiting on a
    // process that never started.
    if (!sim_->Started()) return "";
    return sim_->FirstLine(10000);
  }
  // Waits for the simulator to end and returns its exit status.
  int WaitSim() { return sim_->Wait(20000); }

  std::unique_ptr<ChildProcess> sim_;
};

TEST_F(SimProcess, PrintsItsPortAnswersAndExitsCleanlyOnSigterm) {
  // The directory name carries the process id, so concurrent test runs do not share a link path.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("zentrova-sim-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string link = (dir / "port").string();
  const std::string port = StartSim({"--link", link, "--latency-ms", "1"});
  // rfind at position 0 is a prefix test: the first line must be a pseudo-terminal path.
  ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << "first line: '" << port << "'";
  // The --link symlink must point at exactly the port that was printed.
  ASSERT_EQ(std::filesystem::read_symlink(link).string(), port);

  testing::PtyClient client;
  std::string error;
  ASSERT_TRUE(client.Open(link, &error)) << error;
  // A measurement request must get a full 39-byte reply whose CRC checks out.
  const std::vector<uint8_t> reply = Exchange(client, MeasurementRequest(), 39);
  ASSERT_EQ(reply.size(), 39u);
  EXPECT_TRUE(testing::ReplyCrcValid(reply));
  const std::vector<uint8_t> page = Exchange(client, PageRequest(0), 4096);  // paced by default
  EXPECT_EQ(page.size(), 4096u);
  client.Close();

  // SIGTERM must lead to exit status 0 and the removal of the link. symlink_status is used because
  // exists() follows the link and would report a dangling link as absent.
  ASSERT_TRUE(sim_->Signal(SIGTERM));
  EXPECT_EQ(WaitSim(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(dir);
}

TEST_F(SimProcess, Sigusr1UnplugsAndSigusr2PlugsBackAsTheLoggerItWasToldToBe) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("zentrova-sim-plug-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string link = (dir / "port").string();
  const std::string port = StartSim({"--link", link, "--no-pacing", "--replug-serial", "4242:210"});
  ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
  // Opens the link afresh and reads the config. It returns (-1, -1) when the link cannot be opened
  // and (-2, -2) on a short reply; otherwise it returns register 1 and then register 0, which the
  // checks treat as serial and version.
  const auto identity = [&] {
    testing::PtyClient client;
    if (!client.Open(link)) return std::pair<int, int>{-1, -1};
    const std::vector<uint8_t> reply = Exchange(client, ConfigReadRequest(), 25);
    if (reply.size() != 25u) return std::pair<int, int>{-2, -2};
    return std::pair<int, int>{testing::Reg(reply, 1), testing::Reg(reply, 0)};
  };
  // Before any signal, the default logger answers with serial 123 and version 110.
  EXPECT_EQ(identity(), (std::pair<int, int>{123, 110}));
  // A client kept open across the unplug, to check that the unplug hangs up a connection that is
  // already open.
  testing::PtyClient held;
  ASSERT_TRUE(held.Open(link));

  ASSERT_TRUE(sim_->Signal(SIGUSR1));
  ASSERT_TRUE(sim_->WaitForError("unplugged on request: " + link + " is gone", 5000)) << sim_->Err();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  EXPECT_FALSE(held.Write(ConfigReadRequest()));  // hung up
  held.Close();
  // After the unplug, no new client can open the link.
  EXPECT_EQ(identity().first, -1);

  ASSERT_TRUE(sim_->Signal(SIGUSR2));
  // SIGUSR2 puts a new pty behind the same link, which now answers as set by --replug-serial
  // 4242:210.
  ASSERT_TRUE(sim_->WaitForError("plugged back on request: " + link + " -> /dev/pts/", 5000)) << sim_->Err();
  EXPECT_NE(sim_->Err().find("serial 4242, version 210"), std::string::npos) << sim_->Err();
  EXPECT_EQ(identity(), (std::pair<int, int>{4242, 210}));

  ASSERT_TRUE(sim_->Signal(SIGTERM));
  EXPECT_EQ(WaitSim(), 0);
  // Standard error must hold exactly two lines, the unplug message and the replug message.
  EXPECT_EQ(std::count(sim_->Err().begin(), sim_->Err().end(), '\n'), 2) << sim_->Err();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(dir);
}

TEST_F(SimProcess, SigintAlsoEndsIt) {
  const std::string port = StartSim({"--no-pacing"});
  ASSERT_FALSE(port.empty());
  ASSERT_TRUE(sim_->Signal(SIGINT));
  EXPECT_EQ(WaitSim(), 0);
}

TEST_F(SimProcess, WritesTheHexLogToAFile) {
  // A file name unique to this process, removed at the end of the test.
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("zentrova-sim-log-" + std::to_string(::getpid()) + ".txt"))
                              .string();
  const std::string port = StartSim({"--no-pacing", "--log", log});
  ASSERT_FALSE(port.empty());
  testing::PtyClient client;
  ASSERT_TRUE(client.Open(port));
  ASSERT_EQ(Exchange(client, ConfigReadRequest(), 25).size(), 25u);
  client.Close();
  // The log is read only after the process has ended with status 0.
  ASSERT_TRUE(sim_->Signal(SIGTERM));
  ASSERT_EQ(WaitSim(), 0);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The request appears on an rx line as it was received, and the start of the reply on a tx line
  // as it was sent, both in spaced upper-case hex.
  EXPECT_NE(text.find("rx 01 64 00 00 00 0A F0 05"), std::string::npos) << text;
  EXPECT_NE(text.find("tx 01 64 14 00 6E"), std::string::npos) << text;
  std::filesystem::remove(log);
}

struct BadRun {
  std::vector<std::string> args;
  const char* mentions;
};

class BadOptions : public ::testing::TestWithParam<BadRun> {};

// A rejected option must give exit status 2, nothing on standard output, and the reason on
// standard error.
TEST_P(BadOptions, ExitWithCodeTwoAndSayWhy) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin(), kSimExe);
  const ztest::Ran f = RunToEnd(args);
  EXPECT_EQ(f.status, 2);
  EXPECT_TRUE(f.out.empty()) << f.out;
  EXPECT_NE(f.err.find(GetParam().mentions), std::string::npos) << f.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadOptions,
                         ::testing::Values(BadRun{{"--frobnicate"}, "unknown option '--frobnicate'"},
                                           BadRun{{"--version", "ten"}, "--version"},
                                           BadRun{{"--split-reply", "3"}, "N:MS"},
                                           BadRun{{"--records", "600000"}, "at most 524288"},
                                           BadRun{{"--replug-serial", "x"}, "S or S:VERSION"},
                                           BadRun{{"--profile", "lunar"}, "capacity or solar"}),
                         [](const auto& info) {
                           // Unlike the parser cases, no index prefix is added, so the argument
                           // lists here must stay distinct.
                           std::string joined;
                           for (const auto& a : info.param.args) joined += a + " ";
                           return testing::SafeName(joined);
                         });

TEST(SimExecutable, HelpListsTheOptionsAndExitsZero) {
  const ztest::Ran f = RunToEnd({kSimExe, "--help"});
  EXPECT_EQ(f.status, 0);
  EXPECT_NE(f.out.find("--vanish-after-pages"), std::string::npos);
}

// --version is the simulated device's; the program's own is --program-version.
TEST(SimExecutable, ProgramVersionIsTheProjects) {
  const ztest::Ran f = RunToEnd({kSimExe, "--program-version"});
  EXPECT_EQ(f.status, 0) << f.err;
  // The output must be exactly the program name, the build's ZENTROVA_VERSION and a newline.
  EXPECT_EQ(f.out, std::string("zentrova-sim ") + ZENTROVA_VERSION + "\n");
}

TEST(SimExecutable, ManualPageNamesEveryOptionOfTheHelp) {
  const ztest::Ran f = RunToEnd({kSimExe, "--help"});
  ASSERT_EQ(f.status, 0) << f.err;
  // Every option that the help lists must appear in the manual page; the returned vector names any
  // that do not.
  EXPECT_EQ(ztest::OptionsMissingFromPage(f.out, ZENTROVA_MANUAL_PAGE), std::vector<std::string>{});
}

TEST(SimExecutable, PrintRegistersListsSeventeen) {
  const ztest::Ran f = RunToEnd({kSimExe, "--freeze", "12.34:24:1", "--print-registers"});
  EXPECT_EQ(f.status, 0) << f.err;
  const std::vector<std::string> lines = RegisterLines(f.out);
  ASSERT_EQ(lines.size(), 17u) << f.out;
  // 0x04D2 is 1234 counts, which is 12.34 * 5000 / 50, and 0x1388 below is 5000 counts.
  EXPECT_EQ(lines[2], "[2]: \t0x04D2");  // 12.34 A at 50 A per 5000 counts
  EXPECT_EQ(lines[6], "[6]: \t0x1388");  // 24 V at 24 V nominal
}

TEST(SimExecutable, CapacityProfileIsBackAtRestWhenReached) {
  // The memory holds one whole capacity test; the logger is reached as the next one begins,
  // resting full: no current, the open-circuit voltage of a full battery (27.96 V of 24).
  const ztest::Ran f = RunToEnd({kSimExe, "--profile", "capacity", "--print-registers"});
  EXPECT_EQ(f.status, 0) << f.err;
  const std::vector<std::string> lines = RegisterLines(f.out);
  ASSERT_EQ(lines.size(), 17u) << f.out;
  EXPECT_EQ(lines[0], "[0]: \t0x0000");
  // 0x16C1 is 5825 counts, which is 27.96 / 24 * 5000 on the same scale as the 24 V reading above.
  EXPECT_EQ(lines[6], "[6]: \t0x16C1");
}

// mbpoll is a libmodbus master: it checks the frame, the address, the byte count and the
// CRC of the reply by its own rules.
TEST_F(SimProcess, MbpollReadsTheRegistersTheSimulatorMeant) {
  // If mbpoll is not installed, the test fails with a message instead of being skipped.
  const ztest::Ran probe = RunToEnd({"mbpoll", "-V"});
  ASSERT_EQ(probe.status, 0) << "mbpoll is needed for this test (Debian package mbpoll): " << probe.err;

  // The same model options feed both the printed listing and the served simulator, so the listing
  // is what mbpoll must read. Frozen readings and a stopped clock keep the registers unchanged
  // from poll to poll.
  const std::vector<std::string> model = {"--version", "210", "--shunt-a", "500", "--nominal-voltage", "48",
                                          "--freeze", "-37.5:51.2:-12.25", "--device-time", "2024-03-15T10:20:30",
                                          "--stop-clock"};
  std::vector<std::string> print = model;
  print.insert(print.begin(), kSimExe);
  print.push_back("--print-registers");
  const ztest::Ran expected = RunToEnd(print);
  ASSERT_EQ(expected.status, 0) << expected.err;
  const std::vector<std::string> meant = RegisterLines(expected.out);
  ASSERT_EQ(meant.size(), 17u) << expected.out;

  const std::string port = StartSim(model);
  ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
  // Three separate mbpoll runs, each reading registers 0 to 16 once over its own connection, must
  // each match the listing.
  for (int round = 0; round < 3; ++round) {
    const ztest::Ran polled = RunToEnd({"mbpoll", "-m", "rtu", "-a", "1", "-b", "921600", "-P", "none", "-t",
                                      "3:hex", "-r", "0", "-c", "17", "-0", "-1", "-o", "2", port});
    ASSERT_EQ(polled.status, 0) << polled.out << polled.err;
    EXPECT_EQ(RegisterLines(polled.out), meant) << polled.out;
  }
}

}  // namespace
}  // namespace zv::sim
