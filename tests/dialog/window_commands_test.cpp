// The window's commands: each comes to what the person's own input comes to. Every case runs
// twice on a fresh window over the same logger, once as the person (clicks, typing, picks)
// and once through the commands, and the two must leave the same requests sent, events told,
// boxes shown, timers armed and controls shown.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/orvik_commands.h"
#include "support/event_log.h"
#include "support/expected_dump.h"
#include "support/logger_fixture.h"

namespace {

using ztest::Bytes;

struct Outcome {
  std::vector<Bytes> written;
  std::vector<std::string> events;
  std::vector<std::string> boxes;
  std::vector<std::string> controls;
  std::vector<UINT_PTR> timers;
};

class WindowCommands;

struct CommandCase {
  const char* name;
  bool portPicked;  // the logger's port picked by the person first, in both runs
  std::function<void(WindowCommands&)> person;
  std::function<void(WindowCommands&, OrvikCommands&)> command;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class WindowCommands : public ztest::LoggerFixture, public ::testing::WithParamInterface<CommandCase> {
 public:
  // The person's input, for the cases.
  using LoggerFixture::Click;
  using LoggerFixture::PickIndex;
  using LoggerFixture::Type;
  using LoggerFixture::view;

  // The logger's port is entry 1 of the list, as zentrova-cli lists it.
  Outcome Run(bool portPicked, const std::function<void(OrvikCommands&)>& act) {
    Rebuild(PortAccess{&ports, &portTable, {kPort}});
    Answering();
    if (portPicked) PickIndex(1);
    const std::size_t writtenBefore = device->Written().size();
    const std::size_t boxesBefore = view.MessageBoxes().size();
    ztest::EventLog events;
    dlg->AddEventObserver(&events);
    OrvikCommands commands(*dlg);
    act(commands);
    dlg->Loop().ProcessPending();
    dlg->RemoveEventObserver(&events);

    Outcome o;
    const auto written = device->Written();
    o.written.assign(written.begin() + static_cast<std::ptrdiff_t>(writtenBefore), written.end());
    o.events = events.lines;
    const auto boxes = view.MessageBoxes();
    for (std::size_t i = boxesBefore; i < boxes.size(); ++i) o.boxes.push_back(boxes[i].text);
    for (const zfw::ControlState& c : dlg->Controls().All()) {
      o.controls.push_back(std::to_string(c.id) + " \"" + c.text + "\" check " + std::to_string(c.check) +
                           (c.enabled ? " on" : " off") + " sel " + std::to_string(c.curSel) + " pos " +
                           std::to_string(c.pos) + " color " + std::to_string(c.barColor));
    }
    for (UINT_PTR id = 1; id <= COrvikDlg::kTimerPortWatch; ++id) {
      if (TimerArmed(id)) o.timers.push_back(id);
    }
    return o;
  }
  // A file of rows for the save dialog to answer with, one for each run: the second must not
  // meet the first one's file and its question.
  void AnswerFileDialog() {
    view.QueueFileDialogAnswer((folder.Path() / ("rows " + std::to_string(++files_) + ".txt")).string());
  }
  void RunLoop(uint32_t ms) { dlg->Loop().RunFor(ms); }

  ztest::ScratchFolder folder;

 private:
  int files_ = 0;
};

TEST_P(WindowCommands, ComeToWhatThePersonsInputComesTo) {
  const CommandCase& c = GetParam();
  const Outcome person = Run(c.portPicked, [&](OrvikCommands&) { c.person(*this); });
  const Outcome command = Run(c.portPicked, [&](OrvikCommands& commands) { c.command(*this, commands); });
  EXPECT_EQ(command.written, person.written);
  EXPECT_EQ(command.events, person.events);
  EXPECT_EQ(command.boxes, person.boxes);
  EXPECT_EQ(command.timers, person.timers);
  EXPECT_EQ(command.controls, person.controls);
}

using W = WindowCommands;
using C = OrvikCommands;

const CommandCase kCases[] = {
    {"language", false, [](W& w) { w.Click(IDC_LANGUAGE); }, [](W&, C& c) { c.SetLanguage(1); }},
    {"pick_port", false, [](W& w) { w.PickIndex(1); }, [](W&, C& c) { c.PickPort(1); }},
    {"pick_no_after_port", true, [](W& w) { w.PickIndex(0); }, [](W&, C& c) { c.PickPort(0); }},
    {"record_at_a_poll_period", true,
     [](W& w) {
       w.Type(IDC_POLL_PERIOD, "500");
       w.AnswerFileDialog();
       w.Click(IDC_RECORD);
       w.RunLoop(2000);
       w.Click(IDC_RECORD);
     },
     [](W& w, C& c) {
       c.SetRecordPollPeriod(500);
       w.AnswerFileDialog();
       c.StartRecording();
       w.RunLoop(2000);
       c.StopRecording();
     }},
    {"record_without_a_file", true,
     [](W& w) {
       w.view.QueueFileDialogAnswer(std::nullopt);
       w.Click(IDC_RECORD);
     },
     [](W& w, C& c) {
       w.view.QueueFileDialogAnswer(std::nullopt);
       c.StartRecording();
     }},
    {"download_switched_on_and_off", true,
     [](W& w) {
       w.AnswerFileDialog();
       w.Click(IDC_RECEIVE);
       w.Click(IDC_RECEIVE);
     },
     [](W& w, C& c) {
       w.AnswerFileDialog();
       c.StartDownload();
       c.StopDownload();
     }},
    {"configuration_written_with_every_value", true,
     [](W& w) {
       w.Type(IDC_RECORD_PERIOD, "1.50");
       w.Type(IDC_SHUNT_MV, "75");
       w.Type(IDC_SHUNT_A, "500");
       w.Click(IDC_EVENT_CHECK);
       w.Click(IDC_SET_CONFIG);
     },
     [](W&, C& c) { c.WriteConfiguration(zv::ConfigurationChange{1.5, 75u, 500u, true}); }},
    {"configuration_written_as_shown", true, [](W& w) { w.Click(IDC_SET_CONFIG); },
     [](W&, C& c) { c.WriteConfiguration({}); }},
    {"clock_set", true, [](W& w) { w.Click(IDC_SYNC_CLOCK); }, [](W&, C& c) { c.SyncClock(); }},
    {"erase_refused", true,
     [](W& w) {
       w.view.QueueMessageBoxAnswer(IDCANCEL);
       w.Click(IDC_ERASE);
     },
     [](W& w, C& c) {
       w.view.QueueMessageBoxAnswer(IDCANCEL);
       c.Erase();
     }},
    {"erase_to_its_end", true,
     [](W& w) {
       w.view.QueueMessageBoxAnswer(IDOK);
       w.Click(IDC_ERASE);
       w.RunLoop(160 * 1000);
     },
     [](W& w, C& c) {
       w.view.QueueMessageBoxAnswer(IDOK);
       c.Erase();
       w.RunLoop(160 * 1000);
     }},
};

INSTANTIATE_TEST_SUITE_P(Acts, WindowCommands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
