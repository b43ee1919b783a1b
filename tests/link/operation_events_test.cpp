// What the window tells its observers as each exchange ends: every operation on the window
// thread with each way it can end, in both languages, against the scripted logger.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/event_log.h"
#include "support/logger_fixture.h"

namespace {

using ztest::Bytes;
using Strings = std::vector<std::string>;

// The failure text given to every failed open in this file; kLost below repeats it after "lost: ",
// so the expected lines follow whatever this says.
constexpr char kOpenFailure[] = "open /dev/ttyLOGGER: No such file or directory";

// How the logger answers the request of the operation under test.
enum class Fault { kNone, kSilent, kNoPort, kCrc, kShort, kCut, kException, kClockAtRegister5Only };

// The proper answer of an answering logger, spoiled the way the fault says.
zv::ScriptedReply Answer(const Bytes& request, Fault fault) {
  Bytes proper;
  // The second request byte chooses the proper reply: 0x64 a configuration reply, 0x04 a
  // measurement, 0x10 an acknowledgement, 0x65 a sealed two-byte frame. Any other byte gets an
  // empty reply, as if the logger were silent. at() throws std::out_of_range on a request too
  // short for the byte it reads.
  switch (request.at(1)) {
    case 0x64: proper = ztest::ConfigurationReply(ztest::kLoggerConfig); break;
    case 0x04: proper = ztest::MeasurementReply(ztest::kLoggerReadings); break;
    case 0x10:
      // Under this fault only the write whose fourth byte is 5 is acknowledged. The first attempt,
      // at another register, goes unanswered, which sends the sync into its second attempt, as the
      // SyncSecondAttempt rows expect.
      if (fault == Fault::kClockAtRegister5Only && request.at(3) != 5) return {};
      // The acknowledgement echoes the register and the count, each read big-endian from request
      // bytes 2–3 and 4–5. A request starting 01 10 00 05 00 04 gives Acknowledgement(5, 4).
      proper = ztest::Acknowledgement(static_cast<uint16_t>(request.at(2) << 8 | request.at(3)),
                                      static_cast<uint16_t>(request.at(4) << 8 | request.at(5)));
      break;
    case 0x65: proper = ztest::Sealed({0x01, 0x65}); break;
    default: return {};
  }
  // kNone, kNoPort and kClockAtRegister5Only leave the reply alone and fall to the default.
  // kNoPort acts on the port open in the test instead.
  switch (fault) {
    case Fault::kSilent: return {};
    case Fault::kCrc: return {ztest::CrcSwapped(proper), {}};
    // kShort keeps only the address byte and the function code: two bytes with no CRC, which the
    // rows expect as a receive error.
    case Fault::kShort: return {Bytes{0x01, proper[1]}, {}};
    case Fault::kCut: return {ztest::Cut(proper, 6), {}};
    // kException sets the high bit of the function code and carries code 4. It is sealed so that
    // it passes the CRC, and the sync and erase rows expect that code in their text.
    case Fault::kException: return {ztest::Sealed({0x01, static_cast<uint8_t>(proper[1] | 0x80), 0x04}), {}};
    default: return {proper, {}};
  }
}

// kEraseRefused presses Erase like kErase but answers its question with Cancel. kPoll fires one
// live-poll tick by hand.
enum class Action { kPick, kSetConfig, kSyncClock, kErase, kEraseRefused, kPoll };

// One table row holds the action and how the logger answers it. It also holds the language (1
// selects English; any other value keeps the default, whose texts the rows give in Russian) and
// every line the event log must hold, in order.
struct EventCase {
  const char* name;
  Action action;
  Fault fault;
  int language;
  Strings events;
};

// Each row starts from a fresh fixture with the log observing the window, so the lines compared
// are only those of the one action.
class OperationEvents : public ztest::LoggerFixture, public ::testing::WithParamInterface<EventCase> {
 protected:
  void SetUp() override {
    // The base setup runs first, and the observer is then added to the dialog it leaves.
    LoggerFixture::SetUp();
    dlg->AddEventObserver(&log);
  }
  // Drives one action the way the person would. Every branch but kPick selects the port first;
  // kPick picks it as the action itself.
  void Run(Action action) {
    switch (action) {
      case Action::kPick: Pick(kPort); break;
      case Action::kSetConfig: SelectPort(kPort); Click(IDC_SET_CONFIG); break;
      case Action::kSyncClock: SelectPort(kPort); Click(IDC_SYNC_CLOCK); break;
      case Action::kErase:
      case Action::kEraseRefused:
        SelectPort(kPort);
        // The answer is queued before the click so that it is waiting when the erase asks: OK for
        // kErase, Cancel for kEraseRefused.
        view.QueueMessageBoxAnswer(action == Action::kErase ? IDOK : IDCANCEL);
        Click(IDC_ERASE);
        // The erase wait's ticks alone, so that no live poll runs between them.
        while (TimerArmed(COrvikDlg::kTimerEraseWait)) {
          // Each step moves the test clock 500 ms and calls the erase-wait handler directly. The
          // loop stops only once the window disarms that timer.
          clock.Advance(500);
          dlg->OnTimer(COrvikDlg::kTimerEraseWait);
        }
        break;
      // One live-poll tick called directly, not through the loop, so exactly one poll runs.
      case Action::kPoll: SelectPort(kPort); dlg->OnTimer(COrvikDlg::kTimerLivePoll); break;
    }
  }
  ztest::EventLog log;
};

TEST_P(OperationEvents, EachEndIsToldOnceWithItsKindAndTheTextShown) {
  const EventCase& c = GetParam();
  if (c.language == 1) English();
  const Fault fault = c.fault;
  // The fault is captured by value, so the responder holds its own copy.
  device->SetResponder([fault](const Bytes& request) { return Answer(request, fault); });
  // For kNoPort the responder is still installed, but the open fails first. The expected lines
  // therefore start with kLost, before the operation's port error.
  if (fault == Fault::kNoPort) {
    device->FailOpen(zv::PortError{zv::PortErrorKind::kNotFound, 2, kOpenFailure});
  }

  Run(c.action);

  // Lines are compared whole and in order, so an extra event, such as a measurement line, fails
  // the row as surely as a wrong text.
  EXPECT_EQ(log.lines, c.events);
  // The text told is the one on screen, except for a refusal, which shows nothing new.
  ASSERT_FALSE(log.ends.empty());
  if (log.ends.back().result != zv::Result::kCancelled) {
    EXPECT_EQ(log.ends.back().text, Text(IDC_STATUS));
  }
}

// kLost is the loss line for an open failing with kOpenFailure. kReadings is the line told for
// kLoggerReadings, ahead of the poll's done line; its P is 24.00 × 12.34 = 296.16.
const std::string kLost = std::string("lost: ") + kOpenFailure;
const std::string kReadings = "measurement 07_03_2015 14:05:9.50 U 24.00 I 12.34 P 296.16 Q -3.14";

// Each row's name becomes its test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OperationEvents,
    ::testing::Values(
        EventCase{"ReadDoneEn", Action::kPick, Fault::kNone, 1, {"configuration read: done \"Successfully\""}},
        EventCase{"ReadDoneRu", Action::kPick, Fault::kNone, 0, {"configuration read: done \"Успешно\""}},
        EventCase{"ReadSilentEn", Action::kPick, Fault::kSilent, 1,
                  {"configuration read: no reply \"No communication with the device\""}},
        EventCase{"ReadSilentRu", Action::kPick, Fault::kSilent, 0,
                  {"configuration read: no reply \"Нет связи с устройством\""}},
        EventCase{"ReadNoPortEn", Action::kPick, Fault::kNoPort, 1,
                  {kLost, "configuration read: port error \"No communication with the device\""}},
        EventCase{"ReadNoPortRu", Action::kPick, Fault::kNoPort, 0,
                  {kLost, "configuration read: port error \"Нет связи с устройством\""}},
        EventCase{"ReadCrcEn", Action::kPick, Fault::kCrc, 1, {"configuration read: CRC error \"CRC error\""}},
        EventCase{"ReadCrcRu", Action::kPick, Fault::kCrc, 0, {"configuration read: CRC error \"Ошибка CRC\""}},
        EventCase{"ReadShortEn", Action::kPick, Fault::kShort, 1, {"configuration read: receive error \"Receive error\""}},
        EventCase{"ReadShortRu", Action::kPick, Fault::kShort, 0, {"configuration read: receive error \"Ошибка приема\""}},
        EventCase{"ReadCutEn", Action::kPick, Fault::kCut, 1, {"configuration read: receive error \"Incomplete reply\""}},
        EventCase{"ReadCutRu", Action::kPick, Fault::kCut, 0, {"configuration read: receive error \"Неполный ответ\""}},
        EventCase{"ReadExceptionEn", Action::kPick, Fault::kException, 1,
                  {"configuration read: receive error \"Reading configuration\""}},
        EventCase{"ReadExceptionRu", Action::kPick, Fault::kException, 0,
                  {"configuration read: receive error \"Чтение конфигурации\""}},

        EventCase{"SetDoneEn", Action::kSetConfig, Fault::kNone, 1, {"set configuration: done \"Request\""}},
        EventCase{"SetDoneRu", Action::kSetConfig, Fault::kNone, 0, {"set configuration: done \"Запрос\""}},
        EventCase{"SetSilentEn", Action::kSetConfig, Fault::kSilent, 1,
                  {"set configuration: no reply \"No communication with the device\""}},
        EventCase{"SetSilentRu", Action::kSetConfig, Fault::kSilent, 0,
                  {"set configuration: no reply \"Нет связи с устройством\""}},
        EventCase{"SetNoPortEn", Action::kSetConfig, Fault::kNoPort, 1,
                  {kLost, "set configuration: port error \"No communication with the device\""}},
        EventCase{"SetNoPortRu", Action::kSetConfig, Fault::kNoPort, 0,
                  {kLost, "set configuration: port error \"Нет связи с устройством\""}},
        EventCase{"SetCrcEn", Action::kSetConfig, Fault::kCrc, 1, {"set configuration: CRC error \"CRC error\""}},
        EventCase{"SetCrcRu", Action::kSetConfig, Fault::kCrc, 0, {"set configuration: CRC error \"Ошибка CRC\""}},
        EventCase{"SetExceptionEn", Action::kSetConfig, Fault::kException, 1,
                  {"set configuration: receive error \"Request\""}},
        EventCase{"SetExceptionRu", Action::kSetConfig, Fault::kException, 0,
                  {"set configuration: receive error \"Запрос\""}},

        EventCase{"SyncDoneEn", Action::kSyncClock, Fault::kNone, 1, {"sync clock: done \"Successfully\""}},
        EventCase{"SyncDoneRu", Action::kSyncClock, Fault::kNone, 0, {"sync clock: done \"Успешно\""}},
        EventCase{"SyncSecondAttemptEn", Action::kSyncClock, Fault::kClockAtRegister5Only, 1,
                  {"sync clock: done \"Recording data\""}},
        EventCase{"SyncSecondAttemptRu", Action::kSyncClock, Fault::kClockAtRegister5Only, 0,
                  {"sync clock: done \"Запись данных\""}},
        EventCase{"SyncSilentEn", Action::kSyncClock, Fault::kSilent, 1, {"sync clock: no reply \"No data \""}},
        EventCase{"SyncSilentRu", Action::kSyncClock, Fault::kSilent, 0, {"sync clock: no reply \"Нет данных\""}},
        EventCase{"SyncNoPortEn", Action::kSyncClock, Fault::kNoPort, 1, {kLost, "sync clock: port error \"No data \""}},
        EventCase{"SyncNoPortRu", Action::kSyncClock, Fault::kNoPort, 0, {kLost, "sync clock: port error \"Нет данных\""}},
        EventCase{"SyncCrcEn", Action::kSyncClock, Fault::kCrc, 1, {"sync clock: CRC error \"CRC error\""}},
        EventCase{"SyncCrcRu", Action::kSyncClock, Fault::kCrc, 0, {"sync clock: CRC error \"Ошибка CRC\""}},
        // A refusal is no clock set, and says why.
        EventCase{"SyncExceptionEn", Action::kSyncClock, Fault::kException, 1,
                  {"sync clock: receive error \"The logger refused the write (exception code 4)\""}},
        EventCase{"SyncExceptionRu", Action::kSyncClock, Fault::kException, 0,
                  {"sync clock: receive error \"Регистратор отклонил запись (код исключения 4)\""}},

        EventCase{"EraseDoneEn", Action::kErase, Fault::kNone, 1, {"erase: done \"Successfully\""}},
        EventCase{"EraseDoneRu", Action::kErase, Fault::kNone, 0, {"erase: done \"Успешно\""}},
        EventCase{"EraseRefusedEn", Action::kEraseRefused, Fault::kNone, 1, {"erase: cancelled \"\""}},
        EventCase{"EraseRefusedRu", Action::kEraseRefused, Fault::kNone, 0, {"erase: cancelled \"\""}},
        // The erase wait runs its 300 ticks, then the decoder finds nothing.
        EventCase{"EraseSilentEn", Action::kErase, Fault::kSilent, 1, {"erase: no reply \"Receive error\""}},
        EventCase{"EraseSilentRu", Action::kErase, Fault::kSilent, 0, {"erase: no reply \"Ошибка приема\""}},
        EventCase{"EraseNoPortEn", Action::kErase, Fault::kNoPort, 1, {kLost, "erase: port error \"Receive error\""}},
        EventCase{"EraseNoPortRu", Action::kErase, Fault::kNoPort, 0, {kLost, "erase: port error \"Ошибка приема\""}},
        EventCase{"EraseCrcEn", Action::kErase, Fault::kCrc, 1, {"erase: CRC error \"CRC error\""}},
        EventCase{"EraseCrcRu", Action::kErase, Fault::kCrc, 0, {"erase: CRC error \"Ошибка CRC\""}},
        EventCase{"EraseExceptionEn", Action::kErase, Fault::kException, 1,
                  {"erase: receive error \"The logger refused the write (exception code 4)\""}},
        EventCase{"EraseExceptionRu", Action::kErase, Fault::kException, 0,
                  {"erase: receive error \"Регистратор отклонил запись (код исключения 4)\""}},

        EventCase{"PollDoneEn", Action::kPoll, Fault::kNone, 1, {kReadings, "poll: done \"Data accepted\""}},
        EventCase{"PollDoneRu", Action::kPoll, Fault::kNone, 0, {kReadings, "poll: done \"Данные приняты\""}},
        EventCase{"PollSilentEn", Action::kPoll, Fault::kSilent, 1, {"poll: no reply \"No data \""}},
        EventCase{"PollSilentRu", Action::kPoll, Fault::kSilent, 0, {"poll: no reply \"Нет данных\""}},
        EventCase{"PollNoPortEn", Action::kPoll, Fault::kNoPort, 1, {kLost, "poll: port error \"No data \""}},
        EventCase{"PollNoPortRu", Action::kPoll, Fault::kNoPort, 0, {kLost, "poll: port error \"Нет данных\""}},
        EventCase{"PollCrcEn", Action::kPoll, Fault::kCrc, 1, {"poll: CRC error \"CRC error\""}},
        EventCase{"PollCrcRu", Action::kPoll, Fault::kCrc, 0, {"poll: CRC error \"Ошибка CRC\""}},
        // A reply cut short changes no reading: no measurement is told.
        EventCase{"PollCutEn", Action::kPoll, Fault::kCut, 1, {"poll: receive error \"Incomplete reply\""}},
        EventCase{"PollCutRu", Action::kPoll, Fault::kCut, 0, {"poll: receive error \"Неполный ответ\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// An English-only fixture for the tests that look at what an event carries beyond its line.
class LoggerEvents : public ztest::LoggerFixture {
 protected:
  void SetUp() override {
    LoggerFixture::SetUp();
    dlg->AddEventObserver(&log);
    English();
  }
  ztest::EventLog log;
};

// The configuration comes on the end event itself, so its values are checked without reading any
// dialog member.
TEST_F(LoggerEvents, AConfigurationReadTellsWhatItReadWithoutAnyMember) {
  // Fields left out of the designated initialiser keep their defaults.
  Answering({.version = 8, .serial = 77, .shuntMillivolts = 75, .shuntAmps = 500, .nominalVoltage = 12, .word = 0x1096});
  Pick(kPort);
  ASSERT_EQ(log.ends.size(), 1u);
  ASSERT_TRUE(log.ends[0].configuration);
  const zv::LoggerConfiguration& c = *log.ends[0].configuration;
  EXPECT_EQ(c.identity.version, 8);
  EXPECT_EQ(c.identity.serialNumber, 77);
  // The name joins the nominal voltage with the serial padded to five digits. 12 and 77 give
  // Zentrova-12 N00077, as the default logger's 24 and 123 give Zentrova-24 N00123.
  EXPECT_EQ(c.identity.deviceName, "Zentrova-12 N00077");
  EXPECT_EQ(c.nominalVoltage, 12u);
  EXPECT_EQ(c.shuntMillivolts, 75u);
  EXPECT_EQ(c.shuntAmps, 500u);
  EXPECT_TRUE(c.shuntSettable);
  EXPECT_FLOAT_EQ(c.recordPeriod, 1.5f);
  EXPECT_TRUE(c.eventRecording);
  EXPECT_EQ(c.configWord, 0x1096);

  // A logger whose shunt is fixed says so.
  log.Clear();
  Answering({.version = 110, .serial = 5, .nominalVoltage = 24, .word = 0x0021});
  Pick(kPort);
  ASSERT_EQ(log.ends.size(), 1u);
  ASSERT_TRUE(log.ends[0].configuration);
  EXPECT_FALSE(log.ends[0].configuration->shuntSettable);
  EXPECT_FALSE(log.ends[0].configuration->eventRecording);
}

// A read that succeeds after a loss is told with an extra back line; a read with no loss before it
// gets none.
TEST_F(LoggerEvents, TheLoggerIsBackWhenAReadAnswersAfterTheLoss) {
  Answering();
  device->FailOpen(zv::PortError{zv::PortErrorKind::kNotFound, 2, kOpenFailure});
  Pick(kPort);
  device->FailOpen(zv::PortError{});
  // The expected lines show that this pick reads the configuration and is followed by the back
  // line.
  Pick(kPort);
  Pick(kPort);  // nothing was lost since
  // The back line gives the version, serial and device name of the logger that returned.
  EXPECT_EQ(log.lines, (Strings{kLost, "configuration read: port error \"No communication with the device\"",
                                "configuration read: done \"Successfully\"", "back: 8 123 Zentrova-24 N00123",
                                "configuration read: done \"Successfully\""}));
}

// ---- a logger unplugged and plugged back ----------------------------------------------------

class PluggedBack : public LoggerEvents {
 protected:
  // kGone is the failure the hung-up device reports, not kOpenFailure. kWaiting is the status
  // while the window waits for the port.
  static constexpr char kGone[] = "lost: open /dev/ttyLOGGER: no such port";
  static constexpr char kWaiting[] = "Logger disconnected, waiting…";
  // The logger answered, then its cable came out: the next live poll finds no port.
  void LoseTheLogger() {
    Answering();
    Pick(kPort);
    // The read's own lines are cleared, so the log holds only what the loss tells.
    log.Clear();
    device->HangUp();
    // The poll after HangUp is what finds the port gone.
    dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  }
};

TEST_F(PluggedBack, TheLossIsToldOnceAndTheSameLoggerGoesOnWithTheLivePoll) {
  LoseTheLogger();
  // The loss is told before the poll's own end.
  EXPECT_EQ(log.lines, (Strings{kGone, "poll: port error \"No data \""}));
  // Exactly one box, for the failed open.
  ASSERT_EQ(view.MessageBoxes().size(), 1u);
  EXPECT_EQ(view.MessageBoxes()[0].text, "Error opening port");
  // The port list falls back to entry 0 while the logger is gone.
  EXPECT_EQ(Control(IDC_PORT).curSel, 0);
  EXPECT_EQ(Text(IDC_STATUS), kWaiting);
  // The live poll stops and the port watch takes over at 1000 ms; the period is compared as a
  // std::optional.
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerLivePoll));
  EXPECT_EQ(dlg->Loop().TimerPeriod(COrvikDlg::kTimerPortWatch), std::optional<UINT>(1000));

  // Still gone: the watch looks, opens nothing for long and asks nothing.
  log.Clear();
  // The write count is taken now so that any request sent by the watch would show.
  const auto written = device->Written().size();
  dlg->OnTimer(COrvikDlg::kTimerPortWatch);
  dlg->OnTimer(COrvikDlg::kTimerPortWatch);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(device->Written().size(), written);
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(view.MessageBoxes().size(), 1u);
  EXPECT_EQ(Text(IDC_STATUS), kWaiting);

  // PlugIn brings back the same default logger, so the watch's read tells back.
  device->PlugIn();
  dlg->OnTimer(COrvikDlg::kTimerPortWatch);
  EXPECT_EQ(log.lines, (Strings{"configuration read: done \"Successfully\"", "back: 8 123 Zentrova-24 N00123"}));
  // The list points again at the busy port's entry, which lies above 0.
  EXPECT_EQ(Control(IDC_PORT).curSel, dlg->BusyPortEntry());
  EXPECT_GT(Control(IDC_PORT).curSel, 0);
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerPortWatch));
  EXPECT_TRUE(TimerArmed(COrvikDlg::kTimerLivePoll));
  // Coming back opens no new box.
  EXPECT_EQ(view.MessageBoxes().size(), 1u);
}

