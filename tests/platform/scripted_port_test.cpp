/*
 * Tests a scripted serial backend through the ISerialPort interface. A test adds a named device,
 * scripts the replies to the frames written to it, opens it through the backend and drives the
 * port as a caller would. The first fixture checks how scripted bytes become visible poll by poll,
 * how queued replies, a responder and silence take turns, and what happens on busy, failing and
 * unknown opens. The second fixture gives the backend a virtual clock, so WaitForInput sleeps in
 * virtual time and each wait's end can be compared to the millisecond. The test and the backend
 * hold the same device through a shared_ptr, so the test can inspect what was written, polled and
 * set.
 */
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/scripted_port.h"

namespace zv {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds count bytes counting up from first, wrapping modulo 256 through the cast. For example,
// Sequence(3, 0x40) gives 0x40, 0x41, 0x42, and Sequence(4096, 0) repeats 0..255 sixteen times.
Bytes Sequence(std::size_t count, uint8_t first) {
  Bytes b(count);
  for (std::size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// Each test gets a fresh backend with one device named COM3. The helpers record failures with
// EXPECT rather than ASSERT, so the test goes on and checks the returned value itself.
class ScriptedPortTest : public ::testing::Test {
 protected:
  void SetUp() override { device_ = backend_.AddDevice("COM3"); }

  // On a failed open this returns a null port after recording the error message, which is why
  // every caller follows it with ASSERT_TRUE(port).
  std::unique_ptr<ISerialPort> Open() {
    std::unique_ptr<ISerialPort> port;
    const PortError error = backend_.Open("COM3", port);
    EXPECT_TRUE(error.ok()) << error.message;
    return port;
  }

  // The tests treat each QueryStatus as one poll of the device: PollCount rises with it, and
  // scripted arrival counts advance on it.
  static uint32_t Poll(ISerialPort& port) {
    QueueStatus status;
    EXPECT_TRUE(port.QueryStatus(status).ok());
    return status.inQueue;
  }

  // Makes a single Read call, not a loop, so it returns only what is already waiting, up to max
  // bytes, trimmed to the count actually read.
  static Bytes ReadAll(ISerialPort& port, std::size_t max = 4096) {
    Bytes b(max);
    std::size_t read = 0;
    EXPECT_TRUE(port.Read(b.data(), b.size(), read).ok());
    b.resize(read);
    return b;
  }

  // A short write counts as a failure here, so every test frame reaches the device whole.
  static void Send(ISerialPort& port, const Bytes& frame) {
    std::size_t written = 0;
    EXPECT_TRUE(port.Write(frame.data(), frame.size(), written).ok());
    EXPECT_EQ(written, frame.size());
  }

  ScriptedSerialBackend backend_;
  std::shared_ptr<ScriptedDevice> device_;
};

// The arrival list {10, 25, 39, 39} gives the count visible at the first, second, third and fourth
// poll. Writing is not a poll, so PollCount is 0 after Send. The poll after the read shows 0 and
// is the fifth.
TEST_F(ScriptedPortTest, ReplyArrivesPollByPollOnItsSchedule) {
  const Bytes reply = Sequence(39, 0x40);
  device_->QueueReply({reply, {10, 25, 39, 39}});
  auto port = Open();
  ASSERT_TRUE(port);

  const Bytes request = {0x01, 0x04, 0x00, 0x00, 0x00, 0x0A, 0x70, 0x0D};
  Send(*port, request);
  EXPECT_EQ(device_->Written(), std::vector<Bytes>{request});
  EXPECT_EQ(device_->PollCount(), 0);

  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(Poll(*port));
  EXPECT_EQ(seen, (std::vector<uint32_t>{10, 25, 39, 39}));
  EXPECT_EQ(device_->PollCount(), 4);
  EXPECT_EQ(ReadAll(*port), reply);
  EXPECT_EQ(Poll(*port), 0u);
  EXPECT_EQ(device_->PollCount(), 5);
}

TEST_F(ScriptedPortTest, ArrivalTableEdges) {
  struct Case {
    const char* what;
    std::vector<std::size_t> arrival;
    std::vector<uint32_t> polls;  // bytes waiting at each poll, nothing read
  };
  // The rules the table pins down: an empty list delivers everything at the first poll, the last
  // entry is followed by the rest of the reply, zeros mean silence, counts are capped at the reply
  // size, and the visible count never goes down.
  const Case cases[] = {
      {"empty list: all at the first poll", {}, {20, 20}},
      {"past the end of the list: all", {5}, {5, 20, 20}},
      {"silence before the first byte", {0, 0, 7}, {0, 0, 7, 20}},
      {"more than the reply holds: the reply", {50}, {20, 20}},
      {"a smaller count later does not take bytes back", {12, 3}, {12, 12, 20}},
  };
  for (const Case& c : cases) {
    ScriptedSerialBackend backend;
    auto device = backend.AddDevice("COM9");
    // Every case uses a 20-byte reply, so "all" in the table means 20.
    device->QueueReply({Sequence(20, 0), c.arrival});
    std::unique_ptr<ISerialPort> port;
    ASSERT_TRUE(backend.Open("COM9", port).ok());
    ASSERT_TRUE(port);
    Send(*port, {0x01});
    std::vector<uint32_t> seen;
    for (std::size_t i = 0; i < c.polls.size(); ++i) seen.push_back(Poll(*port));
    EXPECT_EQ(seen, c.polls) << c.what;
  }
}

// Trace: the first poll shows 10 and 4 are read, leaving 6. The second poll makes 25 arrived,
// minus the 4 read, which is 21. Reading those leaves 0, and the third poll makes 39 arrived,
// minus 25 read, which is 14. The pieces joined equal the whole reply.
TEST_F(ScriptedPortTest, ReadsTakeOnlyArrivedBytesInOrder) {
  const Bytes reply = Sequence(39, 0);
  device_->QueueReply({reply, {10, 25, 39}});
  auto port = Open();
  ASSERT_TRUE(port);
  Send(*port, {0x01, 0x04});

  // No poll has happened yet, so no byte has arrived and even a one-byte read returns nothing.
  EXPECT_EQ(ReadAll(*port, 1), Bytes{}) << "nothing has arrived before the first poll";

  EXPECT_EQ(Poll(*port), 10u);
  Bytes got = ReadAll(*port, 4);
  EXPECT_EQ(Poll(*port), 21u);  // 25 arrived, 4 read
  const Bytes more = ReadAll(*port);
  EXPECT_EQ(more.size(), 21u);
  got.insert(got.end(), more.begin(), more.end());
  EXPECT_EQ(Poll(*port), 14u);
  const Bytes rest = ReadAll(*port);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, reply);
}

TEST_F(ScriptedPortTest, ResponderAnswersEachFrameOrStaysSilent) {
  // The responder sees each written frame. A reply with empty bytes means no answer, and an empty
  // arrival list delivers the whole answer at the first poll.
  device_->SetResponder([](const Bytes& request) {
    ScriptedReply r;
    if (request.size() > 1 && request[1] == 0x04) r.bytes = {request[0], 0x04, 0x02, 0x12, 0x34};
    return r;  // anything else: no answer
  });
  auto port = Open();
  ASSERT_TRUE(port);

  Send(*port, {0x07, 0x04});
  EXPECT_EQ(Poll(*port), 5u);
  EXPECT_EQ(ReadAll(*port), (Bytes{0x07, 0x04, 0x02, 0x12, 0x34}));

  Send(*port, {0x01, 0x99});
  EXPECT_EQ(Poll(*port), 0u);
  EXPECT_EQ(Poll(*port), 0u);

  // Written records every frame, including the one that got no answer.
  EXPECT_EQ(device_->Written(), (std::vector<Bytes>{{0x07, 0x04}, {0x01, 0x99}}));
}

// The expected order of sources: queued replies are used first, one per frame in queue order, then
// the responder, and with neither the device stays silent.
TEST_F(ScriptedPortTest, QueuedRepliesGoFirstInOrderThenResponderThenSilence) {
  device_->QueueReply({{0xA1}, {}});
  device_->QueueReply({{0xA2, 0xA2}, {}});
  auto port = Open();
  ASSERT_TRUE(port);

  Send(*port, {0x01});
  EXPECT_EQ(Poll(*port), 1u);
  EXPECT_EQ(ReadAll(*port), Bytes{0xA1});

  // Set after queueing: the queue still wins while it lasts.
  device_->SetResponder([](const Bytes&) { return ScriptedReply{{0xB0, 0xB1, 0xB2}, {}}; });
  Send(*port, {0x02});
  EXPECT_EQ(Poll(*port), 2u);
  EXPECT_EQ(ReadAll(*port), (Bytes{0xA2, 0xA2}));

  Send(*port, {0x03});
  EXPECT_EQ(Poll(*port), 3u);
  EXPECT_EQ(ReadAll(*port), (Bytes{0xB0, 0xB1, 0xB2}));

  device_->SetResponder(nullptr);
  Send(*port, {0x04});
  EXPECT_EQ(Poll(*port), 0u);
  // All four frames are recorded, whichever source answered them or whether any did.
  EXPECT_EQ(device_->Written().size(), 4u);
}

// Trace: 2 of the first 5 bytes are read, leaving 3. The second reply's list {0, 3} adds nothing
// at the first poll, so the count is 3, then 3 + 3 = 6 at the second poll. The left-over bytes are
// read ahead of the new ones.
TEST_F(ScriptedPortTest, UnreadBytesOfAnEarlierReplyWaitAheadOfTheNewOne) {
  device_->QueueReply({{0x11, 0x12, 0x13, 0x14, 0x15}, {}});
  device_->QueueReply({{0x21, 0x22, 0x23}, {0, 3}});
  auto port = Open();
  ASSERT_TRUE(port);

  Send(*port, {0x01});
  EXPECT_EQ(Poll(*port), 5u);
  EXPECT_EQ(ReadAll(*port, 2), (Bytes{0x11, 0x12}));

  Send(*port, {0x02});
  EXPECT_EQ(Poll(*port), 3u) << "the left-over is there at once";
  EXPECT_EQ(Poll(*port), 6u);
  EXPECT_EQ(ReadAll(*port), (Bytes{0x13, 0x14, 0x15, 0x21, 0x22, 0x23}));
}

// Only 2 of the 8 bytes are visible after one poll. The next write makes the other 6 arrive at
// once, and the 1-byte reply with an empty list arrives at the next poll too, giving 9.
TEST_F(ScriptedPortTest, AReplyStillArrivingWhenTheNextFrameIsWrittenArrivesWhole) {
  device_->QueueReply({Sequence(8, 0x10), {2}});
  device_->QueueReply({{0xEE}, {}});
  auto port = Open();
  ASSERT_TRUE(port);

  Send(*port, {0x01});
  EXPECT_EQ(Poll(*port), 2u);
  Send(*port, {0x02});  // the program gave up on the first reply without reading
  EXPECT_EQ(Poll(*port), 9u);
  Bytes expected = Sequence(8, 0x10);
  expected.push_back(0xEE);
  EXPECT_EQ(ReadAll(*port), expected);
}

// The 3 unread bytes belong to the closed port; a new open begins with nothing waiting.
TEST_F(ScriptedPortTest, ReopeningStartsWithAnEmptyInputQueue) {
  device_->QueueReply({{0x01, 0x02, 0x03}, {}});
  auto port = Open();
  ASSERT_TRUE(port);
  Send(*port, {0x01});
  EXPECT_EQ(Poll(*port), 3u);
  port.reset();

  port = Open();
  ASSERT_TRUE(port);
  EXPECT_EQ(Poll(*port), 0u);
  EXPECT_EQ(ReadAll(*port), Bytes{});
}

// The device keeps the last settings it was given, and GetSettings reads the same values back
// through the port.
TEST_F(ScriptedPortTest, SettingsAreRecordedAndReadBack) {
  auto port = Open();
  ASSERT_TRUE(port);
  LineSettings s;
  s.baudRate = 921600;
  s.byteSize = 8;
  s.dtrControl = LineControl::kEnable;
  s.rtsControl = LineControl::kEnable;
  s.parity = Parity::kEven;
  ASSERT_TRUE(port->SetSettings(s).ok());

  const LineSettings recorded = device_->Settings();
  EXPECT_EQ(recorded.baudRate, 921600u);
  EXPECT_EQ(recorded.parity, Parity::kEven);
  EXPECT_EQ(recorded.dtrControl, LineControl::kEnable);
  EXPECT_EQ(recorded.rtsControl, LineControl::kEnable);
  LineSettings got;
  ASSERT_TRUE(port->GetSettings(got).ok());
  EXPECT_EQ(got.baudRate, 921600u);
  EXPECT_EQ(got.parity, Parity::kEven);
}

// A refused second open leaves the out-parameter null and names the port in its message. OpenCount
// counts only the two opens that succeeded.
TEST_F(ScriptedPortTest, SecondOpenIsBusyUntilTheFirstCloses) {
  auto first = Open();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Name(), "COM3");
  EXPECT_TRUE(device_->IsOpen());

  std::unique_ptr<ISerialPort> second;
  PortError error = backend_.Open("COM3", second);
  EXPECT_FALSE(second);
  EXPECT_EQ(error.kind, PortErrorKind::kBusy);
  EXPECT_NE(error.message.find("COM3"), std::string::npos) << error.message;
  EXPECT_TRUE(device_->IsOpen()) << "the refused open must not close the first";

  first.reset();
  EXPECT_FALSE(device_->IsOpen());
  std::unique_ptr<ISerialPort> again;
  error = backend_.Open("COM3", again);
  EXPECT_TRUE(again);
  EXPECT_TRUE(error.ok());
  EXPECT_EQ(device_->OpenCount(), 2);
}

// The failure set by FailOpen is returned unchanged in kind, code and message. Passing a default
// PortError lifts it, and the failed attempt does not count as an open.
TEST_F(ScriptedPortTest, FailOpenReturnsThatErrorUntilLifted) {
  PortError denied;
  denied.kind = PortErrorKind::kPermissionDenied;
  denied.code = EACCES;
  denied.message = "open COM3: Permission denied";
  device_->FailOpen(denied);

  std::unique_ptr<ISerialPort> port;
  PortError error = backend_.Open("COM3", port);
  EXPECT_FALSE(port);
  EXPECT_EQ(error.kind, denied.kind);
  EXPECT_EQ(error.code, denied.code);
  EXPECT_EQ(error.message, denied.message);
  EXPECT_FALSE(device_->IsOpen());
  EXPECT_EQ(device_->OpenCount(), 0);

  device_->FailOpen(PortError{});
  EXPECT_TRUE(backend_.Open("COM3", port).ok());
  EXPECT_TRUE(port);
  EXPECT_EQ(device_->OpenCount(), 1);
}

// Open resets the out-parameter even on failure, so the port already held there is closed, and the
// device reports closed. Names are compared exactly, so lowercase com3 is not found, and adding an
// existing name returns the same device.
TEST_F(ScriptedPortTest, UnknownNameIsNotFoundAndLeavesNoPort) {
  // A port already in the out-parameter is dropped: after a failed open it is null.
  std::unique_ptr<ISerialPort> port = Open();
  ASSERT_TRUE(port);
  PortError error = backend_.Open("COM4", port);
  EXPECT_FALSE(port);
  EXPECT_FALSE(device_->IsOpen());
  EXPECT_EQ(error.kind, PortErrorKind::kNotFound);
  EXPECT_EQ(error.message, "open COM4: no such port");
  EXPECT_EQ(backend_.Device("COM4"), nullptr);
  error = backend_.Open("com3", port);
  EXPECT_EQ(error.kind, PortErrorKind::kNotFound) << "names are used verbatim";
  EXPECT_EQ(backend_.AddDevice("COM3"), device_) << "one device per name";
}

// Each pass opens a new port. The previous one is destroyed at the end of its pass, so the next
// open is not refused as busy. The reply's list {1, 3} shows 1, then 3, then 3, so the loop reads
// once two polls in a row agree on a nonzero count. Meanwhile the test thread reads device state,
// and the count of written frames must never go down.
TEST_F(ScriptedPortTest, ExchangesFromAWorkerThreadWhileTheTestWatches) {
  device_->SetResponder([](const Bytes& request) {
    return ScriptedReply{{request[0], 0x04, 0xAB}, {1, 3}};
  });
  // The byte (uint8_t)i wraps after 255. Each pass compares only its own request's first byte, so
  // the wrap does no harm.
  constexpr int kExchanges = 300;
  std::atomic<int> good{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kExchanges; ++i) {
      auto port = Open();
      if (!port) break;
      const Bytes request = {static_cast<uint8_t>(i), 0x04};
      Send(*port, request);
      uint32_t previous = 0;
      for (int polls = 0; polls < 10; ++polls) {
        const uint32_t waiting = Poll(*port);
        if (waiting != 0 && waiting == previous) {
          if (ReadAll(*port) == Bytes{static_cast<uint8_t>(i), 0x04, 0xAB}) ++good;
          break;
        }
        previous = waiting;
      }
    }
    done = true;
  });
  std::size_t lastSeen = 0;
  while (!done.load()) {
    const std::size_t n = device_->Written().size();
    EXPECT_GE(n, lastSeen);
    lastSeen = n;
    (void)device_->PollCount();
    (void)device_->IsOpen();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(good.load(), kExchanges);
  EXPECT_EQ(device_->Written().size(), static_cast<std::size_t>(kExchanges));
  EXPECT_EQ(device_->OpenCount(), kExchanges);
}

