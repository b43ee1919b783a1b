// The Win32 view under wine: a template shown as a real system dialog, the model's states
// read back from the real controls, and input sent to the real controls arriving as the
// window thread's InputEvents.
#include "framework/win32/win32_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/view_test_dialog.h"
#include "tests/windows/win32_probe.h"

namespace zfw {
namespace {

using namespace view_test;  // NOLINT: the shared test dialog's ids and helpers

class Win32ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = std::make_unique<Win32View>();
    tmpl_ = TestTemplate();
    states_ = InitialStates(tmpl_);
    State(kGroup).text = "Логгер";
    State(kStart).text = "Пуск";
    view_->Show(tmpl_, states_, 0, recorder_.Sink());
    dlg_ = view_->Window();
    ASSERT_NE(dlg_, nullptr);
    Focus(kStart);
    recorder_.Take();  // whatever showing the window brought
  }

  void TearDown() override { view_.reset(); }

  ControlState& State(int id) {
    for (ControlState& s : states_) {
      if (s.id == id) return s;
    }
    throw std::out_of_range("no control");
  }
  void* C(int id) { return view_->Control(id); }
  // Tells the view of a change as the window thread does; the next call that waits for the
  // GUI thread sees it applied.
  void Change(const ControlState& s) { view_->OnControlChanged(s); }
  void Focus(int id) {
    view_->OnFocusChanged(id);
    view_->Window();
  }
  // The input the GUI thread turned into events, once it has handled everything sent before.
  std::string Events() {
    view_->Window();
    return Describe(recorder_.Take());
  }

  std::unique_ptr<Win32View> view_;
  DialogTemplate tmpl_;
  std::vector<ControlState> states_;
  Recorder recorder_;
  void* dlg_ = nullptr;
};

TEST_F(Win32ViewTest, TemplateIsShownAsASystemDialogWithTheModelsStates) {
  EXPECT_EQ(probe::Text(dlg_), "Zentrova test");
  EXPECT_TRUE(probe::Visible(dlg_));
  const std::pair<int, const char*> classes[] = {{kGroup, "Button"},   {kToggle, "Button"},
                                                 {kNumber, "Edit"},    {kLabel, "Static"},
                                                 {kCombo, "ComboBox"}, {kProgress, "msctls_progress32"}};
  for (const auto& [id, cls] : classes) EXPECT_STREQ(probe::ClassName(C(id)).c_str(), cls) << id;
  // Every control at its rectangle in the dialog's own units (the combo box is as high as
  // its box, the template's height being the dropped list's).
  for (const DialogItem& item : tmpl_.items) {
    const probe::Rect want = probe::MapDialogUnits(dlg_, {item.rect.x, item.rect.y, item.rect.cx, item.rect.cy});
    const probe::Rect got = probe::ClientRectOf(dlg_, C(item.id));
    EXPECT_EQ(got.x, want.x) << item.id;
    EXPECT_EQ(got.y, want.y) << item.id;
    EXPECT_EQ(got.cx, want.cx) << item.id;
    if (item.id != kCombo) {
      EXPECT_EQ(got.cy, want.cy) << item.id;
    }
  }
  EXPECT_EQ(probe::Text(C(kGroup)), "Логгер");
  EXPECT_EQ(probe::Text(C(kStart)), "Пуск");
  EXPECT_EQ(probe::Text(C(kNumber)), "300");
  EXPECT_EQ(probe::Text(C(kLabel)), "Cells:\r\nPeriod:");
  EXPECT_EQ(probe::ComboCount(C(kCombo)), 2);
  EXPECT_EQ(probe::ComboSel(C(kCombo)), 0);
  EXPECT_EQ(probe::Text(C(kCombo)), "COM1");
  EXPECT_EQ(probe::ProgressHigh(C(kProgress)), 120);
  EXPECT_EQ(probe::ProgressPos(C(kProgress)), 40);
  EXPECT_TRUE(probe::Focused(C(kStart)));
}

// A caption breaks into lines where its text does: a first line too long for the label is cut
// at the label's edge, and the line after it stays in sight. (A control that wrapped words
// by itself would fill the label with the first line's words and push the second out.)
TEST_F(Win32ViewTest, ALabelBreaksLinesOnlyWhereItsTextDoes) {
  const std::string longLine = "Cells of the battery in series and in parallel,";
  State(kLabel).text = longLine + "\r\nPeriod:";
  Change(State(kLabel));
  view_->Window();
  const std::vector<unsigned> withPeriod = probe::Painted(C(kLabel));
  State(kLabel).text = longLine + "\r\nMinute:";
  Change(State(kLabel));
  view_->Window();
  const std::vector<unsigned> withMinute = probe::Painted(C(kLabel));
  ASSERT_FALSE(withPeriod.empty());
  EXPECT_NE(withPeriod, withMinute) << "the label's second line is out of sight";
}