TEST_F(PluggedBack, AHangUpUnderAnOpenPortIsTheLossAtOnce) {
  Answering();
  Pick(kPort);
  log.Clear();
  // The cable comes out while the poll waits for its reply: the device's own time runs on
  // past the loss as the request goes out, and no reply comes.
  device->HangUp(50);
  // dynamic_cast to a reference throws std::bad_cast if the device's clock is not a VirtualClock.
  auto& deviceTime = dynamic_cast<zv::VirtualClock&>(device->Clock());
  device->SetResponder([&deviceTime](const Bytes&) {
    // 100 per request carries the device's time beyond the 50 given to HangUp.
    deviceTime.Advance(100);
    return zv::ScriptedReply{};
  });
  // The test clock, not the device's, measures how long the poll waited.
  const uint32_t before = clock.TickCount();
  dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  EXPECT_LT(clock.TickCount() - before, 1000u) << "the wait ends with the hang-up";
  ASSERT_EQ(log.lines.size(), 2u);
  // Here the poll's no-reply comes before the loss, the reverse of LoseTheLogger, where the open
  // fails before any request.
  EXPECT_EQ(log.lines[0], "poll: no reply \"No data \"");
  // rfind at position 0 is a prefix test, so the rest of the line is not pinned.
  EXPECT_EQ(log.lines[1].rfind("lost: ", 0), 0u) << log.lines[1];
  EXPECT_EQ(view.MessageBoxes().size(), 1u);
  EXPECT_EQ(Text(IDC_STATUS), kWaiting);
}