// The waits of the program expressed on WaitForInput, in virtual time: the scripted port
// sleeps on the test's clock, so every end time below is exact.
class ScriptedWaitTest : public ::testing::Test {
 protected:
  // A reply in the manner of the request/reply exchange: the first byte within silentMs, then
  // the count unchanged over one interval ends it.
  struct Outcome {
    PortErrorKind kind = PortErrorKind::kNone;
    std::size_t bytes = 0;  // waiting at the end (reply) or read (page)
    uint32_t endMs = 0;     // virtual time from the write to the end of the wait
  };

  // Interval, silence limit and idle limit are in virtual milliseconds. kPage is the page size in
  // bytes that PageWait reads.
  static constexpr uint32_t kIntervalMs = 5;
  static constexpr uint32_t kSilentMs = 100;
  static constexpr uint32_t kIdleMs = 1000;
  static constexpr std::size_t kPage = 4096;

  // The device exists before any test starts, so HangUp and PlugIn act on the one name the backend
  // knows.
  void SetUp() override { device_ = backend_.AddDevice("COM3"); }

  // The reply is queued after the open and before the write, so it answers this request. start_ is
  // taken after the write, so each endMs counts from the write.
  std::unique_ptr<ISerialPort> Start(ScriptedReply reply) {
    std::unique_ptr<ISerialPort> port;
    EXPECT_TRUE(backend_.Open("COM3", port).ok());
    if (!port) return port;
    device_->QueueReply(std::move(reply));
    std::size_t written = 0;
    const uint8_t request[] = {0x01, 0x04};
    EXPECT_TRUE(port->Write(request, sizeof request, written).ok());
    start_ = clock_.TickCount();
    return port;
  }

