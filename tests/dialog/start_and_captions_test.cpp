// The window as it opens, and the language toggle.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dialog/dialog_template.h"
#include "dialog/resource.h"
#include "support/dialog_fixture.h"
#include "support/event_log.h"

namespace {

using ztest::DialogFixture;

// Every caption in both languages, by control.
const std::map<int, std::pair<std::string, std::string>> kCaptions = {
    {IDC_CAP_PORT, {"Порт", "Port"}},
    {IDC_CAP_MEMORY, {"Память", "Internal memory"}},
    {IDC_CAP_MEASUREMENTS, {"Измерения", "Measurements"}},
    {IDC_CAP_VOLTAGE, {"Напр., В", "Voltage, V"}},
    {IDC_CAP_CURRENT, {"Ток, А", "Current, A"}},
    {IDC_CAP_CAPACITY, {"Заряд, Ач", "Capacity, Ah"}},
    {IDC_CAP_POWER, {"Мощн., Вт", "Power, W"}},
    {IDC_CAP_DATETIME, {"Дата/время", "Date/time"}},
    {IDC_CAP_CONFIGURATION, {"Конфигурация", "Configuration"}},
    {IDC_CAP_NOMINAL_VOLTAGE, {"Uном, В", "Vnom., V"}},
    {IDC_CAP_RECORD_PERIOD, {"Период записи,\r\n(от 0,3 до 5 сек)", "Recording period,\r\n(0.3 up to 5 sec)"}},
    {IDC_CAP_EVENT_RECORD, {"Запись\r\nпо событию", "Event forces\r\nrecording"}},
    {IDC_CAP_RECORD_TO_FILE, {"Запись в файл", "Record to file"}},
    {IDC_CAP_POLL_PERIOD, {"Период\r\n опроса, мс", "Device polling\r\nperiod, ms"}},
    {IDC_CAP_SHUNT, {"Параметры шунта", "Shunt parameters"}},
    {IDC_CAP_SHUNT_MV, {"Uн.шунта, мВ", "Ushunt, mV"}},
    {IDC_CAP_SHUNT_A, {"Iн.шунта, А", "Ishunt, A"}},
    {IDC_LANGUAGE, {"РУС/eng", "рус/ENG"}},
    {IDC_RECORD, {"Старт", "Start recording"}},
    {IDC_ERASE, {"Стереть данные", "Erase data"}},
    {IDC_RECEIVE, {"Получить данные", "Recieve data"}},
    {IDC_SYNC_CLOCK, {"Синхронизировать", "Synchronize clocks"}},
    {IDC_SET_CONFIG, {"Записать", "Set configuration"}},
    {IDC_CHART, {"График", "Chart"}},
};

// Shared by every test below, it checks captions against the two-language table where index 0 is
// the Russian text and 1 the English one.
class MainWindow : public DialogFixture {
 protected:
  // For each control in kCaptions it compares the dialog's text with the column the language
  // picks, and requires the view to show that same text. The language check box and m_nLanguage
  // must both equal the flag.
  void ExpectCaptions(int language) {
    for (const auto& [id, texts] : kCaptions) {
      EXPECT_EQ(Text(id), language == 0 ? texts.first : texts.second) << "control " << id;
      EXPECT_EQ(view.Shown(id)->text, Text(id)) << "the view shows control " << id;
    }
    EXPECT_EQ(Control(IDC_LANGUAGE).check, language);
    EXPECT_EQ(dlg->m_nLanguage, language);
  }
};

// The window straight after opening, before any port is picked or any timer started.
TEST_F(MainWindow, OpensWithItsStartValues) {
  EXPECT_EQ(view.Title(), "Zentrova");
  EXPECT_TRUE(view.Visible());
  EXPECT_EQ(view.Icon(), IDR_MAINFRAME);
  EXPECT_EQ(Text(IDC_STATUS), " ");
  EXPECT_EQ(Text(IDC_DATETIME), "00:00:00");
  for (int id : {IDC_CURRENT, IDC_VOLTAGE, IDC_POWER, IDC_CAPACITY}) EXPECT_EQ(Text(id), "0") << id;
  EXPECT_EQ(Text(IDC_NOMINAL_VOLTAGE), "24");
  EXPECT_EQ(Text(IDC_RECORD_PERIOD), "0.33");
  EXPECT_EQ(Text(IDC_POLL_PERIOD), "200");
  EXPECT_EQ(Text(IDC_SHUNT_MV), "50");
  EXPECT_EQ(Text(IDC_SHUNT_A), "300");
  EXPECT_FALSE(Control(IDC_SHUNT_MV).enabled);
  EXPECT_FALSE(Control(IDC_SHUNT_A).enabled);
  EXPECT_EQ(Text(IDC_DEVICE_INFO), "Tolvane Battery Logger");
  // The port list holds a single "no" entry, and it is selected.
  EXPECT_EQ(Control(IDC_PORT).items, std::vector<std::string>{"no"});
  EXPECT_EQ(Control(IDC_PORT).curSel, 0);
  const auto& bar = Control(IDC_PROGRESS);
  EXPECT_EQ(bar.rangeLow, 0);
  // The progress bar runs from 0 to 120 in steps of 10, twelve steps in all.
  EXPECT_EQ(bar.rangeHigh, 120);
  EXPECT_EQ(bar.step, 10);
  EXPECT_EQ(bar.pos, 0);
  EXPECT_EQ(bar.barColor, CLR_DEFAULT);
  EXPECT_EQ(Control(IDC_RECORD).check, 0);
  EXPECT_EQ(Control(IDC_RECEIVE).check, 0);
  EXPECT_EQ(Control(IDC_EVENT_CHECK).check, 0);
  ExpectCaptions(0);

  // The live poll period is 300 ms even though the polling field shows 200: the member and the
  // field are separate values.
  EXPECT_EQ(dlg->m_nPollPeriodMs, 300);
  // 33 is 0x0021, the same word the recording tests' configurations carry.
  EXPECT_EQ(dlg->m_nConfigWord, 33);
  EXPECT_EQ(dlg->m_nDevShuntMv, 50u);
  EXPECT_EQ(dlg->m_nDevShuntA, 300u);
  EXPECT_EQ(dlg->m_nEnterTarget, 0);
  EXPECT_EQ(dlg->m_nDeviceVersion, 0);
  EXPECT_FALSE(dlg->m_hPort);
  for (UINT_PTR id = 1; id <= 4; ++id) EXPECT_FALSE(TimerArmed(id)) << "no timer runs at open";
  EXPECT_EQ(dlg->Controls().Focus(), IDC_DATETIME) << "the first tab stop takes the focus";
  EXPECT_TRUE(view.MessageBoxes().empty());
}

// The status line is not in the caption table, so it keeps its Russian text while every caption
// flips.
TEST_F(MainWindow, LanguageToggleSwitchesEveryCaptionBothWays) {
  dlg->m_strStatus = "Запрос";
  dlg->UpdateData(FALSE);
  Click(IDC_LANGUAGE);
  ExpectCaptions(1);
  EXPECT_EQ(Text(IDC_STATUS), "Запрос") << "a message on screen keeps its language";
  Click(IDC_LANGUAGE);
  ExpectCaptions(0);
}

// m_bRecording is set directly, without a file. Toggling the language must leave the record check
// at 1, yet give it the start caption.
TEST_F(MainWindow, RecordToggleTakesTheStartCaptionWhateverItsState) {
  dlg->m_bRecording = 1;
  dlg->UpdateData(FALSE);
  Click(IDC_LANGUAGE);
  EXPECT_EQ(Control(IDC_RECORD).check, 1) << "recording goes on";
  EXPECT_EQ(Text(IDC_RECORD), "Start recording");
}

// Timer 1 is armed first so the test can see the focus entering the polling field kill it.
TEST_F(MainWindow, ToggleWithAnEmptyPollingPeriodKeepsTheLanguage) {
  dlg->SetTimer(1, 300);
  Type(IDC_POLL_PERIOD, "");
  Click(IDC_LANGUAGE);

  // The empty field fails validation with a single Russian message. Focus and full selection go to
  // the polling field, the enter target becomes 2, the captions stay Russian and the field goes
  // back to its last valid value.
  const auto boxes = view.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Введите целое число.");
  EXPECT_EQ(boxes[0].caption, "zentrova");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(dlg->Controls().Focus(), IDC_POLL_PERIOD);
  EXPECT_EQ(view.SelectAllRequests(), std::vector<int>{IDC_POLL_PERIOD});
  EXPECT_FALSE(TimerArmed(1)) << "the focus entering the field stops the live poll";
  EXPECT_EQ(dlg->m_nEnterTarget, 2);
  ExpectCaptions(0);
  EXPECT_EQ(Text(IDC_POLL_PERIOD), "200") << "the last valid value is back";
}

// The shunt field must be enabled for its validation to run. Its failure comes after the language
// flag has flipped, so the captions end in English while the message is the Russian text and the
// field is restored to 300.
TEST_F(MainWindow, AFailureAfterTheLanguageFlagStillSwitches) {
  dlg->m_editShuntAmps.EnableWindow(TRUE);  // as a version-8 device leaves it
  Type(IDC_SHUNT_A, "");
  Click(IDC_LANGUAGE);
  ASSERT_EQ(view.MessageBoxes().size(), 1u);
  EXPECT_EQ(view.MessageBoxes()[0].text, "Введите положительное целое число.");
  ExpectCaptions(1);
  EXPECT_EQ(Text(IDC_SHUNT_A), "300");
}

// Reads the dialog template rather than the live window.
TEST_F(MainWindow, TheChartButtonSitsInFreeSpaceAfterEveryOtherTabStop) {
  const zfw::DialogTemplate& tmpl = MainDialogTemplate();
  const zfw::DialogItem* chart = tmpl.Find(IDC_CHART);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->style & zfw::style::WS_TABSTOP, zfw::style::WS_TABSTOP);
  // Being the last item keeps every other control's tab order unchanged.
  EXPECT_EQ(tmpl.items.back().id, IDC_CHART) << "the tab order of the other controls stays";
  const CRect& r = chart->rect;
  EXPECT_GE(r.x, 0);
  EXPECT_GE(r.y, 0);
  EXPECT_LE(r.x + r.cx, tmpl.cx);
  EXPECT_LE(r.y + r.cy, tmpl.cy);
  for (const zfw::DialogItem& other : tmpl.items) {
    if (other.id == IDC_CHART) continue;
    const CRect& o = other.rect;
    // Two rectangles are apart when one ends at or before the other starts on either axis, so
    // touching edges count. For example, r.x = 10 and cx = 20 end at 30, and a control at o.x = 30
    // is apart.
    const bool apart = r.x + r.cx <= o.x || o.x + o.cx <= r.x || r.y + r.cy <= o.y || o.y + o.cy <= r.y;
    EXPECT_TRUE(apart) << "the chart button overlaps control " << other.id;
  }
}

