// The chart window off screen on a file written here: a rest, then a 2 A discharge at a steady
// 12 V with the logger off for ten minutes in the middle, so that every figure can be worked
// out by hand.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/decimate.h"
#include "support/decimate_reference.h"
#include "analysis/report.h"
#include "analysis/series.h"
#include "chart/chart_window.h"
#include "qt_test_support.h"

// An axis range as gtest prints it: its ends.
void PrintTo(const QCPRange& r, std::ostream* out) { *out << r.lower << ".." << r.upper; }

namespace {

namespace fs = std::filesystem;

// Seconds of the file: rest 0..119, discharge from 120 to 3719 without 2001..2599.
constexpr int kRows = 3720;
constexpr int kDischargeFrom = 120;
constexpr int kGapFrom = 2000, kGapTo = 2600;

std::string Stamp(int t) {
  char text[40];
  std::snprintf(text, sizeof text, "01_03_2025 %02d:%02d:%d,00", 10 + t / 3600, t / 60 % 60, t % 60);
  return text;
}

// A cell of a table as the view shows it.
QString Cell(const QTableView* table, int row, int column) {
  return table->model()->index(row, column).data().toString();
}

class ChartWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("zentrova-chart-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "test ( N7 ).txt";
    std::ofstream out(file, std::ios::binary);
    out << "Zentrova-24 N7\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\n";
    double counter = 0;
    for (int t = 0; t < kRows; ++t) {
      if (t > kGapFrom && t < kGapTo) continue;
      const bool discharge = t >= kDischargeFrom;
      if (discharge) counter -= 2.0 / 3600;
      char row[80];
      std::snprintf(row, sizeof row, " \t%s \t%s \t%.3f\r\n", discharge ? "-2,00" : "0,00", discharge ? "12,00" : "12,80",
                    counter);
      std::string text = row;
      for (char& c : text) c = c == '.' ? ',' : c;
      out << Stamp(t) << text;
    }
  }
  void TearDown() override { fs::remove_all(dir); }

  QString File() const { return QString::fromStdString(file.string()); }

  fs::path dir;
  fs::path file;
};

TEST_F(ChartWindowTest, OpensAFileWholeWithItsReport) {
  zch::ChartWindow window(1);
  QString error;
  ASSERT_TRUE(window.OpenFile(File(), error)) << error.toStdString();
  window.show();
  zfw::testing::Drain();
  EXPECT_EQ(window.windowTitle(), QString("test ( N7 ).txt — Zentrova"));
  const zan::Report& r = window.Report();
  ASSERT_EQ(r.phases.size(), 2u);
  EXPECT_DOUBLE_EQ(window.Plot()->ViewFrom(), *r.start);
  EXPECT_DOUBLE_EQ(window.Plot()->ViewTo(), *r.end);
  QTableView* table = window.ReportTable();
  ASSERT_EQ(table->model()->rowCount(), 2);
  EXPECT_EQ(Cell(table, 0, 0), "rest");
  EXPECT_EQ(Cell(table, 1, 0), "discharge");
  EXPECT_EQ(Cell(table, 1, 3), QString("%1").arg(2.0 * (kRows - 1 - kDischargeFrom - (kGapTo - kGapFrom)) / 3600, 0, 'f', 3));
  EXPECT_TRUE(window.TotalsText().contains("Gaps: 1")) << window.TotalsText().toStdString();
  // Voltage and current are drawn from the start; power and the counter when asked for.
  EXPECT_GT(window.Plot()->graph(0)->dataCount(), 0);
  EXPECT_GT(window.Plot()->graph(1)->dataCount(), 0);
  EXPECT_FALSE(window.Plot()->graph(2)->visible());
  window.powerAction()->setChecked(true);
  window.counterAction()->setChecked(true);
  EXPECT_TRUE(window.Plot()->graph(2)->visible());
  EXPECT_GT(window.Plot()->graph(2)->dataCount(), 0);
  EXPECT_TRUE(window.Plot()->graph(3)->visible());

  // A file that is not one keeps the chart as it was, and says which line.
  std::ofstream(dir / "bad.txt", std::ios::binary) << "Zentrova-24 N7\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\nx\r\n";
  EXPECT_FALSE(window.OpenFile(QString::fromStdString((dir / "bad.txt").string()), error));
  EXPECT_TRUE(error.contains("line 4")) << error.toStdString();
  EXPECT_EQ(window.windowTitle(), QString("test ( N7 ).txt — Zentrova"));
}