  // The first wait allows kSilentMs for any byte. Each later wait asks for more than the current
  // count within one interval, and an unchanged count ends the reply. Trace of "in pieces": 10
  // bytes at 2 ms, 25 at 7, 39 at 9, then nothing by 14, so the wait ends at 9 + 5 = 14.
  Outcome ReplyWait(ISerialPort& port) {
    uint32_t count = 0;
    PortError e = port.WaitForInput(0, kSilentMs, count);
    while (e.ok() && count > 0) {
      uint32_t now = 0;
      e = port.WaitForInput(count, kIntervalMs, now);
      if (now == count) break;
      count = now;
    }
    return {e.kind, count, clock_.TickCount() - start_};
  }

  // A page in the manner of the download: read as it comes, done at its size, given up after
  // the idle limit without a byte.
  Outcome PageWait(ISerialPort& port) {
    // Each pass waits up to kIdleMs for any byte and reads what is waiting, capped to the room
    // left. Trace of "tail late by 16 ms": it reads 2048 at 2 ms, 1952 at 4 ms and 96 at 20 ms,
    // ending at 4096 and 20 ms.
    std::vector<uint8_t> page(kPage);
    std::size_t have = 0;
    PortError e;
    while (have < kPage) {
      uint32_t waiting = 0;
      e = port.WaitForInput(0, kIdleMs, waiting);
      // A zero count after the idle limit ends the page with what it has: 4000 bytes at 2 + 1000
      // ms when the tail comes at 1003.
      if (!e.ok() || waiting == 0) break;
      std::size_t got = 0;
      e = port.Read(page.data() + have, std::min<std::size_t>(waiting, kPage - have), got);
      if (!e.ok()) break;
      have += got;
    }
    return {e.kind, have, clock_.TickCount() - start_};
  }