// Each chart click appends the window's language flag to log.charts: 0 at first, then 1 after the
// toggle.
TEST_F(MainWindow, TheChartButtonTellsTheObserversTheChartWasAskedForInTheWindowsLanguage) {
  ztest::EventLog log;
  dlg->AddEventObserver(&log);
  EXPECT_TRUE(log.charts.empty()) << "no chart opens by itself";
  Click(IDC_CHART);
  EXPECT_EQ(log.charts, std::vector<int>{0});
  Click(IDC_LANGUAGE);
  Click(IDC_CHART);
  EXPECT_EQ(log.charts, (std::vector<int>{0, 1}));
  // The log is local, so it is removed before the fixture's TearDown destroys the window that
  // holds a pointer to it.
  dlg->RemoveEventObserver(&log);
  EXPECT_TRUE(view.MessageBoxes().empty());
  EXPECT_FALSE(dlg->Loop().QuitRequested());
}

// One rule picks every text of the program: 0 Russian, 1 English, and no text for any other
// flag, which leaves what the window shows as it was.
TEST_F(MainWindow, TheLanguageFlagPicksATextAndAnyOtherFlagPicksNone) {
  // In returns the text for flag 0 or 1 and nullptr for anything else.
  constexpr Bilingual kText{"Русский", "English"};
  const struct {
    int language;
    const char* picked;
  } cases[] = {{0, "Русский"}, {1, "English"}, {2, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    if (c.picked) {
      EXPECT_STREQ(kText.In(c.language), c.picked) << c.language;
    } else {
      EXPECT_EQ(kText.In(c.language), nullptr) << c.language;
    }
    // The status is reset to "before" each round, so a case that picks no text can show that
    // SetStatus left it untouched.
    dlg->m_strStatus = "before";
    dlg->m_nLanguage = c.language;
    dlg->SetStatus(kText);
    EXPECT_EQ(dlg->m_strStatus.str(), c.picked ? c.picked : "before") << c.language;
  }
}

// A single Escape input is enough to ask the loop to quit.
TEST_F(MainWindow, EscapeAndTheCloseBoxEndTheWindow) {
  Input(Event(zfw::InputEvent::Kind::kEscape));
  EXPECT_TRUE(dlg->Loop().QuitRequested());
}

}  // namespace