TEST_F(ChartWindowTest, CursorsGiveWhatLiesBetweenThem) {
  zch::ChartWindow window(1);
  QString error;
  ASSERT_TRUE(window.OpenFile(File(), error)) << error.toStdString();
  const double t0 = *window.Report().start;
  const struct {
    double a, b;  // seconds from the file's start, either order
    double seconds, sampled, ah, wh, meanA;
  } cases[] = {
      {0, 100, 100, 100, 0, 0, 0},
      {kDischargeFrom, kDischargeFrom + 1800, 1800, 1800, -1.0, -12.0, -2.0},
      {kDischargeFrom + 1800, kDischargeFrom, 1800, 1800, -1.0, -12.0, -2.0},
      // Across the gap only the sampled seconds count.
      {1900, 2700, 800, 200, -2.0 * 200 / 3600, -24.0 * 200 / 3600, -2.0},
      // Half a step of the rest into the discharge: the trapezoid's mean of 0 and -2 A.
      {kDischargeFrom - 1, kDischargeFrom, 1, 1, -1.0 / 3600, -12.0 / 3600, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " to " + std::to_string(c.b));
    window.Plot()->SetCursors(t0 + c.a, t0 + c.b);
    const zch::SpanFigures f = window.Plot()->Figures();
    EXPECT_NEAR(f.seconds, c.seconds, 1e-6);
    EXPECT_NEAR(f.sampledSeconds, c.sampled, 1e-6);
    EXPECT_NEAR(f.ah, c.ah, 1e-4 * std::max(1.0, std::abs(c.ah)));
    EXPECT_NEAR(f.wh, c.wh, 1e-4 * std::max(1.0, std::abs(c.wh)));
    EXPECT_NEAR(f.meanA, c.meanA, 1e-4);
  }
  window.Plot()->SetCursors(t0 + kDischargeFrom, t0 + kDischargeFrom + 1800);
  EXPECT_EQ(window.FiguresText(), QString::fromUtf8("Δt 1800.00 s   ΔAh -1.0000   ΔWh -12.000   mean I -2.000 A"));

  // The right button puts the first cursor where it is pressed, with Shift the second.
  window.show();
  window.Plot()->replot();
  zfw::testing::Drain();
  zch::ChartPlot* plot = window.Plot();
  const double at = t0 + 1000;
  const QPointF point(plot->xAxis->coordToPixel(zch::ToKey(at)), plot->height() / 2.0);
  const double secondsPerPixel = (plot->ViewTo() - plot->ViewFrom()) / plot->axisRect()->width();
  QMouseEvent first(QEvent::MouseButtonPress, point, plot->mapToGlobal(point), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(plot, &first);
  EXPECT_NEAR(plot->CursorA(), at, 2 * secondsPerPixel);
  QMouseEvent second(QEvent::MouseButtonPress, point, plot->mapToGlobal(point), Qt::RightButton, Qt::RightButton,
                     Qt::ShiftModifier);
  QCoreApplication::sendEvent(plot, &second);
  EXPECT_NEAR(plot->CursorB(), at, 2 * secondsPerPixel);
  EXPECT_TRUE(window.FiguresText().startsWith(QString::fromUtf8("Δt 0.00 s"))) << window.FiguresText().toStdString();
}

// The span between a phase's ends holds the very steps the report integrated for that phase, so
// the cursors must give the report's figures to the last bit, whatever the current does.
TEST(SpanFigures, ThePhasesOfTheReportGiveTheReportsFigures) {
  zan::Series series;
  double t = 0;
  for (int i = 0; i < 900; ++i) {
    zan::Sample x;
    t += i == 400 ? 900 : 1 + (i % 7) * 0.25;  // uneven steps, and the logger off once
    x.t = t;
    x.current = static_cast<float>(3.0 * std::sin(i / 40.0) + 0.01 * (i % 13));
    x.voltage = static_cast<float>(12.5 + 0.04 * x.current - 0.001 * (i % 5));
    series.samples.push_back(x);
  }
  const zan::Report report = zan::Analyse(series);
  ASSERT_GE(report.phases.size(), 3u);
  ASSERT_EQ(report.gaps.size(), 1u);
  for (const zan::Phase& p : report.phases) {
    SCOPED_TRACE(std::string(zan::PhaseKindName(p.kind)) + " from " + std::to_string(p.start));
    const zch::SpanFigures f = zch::FiguresBetween(series, p.start, p.end, report.gapSeconds);
    EXPECT_DOUBLE_EQ(f.sampledSeconds, p.sampledSeconds);
    EXPECT_DOUBLE_EQ(std::abs(f.ah), p.ah);
    EXPECT_DOUBLE_EQ(std::abs(f.wh), p.wh);
    EXPECT_DOUBLE_EQ(f.meanA, p.meanA);
  }
}

TEST_F(ChartWindowTest, ExportWritesWhatIsShown) {
  zch::ChartWindow window(0);
  QString error;
  ASSERT_TRUE(window.OpenFile(File(), error)) << error.toStdString();
  window.show();
  zfw::testing::Drain();
  const double t0 = *window.Report().start;
  window.Plot()->SetView(t0 + 100, t0 + 199);

  const fs::path png = dir / "chart.png";
  ASSERT_TRUE(window.Export(QString::fromStdString(png.string()), error)) << error.toStdString();
  QImage image(QString::fromStdString(png.string()));
  EXPECT_EQ(image.size(), window.Plot()->size());
  for (const char* name : {"chart.svg", "chart.pdf"}) {
    ASSERT_TRUE(window.Export(QString::fromStdString((dir / name).string()), error)) << name << error.toStdString();
    EXPECT_GT(fs::file_size(dir / name), 1000u) << name;
  }

  // The samples in view, the view's ends included.
  ASSERT_TRUE(window.Export(QString::fromStdString((dir / "view.csv").string()), error)) << error.toStdString();
  std::ifstream csv(dir / "view.csv");
  std::vector<std::string> lines;
  for (std::string line; std::getline(csv, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + 100u);
  EXPECT_EQ(lines[0], "time,current_A,voltage_V,charge_Ah\r");
  EXPECT_EQ(lines[1], "2025-03-01T10:01:40.00,0.000,12.800,0.000\r");
  EXPECT_EQ(lines[21], "2025-03-01T10:02:00.00,-2.000,12.000,-0.001\r");
  EXPECT_EQ(lines[100], "2025-03-01T10:03:19.00,-2.000,12.000,-0.044\r");

  EXPECT_FALSE(window.Export(QString::fromStdString((dir / "chart.bmp").string()), error));
  EXPECT_TRUE(error.contains("chart.bmp")) << error.toStdString();
  EXPECT_FALSE(window.Export(QString::fromStdString((dir / "no" / "such.csv").string()), error));
  EXPECT_TRUE(error.contains("cannot be written")) << error.toStdString();
}

TEST_F(ChartWindowTest, TheLanguageToggleChangesItsCaptions) {
  zch::ChartWindow window(0);
  QString error;
  ASSERT_TRUE(window.OpenFile(File(), error)) << error.toStdString();
  const struct {
    int language;
    const char* open;
    const char* exportAs;
    const char* toggle;
    const char* voltage;
    const char* head;
    const char* kind;
  } captions[] = {
      {0, "Открыть файл…", "Экспорт…", "РУС/eng", "Напряжение, В", "Фаза", "покой"},
      {1, "Open file…", "Export…", "рус/ENG", "Voltage, V", "Phase", "rest"},
      {0, "Открыть файл…", "Экспорт…", "РУС/eng", "Напряжение, В", "Фаза", "покой"},
  };
  for (const auto& c : captions) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(window.Language(), c.language);
    EXPECT_EQ(window.openAction()->text(), QString::fromUtf8(c.open));
    EXPECT_EQ(window.exportAction()->text(), QString::fromUtf8(c.exportAs));
    EXPECT_EQ(window.languageAction()->text(), QString::fromUtf8(c.toggle));
    EXPECT_EQ(window.Plot()->yAxis->label(), QString::fromUtf8(c.voltage));
    EXPECT_EQ(window.ReportTable()->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(c.head));
    EXPECT_EQ(Cell(window.ReportTable(), 0, 0), QString::fromUtf8(c.kind));
    window.languageAction()->trigger();
  }
}

// The window opens no larger than its screen leaves free, and at the size it opens on a
// 1280 × 800 screen (the test program's own) both its tables show every column whole, without
// scrolling sideways; the resistance steps have a table of their own.
TEST_F(ChartWindowTest, FitsASmallScreenWithItsTablesWhole) {
  zch::ChartWindow window(0);
  QString error;
  ASSERT_TRUE(window.OpenFile(File(), error)) << error.toStdString();
  window.show();
  zfw::testing::Drain();
  const QRect free = window.screen()->availableGeometry();
  EXPECT_LE(window.frameGeometry().width(), free.width());
  EXPECT_LE(window.frameGeometry().height(), free.height());
  if (free.size() != QSize(1280, 800)) {
    // Run alone, on another screen: the size it would open at on the laptop's.
    window.resize(QSize(1400, 860).boundedTo(QSize(1280, 800) - (window.frameGeometry().size() - window.size())));
  }
  const struct {
    QTableView* table;
    std::size_t rows;
  } tables[] = {{window.ReportTable(), window.Report().phases.size()},
                {window.ResistanceTable(), window.Report().resistance.size()}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table->model()->headerData(0, Qt::Horizontal).toString().toStdString());
    ASSERT_GT(t.rows, 0u);
    window.ShowTable(t.table);
    zfw::testing::Drain();
    EXPECT_TRUE(t.table->isVisible());
    EXPECT_EQ(t.table->model()->rowCount(), static_cast<int>(t.rows));
    EXPECT_EQ(t.table->horizontalScrollBar()->maximum(), 0) << "no sideways scrolling";
    for (int c = 0; c < t.table->model()->columnCount(); ++c) {
      EXPECT_GE(t.table->columnWidth(c), static_cast<QAbstractItemView*>(t.table)->sizeHintForColumn(c)) << "column " << c;
      EXPECT_GE(t.table->columnWidth(c), t.table->horizontalHeader()->sectionSizeHint(c)) << "column " << c;
    }
  }
  // The step into the discharge: 0 A and 12.8 V, then -2 A and 12 V.
  EXPECT_EQ(Cell(window.ResistanceTable(), 0, 0), "2025-03-01 10:02:00.00");
  EXPECT_EQ(Cell(window.ResistanceTable(), 0, 1), "0.4000");
  EXPECT_EQ(Cell(window.ResistanceTable(), 0, 2), "-2.00");
  EXPECT_EQ(Cell(window.ResistanceTable(), 0, 3), "-0.80");
}