TEST_F(PluggedBack, AnotherLoggerIsNotTheLostOneBack) {
  LoseTheLogger();
  log.Clear();
  // A different serial, 777, on the same port.
  Answering({.version = 8, .serial = 777, .shuntMillivolts = 50, .shuntAmps = 300, .nominalVoltage = 24, .word = 0x0021});
  device->PlugIn();
  dlg->OnTimer(COrvikDlg::kTimerPortWatch);
  // No back line: only the lost serial coming back counts as back.
  EXPECT_EQ(log.lines, Strings{"configuration read: done \"Successfully\""});
  EXPECT_EQ(dlg->m_nSerialNumber, 777);
  EXPECT_TRUE(TimerArmed(COrvikDlg::kTimerLivePoll)) << "the new logger is polled as after a pick";
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerPortWatch));
}

TEST_F(PluggedBack, PickingNoEndsTheWatch) {
  LoseTheLogger();
  // Entry 0 is no port, and choosing it stops the watch.
  PickIndex(0);
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerPortWatch));
  log.Clear();
  device->PlugIn();
  const auto written = device->Written().size();
  // The handler is called directly though its timer is disarmed, so this checks that it does
  // nothing on its own, even with the device plugged in.
  dlg->OnTimer(COrvikDlg::kTimerPortWatch);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(device->Written().size(), written);
  EXPECT_EQ(Control(IDC_PORT).curSel, 0);

  // The next failure is a loss of its own, with its box.
  device->HangUp();
  Pick(kPort);
  EXPECT_EQ(view.MessageBoxes().size(), 2u);
}