  // clock_ is declared before backend_, so it is built first and the address passed to backend_
  // points at a constructed clock.
  VirtualClock clock_;
  ScriptedSerialBackend backend_{&clock_};
  std::shared_ptr<ScriptedDevice> device_;
  uint32_t start_ = 0;
};

// The expected bytes and end time for one scripted reply. The reply's third part is a list of
// virtual-time arrivals, each a {ms, total count} pair.
struct WaitCase {
  const char* what;
  ScriptedReply reply;
  std::size_t bytes;
  uint32_t endMs;
};

// The "exactly one interval" case expects bytes arriving at the deadline itself to count: 39 bytes
// at 2 + 5 = 7 ms extend the reply, which then ends at 12 ms. With one millisecond more, it stops
// at 7 ms with 10 bytes. In the case paced by polls, each look costs no time and only the final
// interval does.
TEST_F(ScriptedWaitTest, ReplyEndsOnceTheCountHoldsForOneInterval) {
  const WaitCase cases[] = {
      {"in pieces", {Sequence(39, 0), {}, {{2, 10}, {7, 25}, {9, 39}}}, 39, 9 + kIntervalMs},
      {"a pause of exactly one interval", {Sequence(39, 0), {}, {{2, 10}, {2 + kIntervalMs, 39}}}, 39,
       2 + 2 * kIntervalMs},
      {"a pause longer than an interval cuts it", {Sequence(39, 0), {}, {{2, 10}, {3 + kIntervalMs, 39}}}, 10,
       2 + kIntervalMs},
      {"paced by polls: each look brings the next piece", {Sequence(39, 0), {10, 25, 39}, {}}, 39, kIntervalMs},
      {"silent port", {{}, {}, {}}, 0, kSilentMs},
      {"first byte on the last millisecond", {Sequence(3, 0), {}, {{kSilentMs, 3}}}, 3, kSilentMs + kIntervalMs},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto port = Start(c.reply);
    ASSERT_TRUE(port);
    const Outcome got = ReplyWait(*port);
    EXPECT_EQ(got.kind, PortErrorKind::kNone);
    EXPECT_EQ(got.bytes, c.bytes);
    EXPECT_EQ(got.endMs, c.endMs);
  }
}