// Both value axes' ranges, to see that nothing but what is in view moves them.
std::vector<QCPRange> ValueRanges(zch::ChartPlot& plot) { return {plot.yAxis->range(), plot.yAxis2->range()}; }

// A steady current and voltage drawn again and again, moved by SetView and dragged by the
// mouse: the axes keep the range of the first frame, a small fixed margin around the value.
TEST_F(ChartWindowTest, ASteadyLineKeepsItsAxesOverRedrawsAndDrags) {
  zch::ChartWindow window(1);
  QString error;
  ASSERT_TRUE(window.OpenFile(File(), error)) << error.toStdString();
  window.show();
  zfw::testing::Drain();
  zch::ChartPlot* plot = window.Plot();
  const double t0 = *window.Report().start;
  plot->SetView(t0 + 200, t0 + 1000);
  plot->replot();
  zfw::testing::Drain();
  const std::vector<QCPRange> first = ValueRanges(*plot);
  EXPECT_TRUE(first[0].contains(12.0) && first[0].size() <= 0.5) << first[0].lower << " " << first[0].upper;
  EXPECT_TRUE(first[1].contains(-2.0) && first[1].size() <= 0.5) << first[1].lower << " " << first[1].upper;
  for (int i = 0; i < 40; ++i) {
    plot->SetView(t0 + 200 + i * 10, t0 + 1000 + i * 10);
    plot->replot();
    zfw::testing::Drain();
    ASSERT_EQ(ValueRanges(*plot), first) << "frame " << i;
  }
  const QPointF at = plot->axisRect()->center();
  for (int i = 0; i < 20; ++i) {
    const double before = plot->ViewFrom();
    const QPointF to = at + QPointF(i % 2 ? 15 : -15, 0);
    QMouseEvent press(QEvent::MouseButtonPress, at, plot->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, plot->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &press);
    QCoreApplication::sendEvent(plot, &move);
    QCoreApplication::sendEvent(plot, &release);
    zfw::testing::Drain();
    ASSERT_NE(plot->ViewFrom(), before) << "drag " << i << " moved the view";
    ASSERT_EQ(ValueRanges(*plot), first) << "drag " << i;
  }
}

