// The live chart of the desktop program: readings the main window tells its observers of, on
// its window thread, reach the chart window on the GUI thread, which opens on the window's
// request and shows the whole or the last minutes as readings come.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chart/live_chart.h"
#include "dialog/orvik_dlg.h"
#include "dialog/resource.h"
#include "framework/environment.h"
#include "chart/chart_window.h"
#include "framework/qt/qt_view.h"
#include "framework/winapp.h"
#include "link/crc16.h"
#include "platform/clock.h"
#include "platform/scripted_port.h"
#include "qt_test_support.h"

namespace {

using zfw::testing::OnWindowThread;
using zfw::testing::ProcessUntil;

// Parses a stamp written the way the logger's file writes it into seconds. A stamp the parser
// rejects fails the test and returns kUndated. Every expected time below is derived through this
// function, so the expectations follow the file's own rules.
double Stamp(const std::string& text) {
  double t = zan::kUndated;
  EXPECT_TRUE(zan::ParseStamp(text.data(), text.data() + text.size(), t)) << text;
  return t;
}

// Builds a reading at the given device time. Power is volts times amps, so the defaults give -24
// W, and the charge is fixed at 1.5 so that the counter can be checked to come from it.
zv::Measurement At(int year, int month, int day, int hour, int minute, float seconds, float volts = 12.0f,
                   float amps = -2.0f) {
  zv::Measurement m;
  m.time = zv::DeviceTime{year, month, day, hour, minute, seconds};
  m.voltage = volts;
  m.current = amps;
  m.power = volts * amps;
  m.charge = 1.5f;
  return m;
}

// Each case pairs a device time with the seconds that the file's stamp for the same moment parses
// to. A time that is not a real date must give an undated sample.
TEST(LiveChartSample, TakesTheLoggersTimeByTheFilesRules) {
  struct Case {
    zv::Measurement m;
    double t;  // kUndated for none
  };
  const std::vector<Case> cases = {
      {At(2015, 3, 7, 14, 5, 9.5f), Stamp("07_03_2015 14:05:09,50")},
      {At(2024, 2, 29, 23, 59, 59.99f), Stamp("29_02_2024 23:59:59,99")},
      {At(2015, 3, 7, 14, 5, 60.25f), Stamp("07_03_2015 14:06:00,25")},  // a leap second's stamp
      {At(2023, 2, 29, 0, 0, 0.0f), zan::kUndated},                       // no such day
      {At(2015, 13, 1, 0, 0, 0.0f), zan::kUndated},
      {At(1999, 12, 31, 23, 0, 0.0f), zan::kUndated},                     // before the logger's epoch
      {At(2015, 3, 7, 24, 0, 0.0f), zan::kUndated},
      {At(2015, 3, 7, 0, 0, -1.0f), zan::kUndated},
  };
  // The time is the only field that depends on the date being valid: voltage, current, power and
  // counter are checked in every case, dated or not.
  for (const Case& c : cases) {
    const zan::Sample s = SampleOf(c.m);
    // Undated cases are checked with IsDated rather than by equality, so the test does not depend
    // on which value marks a sample as undated.
    if (zan::IsDated(c.t)) {
      EXPECT_DOUBLE_EQ(s.t, c.t) << c.m.time.year << "-" << c.m.time.month << "-" << c.m.time.day;
    } else {
      EXPECT_FALSE(zan::IsDated(s.t)) << c.m.time.year << "-" << c.m.time.month << "-" << c.m.time.day;
    }
    EXPECT_FLOAT_EQ(s.voltage, c.m.voltage);
    EXPECT_FLOAT_EQ(s.current, c.m.current);
    EXPECT_FLOAT_EQ(s.power, c.m.power);
    EXPECT_FLOAT_EQ(s.counter, c.m.charge);
  }
}

// The chart's front end alone: a thread of the test's stands in for the window thread.
class LiveChartOnQt : public ::testing::Test {
 protected:
  // A reading every ten seconds from 10:00:00 on 1 March 2025, for `minutes` minutes.
  void SendMinutes(int fromSecond, int minutes) {
    OnWindowThread([&] {
      for (int t = fromSecond; t < fromSecond + 60 * minutes; t += 10) {
        // The hour and minute come from the running second: t = 1250 gives 10:20:50.
        chart.OnMeasurement(At(2025, 3, 1, 10 + t / 3600, t / 60 % 60, static_cast<float>(t % 60)));
      }
      return 0;
    });
  }
  void Open(int language) {
    // OnChartAsked is called on the window thread, but the window appears on the GUI thread. The
    // test therefore pumps Qt events until the window is visible and speaks the asked language.
    OnWindowThread([&] {
      chart.OnChartAsked(language);
      return 0;
    });
    ASSERT_TRUE(ProcessUntil([&] {
      return chart.Window() != nullptr && chart.Window()->isVisible() && chart.Window()->Language() == language;
    }));
  }
  // Counts whichever series the window currently shows, whether live readings or a file.
  std::size_t Samples() { return chart.Window()->Shown()->samples.size(); }
  void ChooseSpan(int index) {
    QComboBox* box = chart.Window()->liveSpanBox();
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so the
    // signal is raised by hand.
    emit box->activated(index);  // the person's pick
  }