// The cable out and back in between two live polls, too quickly for any open to fail: the
// port opens on a new instance of the device, and who answers there is read before the poll.
struct QuickReplugCase {
  const char* name;
  uint16_t serialBack;  // the serial number of the logger plugged back
  bool instanceKnown;   // whether the backend can tell one instance from another
  Strings events;       // what the poll after the replug tells
  int serialShown;      // who the window takes the logger to be afterwards
};

// Reuses PluggedBack's constants and English setup, with a table of who comes back.
class QuickReplug : public PluggedBack, public ::testing::WithParamInterface<QuickReplugCase> {};

TEST_P(QuickReplug, TheNextPollReadsWhoIsThereFirst) {
  const QuickReplugCase& c = GetParam();
  if (!c.instanceKnown) device->ReportNoInstance();
  Answering();
  Pick(kPort);
  // One normal poll first, so the logger has been polled on this instance before the replug.
  dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  log.Clear();
  // Counted after that poll, so the checks below see only the replug poll's request.
  const auto written = device->Written().size();

  // HangUp and PlugIn back to back, with no tick between them, so no open ever fails.
  device->HangUp();
  device->PlugIn();
  Answering({.version = 8, .serial = c.serialBack, .shuntMillivolts = 50, .shuntAmps = 300, .nominalVoltage = 24,
             .word = 0x0021});
  dlg->OnTimer(COrvikDlg::kTimerLivePoll);

  EXPECT_EQ(log.lines, c.events);
  const auto asked = device->Written();
  // Exactly one request. With instances known it is the configuration request in place of the
  // measurement; without, it is the plain measurement request.
  ASSERT_EQ(asked.size(), written + 1);
  EXPECT_EQ(asked.back(), c.instanceKnown ? ztest::kConfigRequest : ztest::kMeasurementRequest);
  // Without instance information the window keeps serial 123, although 777 now answers.
  EXPECT_EQ(dlg->m_nSerialNumber, c.serialShown);
  EXPECT_TRUE(view.MessageBoxes().empty()) << "no open failed";
  EXPECT_GT(Control(IDC_PORT).curSel, 0);
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerPortWatch));
  EXPECT_TRUE(TimerArmed(COrvikDlg::kTimerLivePoll));

  // Read once: the polls after it go on as before.
  log.Clear();
  // The poll after the read is a measurement again, told as kReadings and then done.
  dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[1], "poll: done \"Data accepted\"");
  EXPECT_EQ(device->Written().back(), ztest::kMeasurementRequest);
}