// A memory dump of the rows given: a stamp as the file writes it, the current and the voltage,
// the counter at 0.
struct Row {
  std::string stamp;
  double amps, volts;
};

void WriteRows(const fs::path& path, const std::vector<Row>& rows) {
  std::ofstream out(path, std::ios::binary);
  out << "Zentrova-24 N7\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\n";
  for (const Row& r : rows) {
    char text[80];
    std::snprintf(text, sizeof text, " \t%.2f \t%.2f \t0.00\r\n", r.amps, r.volts);
    std::string line = r.stamp + text;
    for (char& c : line) c = c == '.' ? ',' : c;
    out << line;
  }
}

double StampSeconds(const std::string& stamp) {
  double t = zan::kUndated;
  EXPECT_TRUE(zan::ParseStamp(stamp.data(), stamp.data() + stamp.size(), t)) << stamp;
  return t;
}

// Time that goes back: the whole file's chart runs from the earliest dated stamp to the latest,
// and a file whose stamps and currents are garbage (the phases change at every other row, in
// no order of time) is drawn with as many shaded spans as the plot has columns at most.
TEST_F(ChartWindowTest, TimeGoingBackIsDrawnFromTheEarliestStampToTheLatest) {
  std::vector<Row> reset, garbage;
  for (int t = 0; t < 100; ++t) reset.push_back({Stamp(t), -2, 12});
  for (int t = 0; t < 100; ++t) {  // the clock reset to 2000 in the middle of the file
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "01_01_2000 00:%02d:%d,00", t / 60, t % 60);
    reset.push_back({stamp, -2, 12});
  }
  std::uint32_t state = 99;
  const auto next = [&state](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  double first = 1e300, last = -1e300;
  for (int i = 0; i < 20000; ++i) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%02u_%02u_%04u %02u:%02u:%u,00", 1 + next(28), 1 + next(12), 2000 + next(28),
                  next(24), next(60), next(60));
    const double t = StampSeconds(stamp);
    first = std::min(first, t);
    last = std::max(last, t);
    garbage.push_back({stamp, static_cast<double>(next(41)) - 20, 12});
  }
  const struct {
    const char* name;
    const std::vector<Row>& rows;
    double from, to;
  } cases[] = {
      {"reset.txt", reset, StampSeconds("01_01_2000 00:00:0,00"), StampSeconds(Stamp(99))},
      {"garbage.txt", garbage, first, last},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRows(dir / c.name, c.rows);
    zch::ChartWindow window(1);
    window.SetTableRowLimit(100);
    window.show();
    QString error;
    ASSERT_TRUE(window.OpenFile(QString::fromStdString((dir / c.name).string()), error)) << error.toStdString();
    zch::ChartPlot* plot = window.Plot();
    plot->replot();
    zfw::testing::Drain();
    EXPECT_NEAR(plot->ViewFrom(), c.from, 1e-3);
    EXPECT_NEAR(plot->ViewTo(), c.to, 1e-3);
    EXPECT_LE(plot->itemCount(), 2) << "the two cursors; the phases are no items of their own";
    EXPECT_LE(plot->Shades().Drawn(), static_cast<std::size_t>(3 * plot->axisRect()->width()));
    EXPECT_EQ(window.ReportTable()->model()->rowCount(), static_cast<int>(window.Report().phases.size()));
    if (&c.rows == &reset) EXPECT_EQ(plot->Shades().GapSpans(), 0u) << "a clock set back hatches no reading";
    // The tables keep their first rows, and say how many there are in all; the totals and the
    // gaps are the whole report's.
    zan::Series series;
    std::string why;
    ASSERT_TRUE(zan::ReadSeriesFile((dir / c.name).string(), series, why)) << why;
    const zan::Report whole = zan::Analyse(series);
    EXPECT_EQ(window.Report().phases.size(), std::min<std::size_t>(whole.phases.size(), 100));
    EXPECT_EQ(window.Report().resistance.size(), std::min<std::size_t>(whole.resistance.size(), 100));
    EXPECT_DOUBLE_EQ(window.Report().totals.dischargeAh, whole.totals.dischargeAh);
    EXPECT_TRUE(window.TotalsText().contains(QString("Gaps: %1").arg(whole.gaps.size())))
        << window.TotalsText().toStdString();
    if (&c.rows == &garbage) {
      ASSERT_GT(whole.phases.size(), 100u);
      EXPECT_TRUE(window.TotalsText().contains(
          QString("The tables hold the first 100 of %1 phases").arg(whole.phases.size())))
          << window.TotalsText().toStdString();
    } else {
      EXPECT_FALSE(window.TotalsText().contains("first")) << window.TotalsText().toStdString();
    }
  }
}