  // The seconds of the first reading SendMinutes sends, the zero point of every expected view edge
  // below.
  const double start = Stamp("01_03_2025 10:00:00,00");
  zfw::QtView view;
  // Members are built in declaration order, so the view exists before the chart that takes it and
  // outlives it.
  LiveChart chart{view};
};

TEST_F(LiveChartOnQt, KeepsEveryReadingSinceTheStartAndOpensOnTheRequestOnly) {
  SendMinutes(0, 20);
  zfw::testing::Drain();
  // Readings arrive while no window exists. The chart must keep them without opening anything.
  EXPECT_EQ(chart.Window(), nullptr) << "no chart before the person asks for one";

  Open(1);
  zch::ChartWindow* window = chart.Window();
  ASSERT_EQ(Samples(), 120u) << "the readings from before the chart opened are all there";
  EXPECT_DOUBLE_EQ(window->Shown()->samples.front().t, start);
  EXPECT_DOUBLE_EQ(window->Shown()->samples.back().t, start + 1190);
  EXPECT_FLOAT_EQ(window->Shown()->samples.back().voltage, 12.0f);
  EXPECT_EQ(window->windowTitle(), "Zentrova");
  EXPECT_EQ(window->LiveSpan(), 0);
  EXPECT_DOUBLE_EQ(window->Plot()->ViewFrom(), start);
  EXPECT_NEAR(window->Plot()->ViewTo(), start + 1190, 1e-3);

  SendMinutes(1200, 1);
  // One more minute adds 6 readings, at 1200 to 1250 s. Because the whole view shows the end, its
  // right edge follows the newest reading.
  ASSERT_TRUE(ProcessUntil([&] { return Samples() == 126u; })) << "readings after the opening come too";
  EXPECT_NEAR(window->Plot()->ViewTo(), start + 1250, 1e-3) << "the whole view follows the newest";
  EXPECT_DOUBLE_EQ(window->Plot()->ViewFrom(), start);

  Open(0);
  // Open(0) here must reuse the window and only switch its language, leaving the samples
  // untouched.
  EXPECT_EQ(chart.Window(), window) << "a second request raises the same window";
  EXPECT_EQ(window->Language(), 0);
  EXPECT_EQ(Samples(), 126u);
}

TEST_F(LiveChartOnQt, TheLastMinutesShowTheirSpanAndFollowTheNewReadings) {
  SendMinutes(0, 20);
  Open(1);
  ASSERT_EQ(Samples(), 120u);
  const double newest = start + 1190;
  struct Case {
    int index;
    int minutes;
  };
  // Twenty minutes of readings: the last hour is all of them.
  for (const Case c : {Case{1, 1}, Case{2, 5}, Case{3, 15}, Case{4, 60}}) {
    ChooseSpan(c.index);
    EXPECT_EQ(chart.Window()->LiveSpan(), c.minutes);
    // The left edge is newest minus the span, clipped at the first reading. Index 2 (5 min) gives
    // 1190 - 300 = 890 s. Index 4 (60 min) reaches before start and so gives start.
    EXPECT_NEAR(chart.Window()->Plot()->ViewFrom(), std::max(start, newest - 60.0 * c.minutes), 1e-3) << c.minutes;
    EXPECT_NEAR(chart.Window()->Plot()->ViewTo(), newest, 1e-3) << c.minutes;
  }

  ChooseSpan(2);
  // Two minutes from 1200 s add 12 readings, making 132, with the newest at 1310 s. The
  // five-minute view then runs from 1010 to 1310.
  SendMinutes(1200, 2);
  ASSERT_TRUE(ProcessUntil([&] { return Samples() == 132u; }));
  EXPECT_NEAR(chart.Window()->Plot()->ViewTo(), start + 1310, 1e-3) << "five minutes up to the newest";
  EXPECT_NEAR(chart.Window()->Plot()->ViewFrom(), start + 1310 - 300, 1e-3);

  // Dragged back in time, the view stays there as readings come.
  chart.Window()->Plot()->SetView(start + 100, start + 400);
  // After a manual SetView, new readings must not move the view, even though a span was chosen.
  SendMinutes(1320, 1);
  ASSERT_TRUE(ProcessUntil([&] { return Samples() == 138u; }));
  EXPECT_NEAR(chart.Window()->Plot()->ViewFrom(), start + 100, 1e-3);
  EXPECT_NEAR(chart.Window()->Plot()->ViewTo(), start + 400, 1e-3);

  // Whole time again: from start to the newest reading, 1370 s, the last of the minute sent at
  // 1320.
  ChooseSpan(0);
  EXPECT_DOUBLE_EQ(chart.Window()->Plot()->ViewFrom(), start);
  EXPECT_NEAR(chart.Window()->Plot()->ViewTo(), start + 1370, 1e-3);
}

// Readings that come while no chart window is open, or while the chart window shows a file,
// go into the live series at once and wait nowhere else; the Chart button brings the live view
// back after a file, with every reading.
TEST_F(LiveChartOnQt, ReadingsWaitInNoFeedAndTheLiveViewComesBackAfterAFile) {
  // Each minute is drained before the next is sent. While no window is open, at most one delivery
  // may sit waiting.
  for (int minute = 0; minute < 20; ++minute) {
    SendMinutes(60 * minute, 1);
    zfw::testing::Drain();
    ASSERT_LE(chart.Waiting(), 1u) << "no chart open, minute " << minute;
  }
  Open(1);
  ASSERT_EQ(Samples(), 120u);

  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zentrova-live-chart-file.txt";
  std::ofstream(file, std::ios::binary) << "Zentrova-24 N7\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\n"
                                        << "01_03_2025 09:00:00,00 \t0,00 \t12,80 \t0,00\r\n"
                                        << "01_03_2025 09:00:01,00 \t0,00 \t12,80 \t0,00\r\n";
  QString error;
  // Opening a file replaces the shown series with the file's two rows. The live series keeps
  // growing elsewhere.
  ASSERT_TRUE(chart.Window()->OpenFile(QString::fromStdString(file.string()), error)) << error.toStdString();
  std::filesystem::remove(file);
  EXPECT_EQ(Samples(), 2u) << "the file is shown";
  SendMinutes(1200, 1);
  // Readings sent while a file is shown must be taken in, not left queued, and the file must stay
  // on screen.
  EXPECT_TRUE(ProcessUntil([&] { return chart.Waiting() == 0; })) << "the readings do not pile up under a file";
  EXPECT_EQ(Samples(), 2u) << "the file stays shown";

  // Asking for the chart again brings the live series back: 120 + 6 = 126 readings.
  Open(1);  // the Chart button
  ASSERT_TRUE(ProcessUntil([&] { return chart.Window()->ShowsLive(); }));
  ASSERT_EQ(Samples(), 126u) << "the live view is back with every reading";
  EXPECT_TRUE(chart.Window()->liveSpanBox()->isVisible());
  EXPECT_DOUBLE_EQ(chart.Window()->Plot()->ViewFrom(), start);
  EXPECT_NEAR(chart.Window()->Plot()->ViewTo(), start + 1250, 1e-3);
  SendMinutes(1260, 1);
  ASSERT_TRUE(ProcessUntil([&] { return Samples() == 132u; })) << "and goes on growing";
  EXPECT_NEAR(chart.Window()->Plot()->ViewTo(), start + 1310, 1e-3);
}

TEST_F(LiveChartOnQt, TheSpanChoiceSpeaksTheWindowsLanguage) {
  Open(0);
  QComboBox* box = chart.Window()->liveSpanBox();
  // Five span choices, whole time and four last-minutes spans, whose captions follow the window's
  // language.
  ASSERT_EQ(box->count(), 5);
  EXPECT_TRUE(box->isVisible()) << "the live view offers the choice";
  EXPECT_EQ(box->itemText(0), "Всё время");
  EXPECT_EQ(box->itemText(2), "Последние 5 мин");
  ChooseSpan(3);
  chart.Window()->languageAction()->trigger();
  EXPECT_EQ(box->itemText(0), "Whole time");
  EXPECT_EQ(box->itemText(3), "Last 15 min");
  // Only the captions change with the language; the chosen span of 15 minutes is kept.
  EXPECT_EQ(chart.Window()->LiveSpan(), 15) << "the choice stays";
}

TEST_F(LiveChartOnQt, TheTitleNamesTheLoggerOnceTheWindowKnowsIt) {
  Open(1);
  EXPECT_EQ(chart.Window()->windowTitle(), "Zentrova");
  zv::OperationEnd end;
  end.operation = zv::Operation::kConfigurationRead;
  end.result = zv::Result::kDone;
  end.configuration = zv::LoggerConfiguration{};
  end.configuration->identity.deviceName = "Zentrova-24 N00123";
  // Both the end of a configuration read and a logger coming back are reported on the window
  // thread. Each one re-titles the window with the device name it carries.
  OnWindowThread([&] {
    chart.OnOperationEnded(end);
    return 0;
  });
  EXPECT_TRUE(ProcessUntil([&] { return chart.Window()->windowTitle() == "Zentrova — Zentrova-24 N00123"; }));

  zv::LoggerIdentity back;
  back.deviceName = "Zentrova-12 N00007";
  OnWindowThread([&] {
    chart.OnLoggerBack(back);
    return 0;
  });
  EXPECT_TRUE(ProcessUntil([&] { return chart.Window()->windowTitle() == "Zentrova — Zentrova-12 N00007"; }));
}

// A register reply of the logger: address, code, byte count, registers high byte first, CRC.
std::vector<uint8_t> RegisterReply(uint8_t code, const std::vector<uint16_t>& registers) {
  // The frame starts with address 0x01, then the function code, then the byte count, which is
  // twice the number of registers.
  std::vector<uint8_t> f{0x01, code, static_cast<uint8_t>(2 * registers.size())};
  for (uint16_t r : registers) {
    f.push_back(static_cast<uint8_t>(r >> 8));
    f.push_back(static_cast<uint8_t>(r & 0xFF));
  }
  // The CRC goes low byte first, unlike the registers, which go high byte first.
  const uint16_t crc = zv::Crc16ModbusBytes(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(crc & 0xFF));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

// The whole way, as the program runs it: the real main window on its window thread polls a
// scripted logger, and its Chart button opens the chart of what it read.
TEST(LiveChartOfTheMainWindow, TheChartButtonOpensTheReadingsOfTheLivePoll) {
  CWinApp app{"zentrova"};
  zv::SteadyClock clock;
  zv::ScriptedSerialBackend ports;
  zv::FixedPortTable table{{"/dev/ttyLOGGER"}};
  zfw::QtView view;
  LiveChart chart(view);
  // The environment is set before the main window thread starts, and it is cleared only after that
  // thread is joined.
  zfw::SetEnvironment(zfw::Environment{&view, &clock});
  // Version 110, serial 123, 24 V; then 12.00 V and 10.00 A at 14:05:09.5 on 7 March 2015.
  const auto config = RegisterReply(0x64, {110, 123, 50, 300, 24, 33, 0, 0, 0, 0});
  const auto live = RegisterReply(0x04, {0, 0, 1000, 0, 0, 100, 2500, 0, 0, 0, 0, 9500, 14 << 8 | 5, 3 << 8 | 7, 15, 0, 0});
  // The reply is chosen by the request's function code: 0x64 gets the configuration, and any other
  // code gets the live registers.
  ports.AddDevice("/dev/ttyLOGGER")->SetResponder([config, live](const std::vector<uint8_t>& request) {
    return zv::ScriptedReply{request.at(1) == 0x64 ? config : live, {}};
  });
  // Set when DoModal returns, which happens once the main window is closed.
  std::atomic<bool> done{false};
  std::thread windowThread([&] {
    COrvikDlg dlg(PortAccess{&ports, &table, {}});
    dlg.AddEventObserver(&chart);
    dlg.DoModal();
    done = true;
  });
  ASSERT_TRUE(ProcessUntil([&] { return view.Window() != nullptr && view.Window()->isVisible(); }));
  auto* combo = static_cast<QComboBox*>(view.Widget(IDC_PORT));
  ASSERT_TRUE(ProcessUntil([&] { return combo->count() == 2; }));
  // The port is picked through the activated signal, as a person's pick would be. The test then
  // waits for the poll to report data received.
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  ASSERT_TRUE(ProcessUntil([&] { return static_cast<QLabel*>(view.Widget(IDC_STATUS))->text() == "Данные приняты"; }));

  auto* button = static_cast<QAbstractButton*>(view.Widget(IDC_CHART));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "График");
  button->click();
  ASSERT_TRUE(ProcessUntil([&] { return chart.Window() != nullptr && chart.Window()->isVisible(); }));
  // The chart takes the main window's language, 0, the same language as the captions checked
  // above.
  EXPECT_EQ(chart.Window()->Language(), 0);
  // The title comes from the identity in the configuration reply, not from any live reading.
  EXPECT_EQ(chart.Window()->windowTitle(), "Zentrova — Zentrova-24 N00123");
  ASSERT_TRUE(ProcessUntil([&] { return !chart.Window()->Shown()->samples.empty(); }));
  const zan::Sample first = chart.Window()->Shown()->samples.front();
  EXPECT_DOUBLE_EQ(first.t, Stamp("07_03_2015 14:05:09,50"));
  EXPECT_FLOAT_EQ(first.voltage, 12.0f);
  EXPECT_FLOAT_EQ(first.current, 10.0f);
  EXPECT_FLOAT_EQ(first.power, 120.0f);

  // Closing the window ends DoModal, and the thread is joined before the environment it uses is
  // cleared.
  view.Window()->close();
  EXPECT_TRUE(ProcessUntil([&] { return done.load(); }));
  windowThread.join();
  zfw::SetEnvironment(zfw::Environment{});
}

}  // namespace