// The loss told when the port opens on a new instance; unlike kGone, it comes with no failed open.
constexpr char kReplugged[] = "lost: /dev/ttyLOGGER: the device was unplugged and plugged back";

INSTANTIATE_TEST_SUITE_P(
    Table, QuickReplug,
    ::testing::Values(
        QuickReplugCase{"TheSameLogger", 123, true,
                        {kReplugged, "configuration read: done \"Successfully\"", "back: 8 123 Zentrova-24 N00123"}, 123},
        QuickReplugCase{"AnotherLogger", 777, true, {kReplugged, "configuration read: done \"Successfully\""}, 777},
        // Where the backend cannot tell (Win32), the poll goes on as it always did.
        QuickReplugCase{"ABackendThatCannotTell", 777, false,
                        {kReadings, "poll: done \"Data accepted\""},
                        123}),
    [](const auto& info) { return std::string(info.param.name); });

// A write the person asks for just after a quick replug (an erase's question holds the poll
// that would have seen it): nothing reaches the device plugged in, who is there is read
// instead, and the person is told, even when it is the same logger.
struct WriteAfterReplugCase {
  const char* name;
  int button;
  uint16_t serialBack;
  const char* end;
};

class WriteAfterQuickReplug : public PluggedBack, public ::testing::WithParamInterface<WriteAfterReplugCase> {};