// The live view: readings pushed between the chart's frames (the feed's own test pushes them
// from another thread).
TEST(ChartWindowLive, ReadingsFromAnotherThreadReachTheChartInOrder) {
  zch::ChartWindow window(1);
  auto feed = std::make_shared<zch::LiveFeed>();
  window.ShowLive(feed, std::make_shared<zan::Series>(), "Zentrova-24 N7");
  window.show();
  EXPECT_EQ(window.windowTitle(), QString("Zentrova — Zentrova-24 N7"));
  constexpr int kReadings = 3000;
  const double t0 = 800000000;
  // The window's timer takes them every second; a test need not wait for it.
  for (int i = 0; i < kReadings; ++i) {
    zan::Sample s;
    s.t = t0 + i * 0.3;
    s.current = i < kReadings / 2 ? 0.0f : -3.0f;
    s.voltage = 12.5f;
    feed->Push(s);
    if (i % 500 == 499) {
      window.TakeLive();
      zfw::testing::Drain();
      // A view that shows the end follows it.
      EXPECT_DOUBLE_EQ(window.Plot()->ViewTo(), s.t);
    }
  }
  const double last = t0 + (kReadings - 1) * 0.3;
  EXPECT_DOUBLE_EQ(window.Plot()->ViewFrom(), t0);
  EXPECT_DOUBLE_EQ(window.Plot()->ViewTo(), last);
  window.Plot()->SetCursors(t0 + kReadings / 2 * 0.3, last);
  EXPECT_NEAR(window.Plot()->Figures().ah, -3.0 * (kReadings / 2 - 1) * 0.3 / 3600, 1e-6);
  EXPECT_NEAR(window.Plot()->Figures().meanA, -3.0, 1e-6);
}