TEST_F(ScriptedWaitTest, PageEndsAtItsSizeOrAfterTheIdleLimit) {
  const WaitCase cases[] = {
      {"whole at once", {Sequence(kPage, 0), {}, {{1, kPage}}}, kPage, 1},
      {"tail late by 16 ms", {Sequence(kPage, 0), {}, {{2, 2048}, {4, 4000}, {20, kPage}}}, kPage, 20},
      {"tail later than the idle limit", {Sequence(kPage, 0), {}, {{2, 4000}, {3 + kIdleMs, kPage}}}, 4000,
       2 + kIdleMs},
      {"silent port", {{}, {}, {}}, 0, kIdleMs},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto port = Start(c.reply);
    ASSERT_TRUE(port);
    const Outcome got = PageWait(*port);
    EXPECT_EQ(got.kind, PortErrorKind::kNone);
    EXPECT_EQ(got.bytes, c.bytes);
    EXPECT_EQ(got.endMs, c.endMs);
  }
}

// Trace: 8 bytes are there at 0 ms, which is more than 7, so the first wait returns at once. The
// second wait needs more than 8 and sleeps until 30 ms, when the count reaches 20. A zero timeout
// then returns the count without sleeping.
TEST_F(ScriptedWaitTest, WaitingBeyondACountIgnoresTheBytesAlreadyThere) {
  auto port = Start({Sequence(20, 0), {}, {{0, 8}, {30, 20}}});
  ASSERT_TRUE(port);
  uint32_t waiting = 0;
  ASSERT_TRUE(port->WaitForInput(7, 50, waiting).ok());
  EXPECT_EQ(waiting, 8u) << "already more than 7: no time spent";
  EXPECT_EQ(clock_.TickCount() - start_, 0u);
  ASSERT_TRUE(port->WaitForInput(8, 50, waiting).ok());
  EXPECT_EQ(waiting, 20u);
  EXPECT_EQ(clock_.TickCount() - start_, 30u);
  ASSERT_TRUE(port->WaitForInput(20, 0, waiting).ok());
  EXPECT_EQ(waiting, 20u) << "a zero timeout only looks";
  EXPECT_EQ(clock_.TickCount() - start_, 30u);
}