TEST_P(WriteAfterQuickReplug, SendsNothingReadsWhoIsThereAndSaysSo) {
  const WriteAfterReplugCase& c = GetParam();
  Answering();
  Pick(kPort);
  dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  log.Clear();
  // Boxes are counted first, so the check below counts only those this click opens.
  const std::size_t boxes = view.MessageBoxes().size();
  device->HangUp();
  device->PlugIn();
  Answering({.version = 8, .serial = c.serialBack, .shuntMillivolts = 50, .shuntAmps = 300, .nominalVoltage = 24,
             .word = 0x0021});
  const auto written = device->Written().size();
  // An erase asks first, and OK lets it go on until the replug is found.
  if (c.button == IDC_ERASE) view.QueueMessageBoxAnswer(IDOK);

  Click(c.button);

  const auto asked = device->Written();
  ASSERT_EQ(asked.size(), written + 1);
  EXPECT_EQ(asked.back(), ztest::kConfigRequest) << "only who is there was asked";
  ASSERT_GE(log.lines.size(), 3u);
  EXPECT_EQ(log.lines.front(), kReplugged);
  EXPECT_EQ(log.lines[1], "configuration read: done \"Successfully\"");
  // c.end is the last line, after the loss and the read.
  EXPECT_EQ(log.lines.back(), c.end);
  EXPECT_EQ(dlg->m_nSerialNumber, c.serialBack);
  const auto shown = view.MessageBoxes();
  ASSERT_EQ(shown.size(), boxes + (c.button == IDC_ERASE ? 2u : 1u)) << "the erase's question, then why nothing was done";
  // The last box's text appears inside the event line, which quotes what the box said.
  EXPECT_NE(std::string(c.end).find(shown.back().text), std::string::npos) << shown.back().text;
  EXPECT_EQ(Text(IDC_STATUS), shown.back().text);
  // The live poll resumes, and no erase wait is left running.
  EXPECT_TRUE(TimerArmed(COrvikDlg::kTimerLivePoll));
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerEraseWait));
}