// The live view of a steady signal, as the simulator's capacity profile starts (a rest, a
// reading each 0.2 s with its hundredths): taken every second for minutes, the axes keep the
// range of the first frame, and "Whole time" shows every reading from the first.
TEST(ChartWindowLive, ASteadySignalKeepsItsAxesAndTheWholeTimeFromTheFirstReading) {
  zch::ChartWindow window(1);
  auto feed = std::make_shared<zch::LiveFeed>();
  window.ShowLive(feed, std::make_shared<zan::Series>(), "Zentrova-24 N7");
  window.show();
  double t = 0;
  const std::string stamp = "01_03_2025 10:00:00,10";
  ASSERT_TRUE(zan::ParseStamp(stamp.data(), stamp.data() + stamp.size(), t));
  const double t0 = t;
  std::vector<QCPRange> first;
  for (int second = 0; second < 300; ++second) {
    for (int i = 0; i < 5; ++i) {
      zan::Sample s;
      s.t = t;
      s.current = 0.0f;
      s.voltage = 25.6f;
      feed->Push(s);
      t += 0.2;
    }
    window.TakeLive();
    window.Plot()->replot();
    zfw::testing::Drain();
    if (first.empty()) first = ValueRanges(*window.Plot());
    ASSERT_EQ(ValueRanges(*window.Plot()), first) << "second " << second;
    ASSERT_NEAR(window.Plot()->ViewFrom(), t0, 1e-3) << "second " << second;
  }
  EXPECT_TRUE(first[0].contains(25.6) && first[0].size() <= 0.5) << first[0].lower << " " << first[0].upper;
  EXPECT_NEAR(window.Plot()->ViewTo(), t - 0.2, 1e-3);
  window.SetLiveSpan(1);
  window.SetLiveSpan(0);
  EXPECT_NEAR(window.Plot()->ViewFrom(), t0, 1e-3);
  EXPECT_EQ(ValueRanges(*window.Plot()), first);
}