// PlugIn at the top of each pass brings the device back after the previous pass hung it up. The
// reply is due at 500 ms, so the wait can only end at the hang-up. The count is preset to 99 to
// show that it is reset to 0.
TEST_F(ScriptedWaitTest, AHangUpEndsTheWaitWhenItHappens) {
  for (const uint32_t afterMs : {0u, 30u}) {
    SCOPED_TRACE(afterMs);
    device_->PlugIn();
    auto port = Start({Sequence(4, 0), {}, {{500, 4}}});
    ASSERT_TRUE(port);
    device_->HangUp(afterMs);
    uint32_t waiting = 99;
    const PortError e = port->WaitForInput(0, 2000, waiting);
    EXPECT_EQ(e.kind, PortErrorKind::kHangUp) << e.message;
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(clock_.TickCount() - start_, afterMs);
    EXPECT_NE(e.message.find("COM3"), std::string::npos) << e.message;
  }
}

// Once hung up, every call on the old handle fails with kHangUp and reports 0 bytes moved. The
// only written frame is Start's request. The name stays unknown until PlugIn, and closing the dead
// handle leaves the new open untouched.
TEST_F(ScriptedWaitTest, AHungUpPortStaysDeadAndTheNameComesBackOnPlugIn) {
  auto old = Start({Sequence(4, 0), {}, {}});
  ASSERT_TRUE(old);
  device_->HangUp();

  QueueStatus status;
  EXPECT_EQ(old->QueryStatus(status).kind, PortErrorKind::kHangUp);
  uint8_t buffer[8];
  std::size_t n = 99;
  EXPECT_EQ(old->Read(buffer, sizeof buffer, n).kind, PortErrorKind::kHangUp);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(old->Write(buffer, 2, n).kind, PortErrorKind::kHangUp);
  EXPECT_EQ(n, 0u);
  LineSettings settings;
  EXPECT_EQ(old->GetSettings(settings).kind, PortErrorKind::kHangUp);
  EXPECT_EQ(old->SetSettings(settings).kind, PortErrorKind::kHangUp);
  EXPECT_EQ(device_->Written().size(), 1u) << "nothing reaches a device that is gone";

  std::unique_ptr<ISerialPort> again;
  EXPECT_EQ(backend_.Open("COM3", again).kind, PortErrorKind::kNotFound);
  EXPECT_FALSE(again);

  device_->PlugIn();
  ASSERT_TRUE(backend_.Open("COM3", again).ok()) << "the old handle does not hold the port";
  EXPECT_EQ(old->QueryStatus(status).kind, PortErrorKind::kHangUp) << "the old handle stays dead";
  old.reset();
  EXPECT_TRUE(device_->IsOpen()) << "closing the dead handle leaves the new open alone";
  ASSERT_TRUE(again->QueryStatus(status).ok());
  EXPECT_EQ(status.inQueue, 0u) << "a fresh open starts empty";
}

// Opening twice without a replug gives the same instance. A hang-up and replug with no port open
// still gives a new one. ReportNoInstance makes the instance empty.
TEST_F(ScriptedWaitTest, TheInstanceChangesOnlyWhenTheDeviceIsPluggedBack) {
  const auto instance = [&] {
    std::unique_ptr<ISerialPort> port;
    EXPECT_TRUE(backend_.Open("COM3", port).ok());
    return port ? port->Instance() : std::string("(not open)");
  };
  const std::string first = instance();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(instance(), first);

  // Pulled and plugged back while no port was open: nothing hung up, yet it is another one.
  device_->HangUp();
  device_->PlugIn();
  const std::string second = instance();
  EXPECT_NE(second, first);
  EXPECT_EQ(instance(), second);

  device_->ReportNoInstance();
  EXPECT_EQ(instance(), "");
}

}  // namespace
}  // namespace zv
