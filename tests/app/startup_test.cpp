// The whole start-up: the application object runs the main window on a window thread of its
// own until Esc or the close box ends it, and the program then ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/orvik_app.h"
#include "dialog/resource.h"
#include "framework/environment.h"
#include "framework/headless_view.h"
#include "platform/clock.h"
#include "platform/scripted_port.h"
#include "support/reply_frames.h"

namespace {

// Polls about every 10 ms, up to 500 tries (around 5 seconds), and returns whether the condition
// ever held.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs once for each input kind that should close the window.
class StartUp : public ::testing::TestWithParam<zfw::InputEvent::Kind> {};

TEST_P(StartUp, RunsTheWindowUntilItIsClosed) {
  COrvikApp app;
  zfw::HeadlessView view;
  zv::SteadyClock clock;
  zv::ScriptedSerialBackend ports;
  zv::FixedPortTable table;
  // Port access goes to a scripted backend and a fixed port table instead of real serial ports.
  app.m_portAccess = PortAccess{&ports, &table, {}};
  // Installs the environment before AfxWinMain runs, so the window shows in the headless view
  // under this clock.
  zfw::SetEnvironment(zfw::Environment{&view, &clock});

  // AfxWinMain runs on its own thread; the application name is taken from the last part of this
  // path.
  auto done = std::async(std::launch::async, [] { return AfxWinMain("/usr/local/bin/zentrova"); });
  ASSERT_TRUE(WaitFor([&] { return view.Visible(); }));
  EXPECT_EQ(app.m_pszAppName.str(), "zentrova") << "named after the executable";
  EXPECT_EQ(app.m_dwRestartManagerSupportFlags, AFX_RESTART_MANAGER_SUPPORT_RESTART);
  EXPECT_EQ(view.Title(), "Zentrova");
  EXPECT_EQ(view.Icon(), IDR_MAINFRAME);
  // Waits for the language button to show its first label, which shows the window has filled in
  // its controls.
  ASSERT_TRUE(WaitFor([&] { return view.Shown(IDC_LANGUAGE)->text == "РУС/eng"; }));

  // Enter does not close the window; the language toggle works from the view's thread.
  zfw::InputEvent enter;
  enter.kind = zfw::InputEvent::Kind::kEnter;
  // Enter has to leave the window open, which is checked below.
  view.Input(enter);
  zfw::InputEvent click;
  click.kind = zfw::InputEvent::Kind::kClick;
  click.id = IDC_LANGUAGE;
  view.Input(click);
  // The click switches the label to its other form, with the capitals on the other side.
  ASSERT_TRUE(WaitFor([&] { return view.Shown(IDC_LANGUAGE)->text == "рус/ENG"; }));
  EXPECT_TRUE(view.Visible());

  zfw::InputEvent close;
  close.kind = GetParam();
  view.Input(close);
  // Caps the wait for the program to end after the close input at 5 seconds.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(done.get(), 0);
  EXPECT_FALSE(view.Visible());
  // The application no longer holds a main window after it returns.
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_TRUE(view.MessageBoxes().empty());
  // Clears the global environment so the next test does not find this view and clock.
  zfw::SetEnvironment(zfw::Environment{});
}

INSTANTIATE_TEST_SUITE_P(EscAndCloseBox, StartUp,
                         ::testing::Values(zfw::InputEvent::Kind::kEscape, zfw::InputEvent::Kind::kClose));

// What the program's window told, from its own thread.
class Told : public zv::IWindowEvents {
 public:
  // A no-answer loss is tagged "silent: " and any other cause "lost: ", followed by the reason
  // text.
  void OnLoggerLost(zv::LossCause cause, const std::string& why) override {
    Add(std::string(cause == zv::LossCause::kNoAnswer ? "silent: " : "lost: ") + why);
  }
  void OnLoggerBack(const zv::LoggerIdentity& id) override { Add("back: " + std::to_string(id.serialNumber)); }
  // Returns a copy, so the caller reads the lines without holding the lock.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  void Add(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }
  // mutable so that the const Lines() can still lock it.
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// A logger whose power goes off behind an adapter that stays plugged in answers nothing: the
// program's window tells it as gone, not "No data" without end, and goes on when it answers.
TEST(StartUpWithALogger, ALoggerThatStopsAnsweringIsGoneUntilItAnswersAgain) {
  COrvikApp app;
  zfw::HeadlessView view;
  zv::SteadyClock clock;
  zv::ScriptedSerialBackend ports;
  zv::FixedPortTable table{{"/dev/ttyLOGGER"}};
  const auto device = ports.AddDevice("/dev/ttyLOGGER");
  // Shared between the test thread and the responder; the shared_ptr keeps the flag alive for as
  // long as the responder holds it.
  auto silent = std::make_shared<std::atomic<bool>>(false);
  // Called for each request sent to the scripted device; an empty reply means no answer.
  device->SetResponder([silent](const ztest::Bytes& request) -> zv::ScriptedReply {
    if (*silent) return {};
    // A request whose second byte is 0x64 gets a configuration reply carrying serial 123, and one
    // with 0x04 gets a measurement reply.
    if (request.at(1) == 0x64) return {ztest::ConfigurationReply({.version = 8, .serial = 123, .shuntMillivolts = 50, .shuntAmps = 300}), {}};
    if (request.at(1) == 0x04) return {ztest::MeasurementReply({.voltage = 5000}), {}};
    return {};
  });
  Told told;
  app.m_portAccess = PortAccess{&ports, &table, {}};
  app.m_eventObservers.push_back(&told);
  zfw::SetEnvironment(zfw::Environment{&view, &clock});
  auto done = std::async(std::launch::async, [] { return AfxWinMain("/usr/bin/zentrova"); });
  ASSERT_TRUE(WaitFor([&] { return view.Visible(); }));
  zfw::InputEvent pick;
  pick.kind = zfw::InputEvent::Kind::kComboSelect;
  pick.id = IDC_PORT;
  // Picks the port list entry at index 1.
  pick.index = 1;
  view.Input(pick);
  // Waits until the status line shows the "data received" text.
  ASSERT_TRUE(WaitFor([&] { return view.Shown(IDC_STATUS)->text == "Данные приняты"; }));

  *silent = true;
  ASSERT_TRUE(WaitFor([&] { return !told.Lines().empty(); }));
  // rfind(..., 0) == 0 is a prefix test: the first report is a no-answer loss whose reason starts
  // with the given text.
  EXPECT_EQ(told.Lines()[0].rfind("silent: регистратор не отвечает: нет ответа 2.", 0), 0u) << told.Lines()[0];
  EXPECT_TRUE(WaitFor([&] { return view.Shown(IDC_STATUS)->text == "Регистратор отключён, ожидание…"; }));
  // The logger going silent is reported through the status line and the observer, not through a
  // message box.
  EXPECT_TRUE(view.MessageBoxes().empty()) << "no port failed to open";

  *silent = false;
  // Answering again brings exactly one more report, which carries serial 123 from the
  // configuration reply.
  ASSERT_TRUE(WaitFor([&] { return told.Lines().size() == 2; }));
  EXPECT_EQ(told.Lines()[1], "back: 123");
  EXPECT_TRUE(WaitFor([&] { return view.Shown(IDC_STATUS)->text == "Данные приняты"; }));

  zfw::InputEvent close;
  close.kind = zfw::InputEvent::Kind::kClose;
  view.Input(close);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // Closing the window adds no further reports.
  EXPECT_EQ(told.Lines().size(), 2u);
  zfw::SetEnvironment(zfw::Environment{});
}

}  // namespace