// A series built here, too long to draw sample by sample: a second apart, the voltage going
// up and down without a pattern, the logger off for an hour after sample kOffAt.
constexpr std::size_t kOffAt = 66666;

std::shared_ptr<zan::Series> Wavy(std::size_t n) {
  auto s = std::make_shared<zan::Series>();
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    zan::Sample x;
    x.t = static_cast<double>(i < kOffAt ? i : i + 3600);
    x.voltage = 12 + static_cast<float>(state >> 20) / 4096.0f;
    x.current = static_cast<float>(static_cast<int>(state >> 24) - 128) / 16.0f;
    s->samples.push_back(x);
  }
  return s;
}

// The voltage curve is each column's least and greatest value, as the walk over every sample in
// view finds them, with nothing drawn where the logger was off.
void ExpectColumns(zch::ChartPlot& plot, const zan::Series& s, const std::string& what) {
  const double from = plot.ViewFrom(), to = plot.ViewTo();
  const int columns = plot.axisRect()->width();
  const auto buckets = ztest::Decimate(s, zan::Channel::kVoltage, from, to, static_cast<std::size_t>(columns));
  std::vector<std::pair<double, double>> want;
  const double w = (to - from) / columns;
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    if (buckets[i].count == 0) continue;
    const double key = zch::ToKey(from + (static_cast<double>(i) + 0.5) * w);
    want.emplace_back(key, buckets[i].min);
    if (buckets[i].max != buckets[i].min) want.emplace_back(key, buckets[i].max);
  }
  std::vector<std::pair<double, double>> got;
  int breaks = 0;
  for (const QCPGraphData& d : *plot.graph(0)->data()) {
    if (std::isnan(d.value)) ++breaks;
    else got.emplace_back(d.key, d.value);
  }
  EXPECT_EQ(got, want) << what;
  EXPECT_EQ(breaks, from < s.samples[kOffAt - 1].t && to > s.samples[kOffAt].t ? 1 : 0)
      << what;
}

TEST(ChartPlotColumns, TheCurvesAreEachColumnsLeastAndGreatest) {
  auto series = Wavy(200000);
  zch::ChartPlot plot;
  plot.resize(900, 500);
  plot.show();
  plot.replot();  // lays the axes out, so that the curves are made for their width
  plot.SetData(series, zan::Analyse(*series));
  zfw::testing::Drain();
  ASSERT_GT(plot.axisRect()->width(), 100);
  plot.ShowAll();  // made again for the width the axes' labels left
  ExpectColumns(plot, *series, "the whole series");
  const double first = series->samples.front().t, last = series->samples.back().t;
  plot.SetView(first + 1234.5, last - 777.25);
  ExpectColumns(plot, *series, "most of it");
  plot.SetView(first + 70000.3, first + 150000);
  ExpectColumns(plot, *series, "a part after the gap");
  plot.SetView(first + 100, first + 3000);
  ExpectColumns(plot, *series, "a part before the gap");

  // Grown at its end, as the live view grows it: the new samples are drawn as the old.
  plot.ShowAll();
  const auto more = Wavy(230017);
  series->samples.insert(series->samples.end(), more->samples.begin() + 200000, more->samples.end());
  plot.Grow(zan::Analyse(*series));
  ExpectColumns(plot, *series, "grown");
}

// A wheel step draws the chart once: the curves are made anew before the wheel's own drawing,
// and nothing is left queued to draw them a second time.
TEST(ChartPlotColumns, AWheelStepDrawsOnce) {
  auto series = Wavy(200000);
  zch::ChartPlot plot;
  plot.resize(900, 500);
  plot.show();
  plot.replot();  // lays the axes out, so that the curves are made for their width
  plot.SetData(series, zan::Analyse(*series));
  zfw::testing::Drain();
  int draws = 0;
  QObject::connect(&plot, &QCustomPlot::afterReplot, [&] { ++draws; });
  const QPointF at = plot.axisRect()->center();
  const double before = plot.ViewTo() - plot.ViewFrom();
  QWheelEvent wheel(at, plot.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&plot, &wheel);
  zfw::testing::Drain();
  EXPECT_LT(plot.ViewTo() - plot.ViewFrom(), before);
  EXPECT_EQ(draws, 1);
  ExpectColumns(plot, *series, "zoomed by the wheel");
}

}  // namespace