// Both end lines are port errors whose quoted text names what was not done.
constexpr char kNotWritten[] =
    "set configuration: port error \"The device was unplugged and plugged back: the configuration was not written\"";
constexpr char kNotErased[] = "erase: port error \"The device was unplugged and plugged back: nothing was erased\"";

INSTANTIATE_TEST_SUITE_P(Table, WriteAfterQuickReplug,
                         ::testing::Values(WriteAfterReplugCase{"SetConfigurationSameLogger", IDC_SET_CONFIG, 123, kNotWritten},
                                           WriteAfterReplugCase{"SetConfigurationAnotherLogger", IDC_SET_CONFIG, 777, kNotWritten},
                                           WriteAfterReplugCase{"EraseSameLogger", IDC_ERASE, 123, kNotErased},
                                           WriteAfterReplugCase{"EraseAnotherLogger", IDC_ERASE, 777, kNotErased}),
                         [](const auto& info) { return std::string(info.param.name); });

// A port that was never read fails with a box but, with no logger to wait for, arms no watch,
// unlike LoseTheLogger.
TEST_F(PluggedBack, APortNeverReadIsRefusedWithoutAWatch) {
  device->FailOpen(zv::PortError{zv::PortErrorKind::kNotFound, 2, kOpenFailure});
  Pick(kPort);
  EXPECT_EQ(view.MessageBoxes().size(), 1u);
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerPortWatch));
}

// ---- a logger that stays plugged in but stops answering ---------------------------------------

class FallingSilent : public LoggerEvents {
 protected:
  // Only the start of the line is fixed; the rest carries the silent time.
  static constexpr char kSilence[] = "silent: the logger does not answer: no reply for ";
  void SetUp() override {
    LoggerEvents::SetUp();
    // The limit is set before the pick, with a logger that answered there.
    dlg->m_nSilenceLimitMs = 2000;
    Answering();
    Pick(kPort);
    log.Clear();
  }
  void Silence() {
    // Every request gets an empty reply.
    device->SetResponder([](const Bytes&) { return zv::ScriptedReply{}; });
  }
  int LostLines() const {
    int n = 0;
    // rfind at 0 counts the lines that start with "silent: ".
    for (const std::string& line : log.lines) n += line.rfind("silent: ", 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(FallingSilent, TwoSecondsWithoutAReplyAreTheLossWithoutABoxAndTheSameLoggerGoesOn) {
  Silence();
  const uint32_t before = clock.TickCount();
  int polls = 0;
  // Polls until the watch is armed, at most 10 times, so the loop ends even if the watch never
  // arms.
  while (!TimerArmed(COrvikDlg::kTimerPortWatch) && polls < 10) {
    dlg->OnTimer(COrvikDlg::kTimerLivePoll);
    ++polls;
  }
  // Each poll gave up after a quarter of the limit, so the logger was asked again meanwhile.
  EXPECT_GE(polls, 4);
  const uint32_t took = clock.TickCount() - before;
  EXPECT_GE(took, 2000u);
  // The loss comes less than 600 ms after the limit.
  EXPECT_LT(took, 2000u + 600u);
  // One no-reply line per poll, plus the one silent line.
  ASSERT_EQ(log.lines.size(), static_cast<std::size_t>(polls) + 1u);
  EXPECT_EQ(log.lines[0], "poll: no reply \"No data \"");
  EXPECT_EQ(log.lines.back().rfind(kSilence, 0), 0u) << log.lines.back();
  EXPECT_TRUE(view.MessageBoxes().empty()) << "no port failed to open";
  EXPECT_EQ(Control(IDC_PORT).curSel, 0);
  EXPECT_EQ(Text(IDC_STATUS), "Logger disconnected, waiting…");
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerLivePoll));

  // Still silent: the watch's read gets nothing, and the loss is not told again.
  log.Clear();
  dlg->OnTimer(COrvikDlg::kTimerPortWatch);
  EXPECT_EQ(log.lines, Strings{"configuration read: no reply \"No communication with the device\""});
  EXPECT_TRUE(TimerArmed(COrvikDlg::kTimerPortWatch));

  log.Clear();
  Answering();
  // Once the logger answers, the watch's read brings it back with the back line.
  dlg->OnTimer(COrvikDlg::kTimerPortWatch);
  EXPECT_EQ(log.lines, (Strings{"configuration read: done \"Successfully\"", "back: 8 123 Zentrova-24 N00123"}));
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerPortWatch));
  EXPECT_TRUE(TimerArmed(COrvikDlg::kTimerLivePoll));
  EXPECT_GT(Control(IDC_PORT).curSel, 0);
}

