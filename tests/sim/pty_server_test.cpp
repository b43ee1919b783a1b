// The simulated logger over a real pseudo-terminal, opened the way the program opens a port.
#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "pty_client.h"
#include "sim/frames.h"
#include "test_util.h"

namespace zv::sim {
namespace {

using testing::PtyClient;
using testing::ReplyCrcValid;

// Every test starts its own SimServer on a fresh pseudo-terminal, so no state carries from one
// test to the next; subclasses add a link folder and a log.
class PtyServerTest : public ::testing::Test {
 protected:
  // Whatever options a test passes, the device is always given 600 records before the server
  // starts; the assertions abort the calling test at once if Start fails or yields no port name.
  void StartServer(ServerOptions o = {}) {
    o.device.records = 600;
    server_ = std::make_unique<SimServer>(o);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    ASSERT_FALSE(server_->PortName().empty());
  }

  // Opens client_ on whatever name the server gives now, which is the link path when one is set
  // and the terminal otherwise, so a test can call it again after an unplug and replug.
  void OpenClient() {
    std::string error;
    ASSERT_TRUE(client_.Open(server_->PortName(), &error)) << error;
  }

  // Waits (bounded) for a condition the server thread brings about.
  template <typename Pred>
  static bool Eventually(Pred pred) {
    // The deadline is five seconds from the first call, and the predicate is tried again every
    // millisecond until then; a condition that is true at once costs no sleep.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Members are destroyed in reverse order, so server_ goes before clock_;
  // ServerUsesTheInjectedClock hands &clock_ to its server and depends on that order.
  VirtualClock clock_;  // outlives server_, which may run on it
  std::unique_ptr<SimServer> server_;
  PtyClient client_;
};

// The request asks function 4 for 0x11 = 17 registers from address 0, so the reply is address,
// function and byte count (3 bytes), then 17 × 2 = 34 data bytes, then a 2-byte CRC: 39 bytes in
// all.
TEST_F(PtyServerTest, MeasurementRequestGetsThirtyNineBytesWithValidCrc) {
  StartServer();
  OpenClient();
  const std::vector<uint8_t> reply = Exchange(client_, testing::Hex("01 04 00 00 00 11 30 06"), 39);
  ASSERT_EQ(reply.size(), 39u);
  EXPECT_EQ(reply[0], 0x01);
  EXPECT_EQ(reply[1], 0x04);  // not an echo of the request: the slave is raw
  // The byte count is 34: the 17 requested registers at two bytes each.
  EXPECT_EQ(reply[2], 34);
  EXPECT_TRUE(ReplyCrcValid(reply));
  // Nothing may trail the 39 bytes, so the reply is neither padded nor sent twice.
  EXPECT_TRUE(client_.ReadUntilQuiet(30, 30).empty());
}

TEST_F(PtyServerTest, EveryRequestKindAnswersOverThePort) {
  ServerOptions o;
  // A short erase time keeps EraseRequest from holding up the loop; the erase comes last so that
  // the record count checked after the loop shows its effect.
  o.device.eraseMs = 5;
  StartServer(o);
  OpenClient();
  const LocalTime t = testing::Time(2024, 3, 15, 10, 20, 30);
  const struct {
    std::vector<uint8_t> request;
    std::size_t length;
  } cases[] = {{ConfigReadRequest(), 25},    {MeasurementRequest(), 39},  {ClockWriteRequest(11, t), 8},
               {ClockWriteRequest(5, t), 8}, {ConfigWriteRequest(50, 50, 300), 4}, {EraseRequest(), 8}};
  // All cases go through one open client, so each reply must also leave the line clean for the
  // next request.
  for (const auto& c : cases) {
    const std::vector<uint8_t> reply = Exchange(client_, c.request, c.length);
    ASSERT_EQ(reply.size(), c.length) << HexBytes(c.request);
    // The function code of every reply matches its request's, so no case is answered by a reply
    // meant for another.
    EXPECT_EQ(reply[1], c.request[1]);
    EXPECT_TRUE(ReplyCrcValid(reply)) << HexBytes(reply);
  }
  // The count is read through the server after EraseRequest has been answered, so the erase has
  // taken effect on the simulated device and not only in the reply.
  EXPECT_EQ(server_->Device().RecordCount(), 0u);
}

TEST_F(PtyServerTest, SurvivesTwoHundredOpenCloseCycles) {
  StartServer();
  // Each cycle's client is destroyed at the end of its iteration, so the port is opened and closed
  // 200 times against one server.
  for (int i = 0; i < 200; ++i) {
    PtyClient c;
    std::string error;
    ASSERT_TRUE(c.Open(server_->PortName(), &error)) << "cycle " << i << ": " << error;
    const std::vector<uint8_t> reply = Exchange(c, MeasurementRequest(), 39);
    ASSERT_EQ(reply.size(), 39u) << "cycle " << i;
    ASSERT_TRUE(ReplyCrcValid(reply)) << "cycle " << i;
  }
  // Exactly 200 requests counted shows that every cycle was answered once and that no open or
  // close left a request behind or doubled one.
  EXPECT_EQ(server_->Device().GetCounters().requests, 200u);
}

TEST_F(PtyServerTest, PageRequestReturnsExactly4096Bytes) {
  StartServer();
  OpenClient();
  const std::vector<uint8_t> page = Exchange(client_, PageRequest(0x10), 4096);
  ASSERT_EQ(page.size(), 4096u);
  // The page sent over the port must match the device's own page 0x10 byte for byte.
  EXPECT_EQ(page, server_->Device().Page(0x10));
  EXPECT_TRUE(client_.ReadUntilQuiet(30, 30).empty());
}

TEST_F(PtyServerTest, PacedPagesArriveWhole) {
  ServerOptions o;
  // With pacing on, pages 0x00, 0x10 and 0x20 must still arrive whole and correct, and a short
  // request after them must still get its own reply.
  o.pacing = true;
  StartServer(o);
  OpenClient();
  for (uint16_t address : {0x00, 0x10, 0x20}) {
    const std::vector<uint8_t> page = Exchange(client_, PageRequest(address), 4096);
    ASSERT_EQ(page.size(), 4096u);
    EXPECT_EQ(page, server_->Device().Page(address));
  }
  EXPECT_TRUE(ReplyCrcValid(Exchange(client_, MeasurementRequest(), 39)));
}

TEST_F(PtyServerTest, ClientCanHoldThePortExclusively) {
  StartServer();
  OpenClient();
  // A second open of the locked port cannot take the lock (root passes TIOCEXCL, not flock).
  const int other = ::open(server_->PortName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // If the open itself is refused, the exclusive hold has already worked and there is nothing
  // further to check.
  if (other >= 0) {
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
  }
  client_.Close();
  // Reopening after Close only succeeds if Close released the lock the first client held.
  OpenClient();  // and the lock is free again after the close
  EXPECT_EQ(Exchange(client_, MeasurementRequest(), 39).size(), 39u);
}

TEST_F(PtyServerTest, GarbageBeforeARequestIsSkipped) {
  StartServer();
  OpenClient();
  // These bytes come ahead of a valid request; the server has to skip them and still find the
  // request that follows.
  std::vector<uint8_t> stream = testing::Hex("00 FF 13 01 01");
  const std::vector<uint8_t> req = MeasurementRequest();
  stream.insert(stream.end(), req.begin(), req.end());
  const std::vector<uint8_t> reply = Exchange(client_, stream, 39);
  ASSERT_EQ(reply.size(), 39u);
  EXPECT_TRUE(ReplyCrcValid(reply));
}

TEST_F(PtyServerTest, BadCrcGetsNoReplyAndTheNextRequestDoes) {
  StartServer();
  OpenClient();
  // The same measurement request with its last CRC byte changed from 06 to 07.
  ASSERT_TRUE(client_.Write(testing::Hex("01 04 00 00 00 11 30 07")));
  EXPECT_TRUE(client_.ReadUntilQuiet(100, 100).empty());
  EXPECT_EQ(Exchange(client_, MeasurementRequest(), 39).size(), 39u);
}

TEST_F(PtyServerTest, UnfinishedRequestIsGivenUpAfterSilence) {
  ServerOptions o;
  // The idle flush is set to 20 ms so that a header left unfinished is dropped after 20 ms of
  // silence and the measurement request sent after it can still be answered within Exchange.
  o.idleFlushMs = 20;
  StartServer(o);
  OpenClient();
  // The header announces 255 data bytes and so swallows the request behind it, until the
  // line has been quiet long enough.
  ASSERT_TRUE(client_.Write(testing::Hex("01 10 00 0B 00 04 FF")));
  const std::vector<uint8_t> reply = Exchange(client_, MeasurementRequest(), 39);
  ASSERT_EQ(reply.size(), 39u);
  EXPECT_TRUE(ReplyCrcValid(reply));
}

TEST_F(PtyServerTest, ReplyToAClosedPortIsNotLeftForTheNextOpen) {
  ServerOptions o;
  // A 200 ms latency holds the reply back until well after the client has closed the port.
  o.latencyMs = 200;
  StartServer(o);
  OpenClient();
  ASSERT_TRUE(client_.Write(MeasurementRequest()));
  client_.Close();  // gives up long before the reply comes
  // The server counts exactly one reply lost to the closed port before the port is reopened.
  ASSERT_TRUE(Eventually([&] { return server_->LostReplies() == 1; }));
  OpenClient();
  const std::vector<uint8_t> reply = Exchange(client_, ConfigReadRequest(), 25);
  ASSERT_EQ(reply.size(), 25u);
  // Function 0x64 shows that this is the configuration reply and not the stale measurement reply
  // (function 0x04) left over from the closed session.
  EXPECT_EQ(reply[1], 0x64);
  EXPECT_TRUE(ReplyCrcValid(reply));
}

TEST_F(PtyServerTest, SplitReplyArrivesInTwoBursts) {
  ServerOptions o;
  // This splits the reply with the fault table's settings; the test then checks that the log shows
  // the reply going out in more than one write.
  o.device.faults.splitReplies = {{1, 30}};
  std::ostringstream log;
  o.log = &log;
  StartServer(o);
  OpenClient();
  const std::vector<uint8_t> reply = Exchange(client_, MeasurementRequest(), 39);
  ASSERT_EQ(reply.size(), 39u);
  EXPECT_TRUE(ReplyCrcValid(reply));
  server_->Stop();
  const std::string text = log.str();
  // The log is read only after Stop, when the server thread has finished writing it; 22 is the hex
  // byte count, 34, of the measurement reply.
  const auto first = text.find("tx 01 04 22");
  ASSERT_NE(first, std::string::npos) << text;
  // Finding another "tx " after the first one shows the reply went out in a second write.
  EXPECT_NE(text.find("tx ", first + 1), std::string::npos) << text;  // the second half
}

TEST_F(PtyServerTest, VanishingDeviceClosesThePort) {
  ServerOptions o;
  // With vanishAfterPages set to 1, the first page is answered and the device disappears when the
  // next page is requested.
  o.device.faults.vanishAfterPages = 1;
  StartServer(o);
  OpenClient();
  ASSERT_EQ(Exchange(client_, PageRequest(0), 4096).size(), 4096u);
  ASSERT_TRUE(client_.Write(PageRequest(0x10)));
  // The second page request gets no byte back.
  EXPECT_TRUE(client_.ReadUntilQuiet(50, 500).empty());
  ASSERT_TRUE(Eventually([&] { return server_->LinkClosed(); }));
  client_.Close();
  PtyClient again;
  // Once the link is closed, the port name can no longer be opened.
  EXPECT_FALSE(again.Open(server_->PortName()));
}

TEST_F(PtyServerTest, MutedDeviceKeepsThePortButNeverAnswers) {
  ServerOptions o;
  o.device.faults.vanishAfterPages = 1;
  // In mute mode the device stops answering but keeps its port, so it can still be opened again
  // after the vanish.
  o.device.faults.vanishMode = VanishMode::kMute;
  StartServer(o);
  OpenClient();
  ASSERT_EQ(Exchange(client_, PageRequest(0), 4096).size(), 4096u);
  ASSERT_TRUE(client_.Write(PageRequest(0x10)));
  EXPECT_TRUE(client_.ReadUntilQuiet(50, 100).empty());
  client_.Close();
  OpenClient();
  ASSERT_TRUE(client_.Write(MeasurementRequest()));
  // Even a fresh open and a short request get no answer, and unlike the vanish test the link stays
  // open.
  EXPECT_TRUE(client_.ReadUntilQuiet(50, 100).empty());
  EXPECT_FALSE(server_->LinkClosed());
}

// A logger behind a link in a folder of its own, so that it can be unplugged and plugged back.
class HotPlugTest : public PtyServerTest {
 protected:
  void SetUp() override {
    // The folder name includes the process id, so test binaries running at the same time do not
    // share a link.
    dir_ = std::filesystem::temp_directory_path() / ("zentrova-hotplug-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  // The client is closed before Stop and the folder is removed last, so a test that fails halfway
  // still leaves no link or folder behind.
  void TearDown() override {
    client_.Close();
    if (server_) server_->Stop();
    std::filesystem::remove_all(dir_);
  }
  ServerOptions Linked() {
    ServerOptions o;
    o.linkPath = (dir_ / "logger").string();
    o.log = &log_;
    return o;
  }
  bool LinkExists() const {
    // symlink_status does not follow the link, so this is true even while the link points to a
    // terminal that is gone.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(dir_ / "logger"));
  }
  // The serial number and version of the configuration reply.
  std::pair<uint16_t, uint16_t> Identity() {
    const std::vector<uint8_t> reply = Exchange(client_, ConfigReadRequest(), 25);
    // {0, 0} stands for a missing or corrupt reply, so a comparison against a real identity fails
    // instead of the test crashing on a short vector.
    if (reply.size() != 25u || !ReplyCrcValid(reply)) return {0, 0};
    return {testing::Reg(reply, 1), testing::Reg(reply, 0)};
  }

  std::filesystem::path dir_;
  std::ostringstream log_;  // read only after Stop
};

TEST_F(HotPlugTest, UnplugHangsUpTheHolderAndRemovesTheLinkReplugAnswersBehindIt) {
  StartServer(Linked());
  // With a link set, the port name is the link path, and the link points to the pseudo-terminal
  // the server opened.
  EXPECT_EQ(server_->PortName(), (dir_ / "logger").string());
  EXPECT_EQ(std::filesystem::read_symlink(dir_ / "logger").string(), server_->TerminalName());
  OpenClient();
  const std::vector<uint8_t> before = Exchange(client_, PageRequest(0x10), 4096);
  ASSERT_EQ(before.size(), 4096u);

  ASSERT_TRUE(server_->Unplug());
  EXPECT_FALSE(server_->Plugged());
  EXPECT_FALSE(LinkExists());
  PtyClient other;
  std::string error;
  EXPECT_FALSE(other.Open(server_->PortName(), &error));
  // The open fails with ENOENT, the message for a missing file, because Unplug has removed the
  // link.
  EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
  // The old slave is hung up: poll says so at once and a read brings nothing.
  pollfd p{client_.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  EXPECT_NE(p.revents & POLLHUP, 0);
  uint8_t byte = 0;
  EXPECT_LE(::read(client_.fd(), &byte, 1), 0);
  EXPECT_FALSE(client_.Write(PageRequest(0x10)));
  // Unplug returns false when the device is already unplugged, and changes nothing.
  EXPECT_FALSE(server_->Unplug());  // already out

  ASSERT_TRUE(server_->Replug());
  EXPECT_TRUE(server_->Plugged());
  ASSERT_TRUE(LinkExists());
  EXPECT_EQ(std::filesystem::read_symlink(dir_ / "logger").string(), server_->TerminalName());
  EXPECT_FALSE(server_->Replug());  // already in
  OpenClient();
  // The memory survives the unplug: page 0x10 after the replug is byte for byte the page read
  // before.
  EXPECT_EQ(Exchange(client_, PageRequest(0x10), 4096), before);
  EXPECT_EQ(Identity(), (std::pair<uint16_t, uint16_t>{123, 110}));
  server_->Stop();
  // Stop removes the link as well.
  EXPECT_FALSE(LinkExists());
  const std::string text = log_.str();
  EXPECT_NE(text.find("unplugged on request: " + (dir_ / "logger").string() + " is gone"), std::string::npos) << text;
  EXPECT_NE(text.find("plugged back on request: " + (dir_ / "logger").string() + " -> /dev/pts/"), std::string::npos)
      << text;
}

TEST_F(HotPlugTest, ComesBackAsAnotherLoggerWhenToldTo) {
  const struct {
    std::optional<uint16_t> version;
    std::pair<uint16_t, uint16_t> after;
  } cases[] = {{std::nullopt, {4242, 110}}, {210, {4242, 210}}};
  for (const auto& c : cases) {
    ServerOptions o = Linked();
    o.hotPlug.replugSerial = 4242;
    // Each case builds its own server on the same log_ stream; the client is closed before Stop so
    // that the next case starts on a free port.
    o.hotPlug.replugVersion = c.version;
    StartServer(o);
    OpenClient();
    EXPECT_EQ(Identity(), (std::pair<uint16_t, uint16_t>{123, 110}));
    ASSERT_TRUE(server_->Unplug());
    ASSERT_TRUE(server_->Replug());
    OpenClient();
    // The new identity only appears after Unplug and Replug; before them the default 123 and 110
    // are checked.
    EXPECT_EQ(Identity(), c.after);
    client_.Close();
    server_->Stop();
  }
}

TEST_F(HotPlugTest, UnplugsAfterPagesAndComesBackByItselfWithTheSameMemory) {
  ServerOptions o = Linked();
  // After the second page is answered, the third page request finds the device unplugged and gets
  // no reply; 1000 ms later it is plugged back by itself.
  o.hotPlug.unplugAfterPages = 2;
  o.hotPlug.replugAfterMs = 1000;
  StartServer(o);
  OpenClient();
  ASSERT_EQ(Exchange(client_, PageRequest(0x00), 4096).size(), 4096u);
  ASSERT_EQ(Exchange(client_, PageRequest(0x10), 4096).size(), 4096u);
  // This request is never answered, so the same page is requested again after the replug.
  ASSERT_TRUE(client_.Write(PageRequest(0x20)));  // the cable slips under this one
  ASSERT_TRUE(Eventually([&] { return !server_->Plugged(); }));
  EXPECT_FALSE(LinkExists());
  EXPECT_TRUE(client_.ReadUntilQuiet(50, 100).empty());
  client_.Close();
  ASSERT_TRUE(Eventually([&] { return server_->Plugged(); }));
  OpenClient();
  EXPECT_EQ(Exchange(client_, PageRequest(0x20), 4096), server_->Device().Page(0x20));
  // Page 0x30 is answered too, so the unplug after two pages happens only once and does not come
  // again after every two pages.
  ASSERT_EQ(Exchange(client_, PageRequest(0x30), 4096).size(), 4096u);  // once only
  server_->Stop();
  const std::string text = log_.str();
  EXPECT_NE(text.find("unplugged after 2 pages: "), std::string::npos) << text;
  EXPECT_NE(text.find("plugged back after 1000 ms: "), std::string::npos) << text;
}

// Falling silent keeps the port: requests go unanswered until it answers again, as itself or
// as the logger --replug-serial names.
TEST_F(HotPlugTest, FallsSilentAfterPagesOrATimeAndAnswersAgain) {
  const struct {
    const char* name;
    std::optional<uint32_t> afterPages, afterMs;
    std::optional<uint16_t> serialBack;
    std::pair<uint16_t, uint16_t> identityBack;
  } cases[] = {{"after pages", 1, {}, {}, {123, 110}}, {"after a time", {}, 100, 4242, {4242, 110}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerOptions o = Linked();
    o.silence.afterPages = c.afterPages;
    o.silence.afterMs = c.afterMs;
    // 600 ms of silence in each case, long enough for the 100 ms ReadUntilQuiet check to see no
    // reply before the device answers again.
    o.silence.answerAgainAfterMs = 600;
    o.hotPlug.replugSerial = c.serialBack;
    StartServer(o);
    OpenClient();
    if (c.afterPages) {
      ASSERT_EQ(Exchange(client_, PageRequest(0x00), 4096).size(), 4096u);
      ASSERT_TRUE(client_.Write(PageRequest(0x10)));  // falls silent under this one
      // The test waits until the server reports silence, so the check that follows cannot pass
      // just because the reply was slow.
      ASSERT_TRUE(Eventually([&] { return server_->Silent(); }));
    } else {
      ASSERT_TRUE(Eventually([&] { return server_->Silent(); }));
      ASSERT_TRUE(client_.Write(MeasurementRequest()));
    }
    EXPECT_TRUE(client_.ReadUntilQuiet(50, 100).empty());
    EXPECT_TRUE(server_->Plugged());
    EXPECT_TRUE(LinkExists());
    // The same client_ is used after the silence ends without reopening, because silence keeps
    // both the port and the link.
    ASSERT_TRUE(Eventually([&] { return !server_->Silent(); }));
    EXPECT_EQ(Identity(), c.identityBack);
    if (c.afterPages) {
      // The page whose request went unanswered is read again after the silence, and it must match
      // the device memory.
      EXPECT_EQ(Exchange(client_, PageRequest(0x10), 4096), server_->Device().Page(0x10));
    }
    client_.Close();
    server_->Stop();
  }
  const std::string text = log_.str();
  EXPECT_NE(text.find("silent after 1 pages: requests go unanswered, answering again in 600 ms"), std::string::npos)
      << text;
  EXPECT_NE(text.find("silent after 100 ms: "), std::string::npos) << text;
  // Both cases write to log_, so all three lines are looked for in the text of both servers, once
  // the second server has stopped.
  EXPECT_NE(text.find("answering again after 600 ms, serial 4242, version 110"), std::string::npos) << text;
}

TEST_F(HotPlugTest, UnplugsAfterATimeAndStaysOutUntilPluggedBack) {
  ServerOptions o = Linked();
  o.hotPlug.unplugAfterMs = 100;
  std::ostringstream notices;
  o.notices = &notices;
  StartServer(o);
  ASSERT_TRUE(Eventually([&] { return !server_->Plugged(); }));
  EXPECT_FALSE(LinkExists());
  // The wait shows that without replugAfterMs the device stays out and does not come back by
  // itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(server_->Plugged());
  ASSERT_TRUE(server_->Replug());
  OpenClient();
  EXPECT_EQ(Exchange(client_, MeasurementRequest(), 39).size(), 39u);
  server_->Stop();
  // One line each, on the notices as in the log.
  const std::string text = notices.str();
  // Exactly two lines, one for the timed unplug and one for the replug on request, so the notices
  // stream gets no lines for the traffic itself.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_NE(text.find("unplugged after 100 ms: "), std::string::npos) << text;
  EXPECT_NE(text.find("plugged back on request: "), std::string::npos) << text;
}

TEST_F(HotPlugTest, WithoutALinkTheNewTerminalIsThePortName) {
  StartServer();
  const std::string first = server_->PortName();
  OpenClient();
  ASSERT_TRUE(server_->Unplug());
  ASSERT_TRUE(server_->Replug());
  EXPECT_EQ(server_->PortName(), server_->TerminalName());
  // The new port name differs from the first, since the old terminal is still held open by
  // client_.
  EXPECT_NE(server_->PortName(), first);  // the old one is still held by the client
  PtyClient again;
  ASSERT_TRUE(again.Open(server_->PortName()));
  EXPECT_EQ(Exchange(again, MeasurementRequest(), 39).size(), 39u);
}

TEST_F(HotPlugTest, UnplugCutsAReplyThatWasStillComing) {
  ServerOptions o = Linked();
  o.latencyMs = 2000;
  StartServer(o);
  OpenClient();
  ASSERT_TRUE(client_.Write(MeasurementRequest()));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(server_->Unplug());
  // Unplug must return within 1.5 s, well before the 2000 ms latency, so it cuts the reply that
  // was still coming instead of waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
  ASSERT_TRUE(server_->Replug());
  client_.Close();
  OpenClient();
  EXPECT_TRUE(client_.ReadUntilQuiet(50, 100).empty());  // nothing of the old request
}

// An unplug that is due while a reply waits to go out (a long erase, say) comes when due.
TEST_F(HotPlugTest, ATimedUnplugComesWhileAReplyWaits) {
  ServerOptions o = Linked();
  o.latencyMs = 5000;
  o.hotPlug.unplugAfterMs = 300;
  StartServer(o);
  OpenClient();
  ASSERT_TRUE(client_.Write(MeasurementRequest()));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return !server_->Plugged(); }));
  // The 300 ms timed unplug must not wait for the 5000 ms reply; two seconds is a bound that only
  // a prompt unplug can meet.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
}

TEST_F(HotPlugTest, APlugInThatChangesNothingLosesNoReply) {
  ServerOptions o = Linked();
  o.latencyMs = 300;
  StartServer(o);
  OpenClient();
  ASSERT_TRUE(client_.Write(MeasurementRequest()));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Replug returns false when the device is already plugged in, and must not disturb the reply
  // still on its way.
  EXPECT_FALSE(server_->Replug());  // it is plugged in already
  // The reply to the request sent before the Replug call still arrives, within the 300 ms latency
  // plus margin.
  const std::vector<uint8_t> reply = client_.ReadExactly(39, 2000);
  ASSERT_EQ(reply.size(), 39u);
  EXPECT_TRUE(ReplyCrcValid(reply));
}

TEST_F(PtyServerTest, LogShowsRequestsAndReplies) {
  ServerOptions o;
  std::ostringstream log;
  o.log = &log;
  StartServer(o);
  OpenClient();
  ASSERT_EQ(Exchange(client_, MeasurementRequest(), 39).size(), 39u);
  ASSERT_EQ(Exchange(client_, PageRequest(0), 4096).size(), 4096u);
  // A stray FF byte and a measurement request with a bad CRC: the log must say something was
  // dropped, while nothing is sent back.
  ASSERT_TRUE(client_.Write(testing::Hex("FF 01 04 00 00 00 11 30 07")));
  EXPECT_TRUE(client_.ReadUntilQuiet(50, 100).empty());
  server_->Stop();
  const std::string text = log.str();
  EXPECT_NE(text.find("rx 01 04 00 00 00 11 30 06  (measurement)"), std::string::npos) << text;
  EXPECT_NE(text.find("tx 01 04 22 "), std::string::npos) << text;
  EXPECT_NE(text.find("rx 01 04 00 00 00 FF B0 4A  (page)"), std::string::npos) << text;
  EXPECT_NE(text.find("tx 4096 page bytes: "), std::string::npos) << text;
  // "dropped " comes from the bad-CRC bytes above, the only malformed input in this test.
  EXPECT_NE(text.find("dropped "), std::string::npos) << text;
}

TEST_F(PtyServerTest, StopEndsTheServerWhileAClientHoldsThePort) {
  StartServer();
  OpenClient();
  ASSERT_EQ(Exchange(client_, MeasurementRequest(), 39).size(), 39u);
  server_->Stop();
  EXPECT_FALSE(server_->Running());
  // After Stop, the still-open client gets no more bytes.
  EXPECT_TRUE(client_.ReadUntilQuiet(20, 50).empty());
}

TEST_F(PtyServerTest, ServerUsesTheInjectedClock) {
  clock_.SetLocalTime(testing::Time(2026, 2, 3, 4, 5, 6));
  ServerOptions o;
  // Built directly rather than through StartServer, so the record count keeps its default and the
  // server reads the time from clock_.
  server_ = std::make_unique<SimServer>(o, &clock_);
  ASSERT_TRUE(server_->Start());
  OpenClient();
  clock_.Advance(2500);
  const std::vector<uint8_t> reply = Exchange(client_, MeasurementRequest(), 39);
  ASSERT_EQ(reply.size(), 39u);
  // 8500 is the 6 seconds that were set plus the 2500 advanced, counted in milliseconds; registers
  // 12 to 14 hold 04:05, 02/03 and 26 from the same setting.
  EXPECT_EQ(testing::Reg(reply, 11), 8500);
  EXPECT_EQ(testing::Reg(reply, 12), 0x0405);
  EXPECT_EQ(testing::Reg(reply, 13), 0x0203);
  EXPECT_EQ(testing::Reg(reply, 14), 26);
}

}  // namespace
}  // namespace zv::sim