// The window writes a status text before an exchange and another after it, milliseconds
// apart: a label's text replaced within a frame is never put on the screen (each paint costs
// the idle window), the last one is, and whoever asks the view for its controls finds it.
TEST_F(Win32ViewTest, ALabelShowsTheLastTextOfAFrameOnly) {
  void* label = C(kLabel);
  probe::WatchTexts(label);
  State(kLabel).text = "Request";
  Change(State(kLabel));
  State(kLabel).text = "Data accepted";
  Change(State(kLabel));
  // Neither handle asked for again (the view would put the text on at once): the frame ends.
  for (int i = 0; i < 500 && probe::Text(label) != "Data accepted"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(probe::WatchedTexts(), std::vector<std::string>{"Data accepted"});

  State(kLabel).text = "Cells:";
  Change(State(kLabel));
  EXPECT_EQ(probe::Text(C(kLabel)), "Cells:");
}

// Each handler's last state is painted: the window thread's loop ends a frame as it goes to
// wait, and the next handler's texts make a frame of their own.
TEST_F(Win32ViewTest, EachFrameTheWindowThreadEndsIsShown) {
  void* label = C(kLabel);
  probe::WatchTexts(label);
  const char* const texts[] = {"Request", "Data accepted", "Request", "No data "};
  for (std::size_t i = 0; i < std::size(texts); i += 2) {
    State(kLabel).text = texts[i];
    Change(State(kLabel));
    State(kLabel).text = texts[i + 1];
    Change(State(kLabel));
    view_->OnFrameEnd();
  }
  view_->Window();
  EXPECT_EQ(probe::WatchedTexts(), (std::vector<std::string>{"Data accepted", "No data "}));
}

TEST_F(Win32ViewTest, ModelChangesFromTheWindowThreadReachTheRealControls) {
  State(kReadOnly).text = "13,05 В";
  State(kStart).enabled = false;
  State(kToggle).check = 1;
  State(kCheck).check = 1;
  State(kCombo).items = {"COM2", "COM4", "COM7"};
  State(kCombo).curSel = 2;
  State(kCombo).text = "COM7";
  State(kProgress).rangeHigh = 2048;
  State(kProgress).pos = 1000;
  State(kLabel).style &= ~st::WS_VISIBLE;
  for (int id : {kReadOnly, kStart, kToggle, kCheck, kCombo, kProgress, kLabel}) Change(State(id));
  Focus(kNumber);

  EXPECT_EQ(probe::Text(C(kReadOnly)), "13,05 В");
  EXPECT_FALSE(probe::Enabled(C(kStart)));
  EXPECT_TRUE(probe::Enabled(C(kToggle)));
  EXPECT_EQ(probe::Check(C(kToggle)), 1);
  EXPECT_EQ(probe::Check(C(kCheck)), 1);
  EXPECT_EQ(probe::ComboCount(C(kCombo)), 3);
  EXPECT_EQ(probe::ComboEntry(C(kCombo), 1), "COM4");
  EXPECT_EQ(probe::ComboSel(C(kCombo)), 2);
  EXPECT_EQ(probe::Text(C(kCombo)), "COM7");
  EXPECT_EQ(probe::ProgressHigh(C(kProgress)), 2048);
  EXPECT_EQ(probe::ProgressPos(C(kProgress)), 1000);
  EXPECT_FALSE(probe::Visible(C(kLabel)));
  EXPECT_TRUE(probe::Focused(C(kNumber)));

  State(kStart).enabled = true;
  State(kCombo).curSel = -1;
  State(kCombo).text = "";
  State(kLabel).style |= st::WS_VISIBLE;
  for (int id : {kStart, kCombo, kLabel}) Change(State(id));
  view_->Window();
  EXPECT_TRUE(probe::Enabled(C(kStart)));
  EXPECT_EQ(probe::ComboSel(C(kCombo)), -1);
  EXPECT_EQ(probe::Text(C(kCombo)), "");
  EXPECT_TRUE(probe::Visible(C(kLabel)));
  // None of the view's own changes came back as input.
  EXPECT_EQ(Events(), "");
}

TEST_F(Win32ViewTest, ClicksAndPicksArriveAsEventsAndTheModelDecidesTheCheck) {
  probe::Click(C(kToggle));
  EXPECT_EQ(Events(), "focus{101} click{101} ");
  EXPECT_EQ(probe::Check(C(kToggle)), 0);  // until the window thread says otherwise
  probe::Click(C(kStart));
  EXPECT_EQ(Events(), "focus{102} click{102} ");
  probe::Pick(dlg_, C(kCombo), kCombo, 1);
  EXPECT_EQ(Events(), "select{106,1} ");
}

TEST_F(Win32ViewTest, TypingArrivesAsEditTextAndLateEchoesDoNotUndoIt) {
  State(kNumber).text = "";
  Change(State(kNumber));
  Focus(kNumber);
  probe::Type(C(kNumber), "4x2");  // a digits-only edit takes no letter
  EXPECT_EQ(Events(), "edit{103,'4'} edit{103,'42'} ");
  // The window thread echoes the first text while the second is on its way.
  State(kNumber).text = "4";
  Change(State(kNumber));
  EXPECT_EQ(probe::Text(C(kNumber)), "42");
  // Text of the window thread's own wins.
  State(kNumber).text = "300";
  Change(State(kNumber));
  EXPECT_EQ(probe::Text(C(kNumber)), "300");
  EXPECT_EQ(Events(), "");
}

TEST_F(Win32ViewTest, TypingAnEntryIntoTheComboIsTextNotAPick) {
  State(kCombo).curSel = -1;
  State(kCombo).text = "";
  Change(State(kCombo));
  Focus(kCombo);
  probe::Type(C(kCombo), "COM3");
  EXPECT_EQ(Events(), "edit{106,'C'} edit{106,'CO'} edit{106,'COM'} edit{106,'COM3'} ");
  EXPECT_EQ(probe::ComboSel(C(kCombo)), -1);
}

TEST_F(Win32ViewTest, EnterEscDoubleClickAndCloseBoxGoToTheWindow) {
  Focus(kNumber);
  probe::Key(C(kNumber), 'E');
  probe::Key(C(kStart), 'X');
  probe::DoubleClick(dlg_, 30, 200);
  probe::CloseBox(dlg_);
  EXPECT_EQ(Events(), "enter{0} escape{0} dblclick{0,30,200} close{0} ");
  // The window stays until the window thread ends it.
  EXPECT_TRUE(probe::Visible(dlg_));
  view_->Hide();
  EXPECT_EQ(view_->Window(), nullptr);
}

TEST(Win32ViewAbsentTest, AnAbsentControlStaysOffTheScreenWhateverTheModelSays) {
  Win32View view({kStart});
  const DialogTemplate tmpl = TestTemplate();
  std::vector<ControlState> states = InitialStates(tmpl);
  Recorder recorder;
  view.Show(tmpl, states, 0, recorder.Sink());
  EXPECT_FALSE(probe::Visible(view.Control(kStart)));
  for (ControlState& s : states) view.OnControlChanged(s);
  EXPECT_FALSE(probe::Visible(view.Control(kStart)));
  EXPECT_TRUE(probe::Visible(view.Control(kToggle)));
  // No other control moves.
  const probe::Rect toggle = probe::ClientRectOf(view.Window(), view.Control(kToggle));
  const probe::Rect want = probe::MapDialogUnits(view.Window(), {12, 18, 50, 14});
  EXPECT_EQ(toggle.x, want.x);
  EXPECT_EQ(toggle.y, want.y);
}

TEST_F(Win32ViewTest, ModalRequestsAreAnsweredThroughTheAnswerer) {
  std::vector<MessageBoxRequest> boxes;
  view_->SetModalAnswerer([&boxes](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return IDOK;
  });
  std::vector<FileDialogRequest> files;
  view_->SetModalAnswerer([&files](const FileDialogRequest& r) -> std::optional<std::string> {
    files.push_back(r);
    return "C:\\data\\log.txt";
  });
  MessageBoxRequest box{"Стереть данные?", "Zentrova", MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2};
  FileDialogRequest file{false, "txt", "dump.txt", OFN_OVERWRITEPROMPT, "Text|*.txt|All|*.*||"};
  int answer = 0;
  std::optional<std::string> path;
  std::thread([&] {
    answer = view_->MessageBox(box);
    path = view_->FileDialog(file);
  }).join();
  EXPECT_EQ(answer, IDOK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Стереть данные?");
  EXPECT_EQ(boxes[0].type, box.type);
  EXPECT_EQ(path, "C:\\data\\log.txt");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].fileName, "dump.txt");
}

// The system's own message box, owned by the dialog: found by its caption and answered with
// its buttons, as the person would.
void* WaitForTopWindow(const std::string& caption) {
  for (int i = 0; i < 500; ++i) {
    if (void* w = probe::FindTopWindow(caption)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

TEST_F(Win32ViewTest, SystemMessageBoxShowsTheRequestAndReturnsTheAnswer) {
  const struct {
    UINT type;
    int press;
    int answer;
  } cases[] = {{MB_OK | MB_ICONEXCLAMATION, IDOK, IDOK},
               {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, IDCANCEL},
               {MB_OKCANCEL, IDOK, IDOK}};
  for (const auto& c : cases) {
    int answer = 0;
    std::thread asker([&] { answer = view_->MessageBox({"Стереть данные?\r\nВсе записи пропадут.", "Ящик", c.type}); });
    void* box = WaitForTopWindow("Ящик");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(probe::Enabled(dlg_));  // the window waits for the answer
    probe::Answer(box, c.press);
    asker.join();
    EXPECT_EQ(answer, c.answer) << c.type;
    EXPECT_TRUE(probe::Enabled(dlg_));
  }
}

}  // namespace
}  // namespace zfw