// Three silent polls at 500 ms make 1500 ms, under the 2000 ms limit. The answered fourth poll
// starts the count over, so three rounds never add up to a loss.
TEST_F(FallingSilent, RepliesMissedForLessThanTheLimitAreNoLoss) {
  for (int round = 0; round < 3; ++round) {
    Silence();
    for (int i = 0; i < 3; ++i) dlg->OnTimer(COrvikDlg::kTimerLivePoll);
    Answering();
    dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  }
  // On failure the last line is printed to show what was told.
  EXPECT_EQ(LostLines(), 0) << log.lines.back();
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerPortWatch));
  EXPECT_GT(Control(IDC_PORT).curSel, 0);
}

// The window's own way: a silent logger is "No data" after the poll's whole wait, again and again.
TEST_F(FallingSilent, WithoutALimitASilentLoggerIsOnlyNoData) {
  // A limit of 0 disables the silence check.
  dlg->m_nSilenceLimitMs = 0;
  Silence();
  const uint32_t before = clock.TickCount();
  for (int i = 0; i < 2; ++i) dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  // Each poll's whole wait is over 10000 ms, so two polls pass 20000.
  EXPECT_GT(clock.TickCount() - before, 2u * 10000u);
  EXPECT_EQ(log.lines, (Strings{"poll: no reply \"No data \"", "poll: no reply \"No data \""}));
  EXPECT_FALSE(TimerArmed(COrvikDlg::kTimerPortWatch));
}

TEST_F(LoggerEvents, AMeasurementCarriesItsValuesAndTheTextsShown) {
  Answering();
  Pick(kPort);  // version 8, 50 mV / 300 A, 24 V
  log.Clear();
  dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  ASSERT_EQ(log.measurements.size(), 1u);
  const zv::Measurement& m = log.measurements[0];
  // These match kReadings: 07_03_2015 14:05:9.50, U 24, I 12.34, Q -3.14.
  EXPECT_EQ(m.time.year, 2015);
  EXPECT_EQ(m.time.month, 3);
  EXPECT_EQ(m.time.day, 7);
  EXPECT_EQ(m.time.hour, 14);
  EXPECT_EQ(m.time.minute, 5);
  EXPECT_FLOAT_EQ(m.time.seconds, 9.5f);
  EXPECT_FLOAT_EQ(m.voltage, 24.0f);
  EXPECT_FLOAT_EQ(m.current, 12.34f);
  // Power is derived: 24 × 12.34 = 296.16.
  EXPECT_FLOAT_EQ(m.power, m.current * m.voltage);
  // Charge is checked within 1e-6 rather than exactly.
  EXPECT_NEAR(m.charge, -3.14, 1e-6);
  // Each text is the one shown in its field.
  EXPECT_EQ(m.timeText, Text(IDC_DATETIME));
  EXPECT_EQ(m.voltageText, Text(IDC_VOLTAGE));
  EXPECT_EQ(m.currentText, Text(IDC_CURRENT));
  EXPECT_EQ(m.powerText, Text(IDC_POWER));
  EXPECT_EQ(m.chargeText, Text(IDC_CAPACITY));
}

// An observer that leaves at its first event, from inside the call.
class LeavesAtOnce : public zv::IWindowEvents {
 public:
  explicit LeavesAtOnce(COrvikDlg& dlg) : dlg_(dlg) {}
  void OnOperationEnded(const zv::OperationEnd&) override {
    ++calls;
    // The removal happens while the window is still notifying, and the test checks that the others
    // still get the event.
    dlg_.RemoveEventObserver(this);
  }
  int calls = 0;

 private:
  COrvikDlg& dlg_;
};

TEST_F(LoggerEvents, ObserversComeAndGo) {
  Answering();
  ztest::EventLog second;
  LeavesAtOnce leaving(*dlg);
  dlg->AddEventObserver(&leaving);
  dlg->AddEventObserver(&second);
  // Adding the same observer a second time is ignored, so second gets each line once.
  dlg->AddEventObserver(&second);  // once is enough
  Pick(kPort);
  // log leaves after the pick, so it holds only the read.
  dlg->RemoveEventObserver(&log);
  dlg->OnTimer(COrvikDlg::kTimerLivePoll);
  EXPECT_EQ(log.lines, Strings{"configuration read: done \"Successfully\""});
  // second, added after leaving, still gets the read's end, although leaving removed itself during
  // that same notification.
  EXPECT_EQ(second.lines, (Strings{"configuration read: done \"Successfully\"", kReadings, "poll: done \"Data accepted\""}));
  EXPECT_EQ(leaving.calls, 1);
}

}  // namespace
