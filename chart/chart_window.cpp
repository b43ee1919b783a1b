/*
 * Shows a series in a ChartPlot with the cursors' figures under it, the report's phase and
 * resistance tables in tabs, and the totals beside them. A file goes through ReadSeriesFile and
 * Analyse, then the plot takes the whole report, and only after that are the report's lists cut to
 * the tables' rows. The live view makes the live series the shown one, and each second's TakeLive
 * moves the feed's readings into it, grows the plot, re-analyses now and then and moves the view
 * along. Captions and FillTable set every text again whenever the language or the report changes.
 * Export writes the chart as an image, or the dated samples in view as CSV.
 */
#include "chart/chart_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "base/numfmt.h"
#include "chart/caption.h"

namespace zch {

namespace {

// Each pair holds the Russian text first and the English second, matching language 0 and 1; a "%s"
// is filled in order by Fill.
constexpr Bilingual kOpen{"Открыть файл…", "Open file…"};
constexpr Bilingual kExport{"Экспорт…", "Export…"};
constexpr Bilingual kWhole{"Весь файл", "Whole file"};
constexpr Bilingual kPower{"Мощность", "Power"};
constexpr Bilingual kCounter{"Счётчик", "Counter"};
constexpr Bilingual kToggle{"РУС/eng", "рус/ENG"};
constexpr Bilingual kKind{"Фаза", "Phase"};
constexpr Bilingual kStart{"Начало", "Start"};
constexpr Bilingual kSeconds{"Длит., с", "Length, s"};
constexpr Bilingual kAh{"Ач", "Ah"};
constexpr Bilingual kWh{"Втч", "Wh"};
constexpr Bilingual kMeanA{"Iср, А", "Mean I, A"};
constexpr Bilingual kMinV{"Uмин, В", "Min V"};
constexpr Bilingual kMaxV{"Uмакс, В", "Max V"};
constexpr Bilingual kCharge{"заряд", "charge"};
constexpr Bilingual kDischarge{"разряд", "discharge"};
constexpr Bilingual kRest{"покой", "rest"};
// Filled in ShowFigures with the seconds, Ah, Wh and mean current between the cursors, in that
// order.
constexpr Bilingual kFigures{"Δt %s с   ΔАч %s   ΔВтч %s   Iср %s А", "Δt %s s   ΔAh %s   ΔWh %s   mean I %s A"};
// Seven placeholders, which FillTable fills in this order: charge Ah and Wh, discharge Ah and Wh,
// the two efficiencies and the whole report's gap count.
constexpr Bilingual kTotals{"Заряд: %s Ач, %s Втч\nРазряд: %s Ач, %s Втч\nКПД по заряду: %s\nКПД по энергии: %s\n"
                            "Пропусков: %s",
                            "Charge: %s Ah, %s Wh\nDischarge: %s Ah, %s Wh\nCharge efficiency: %s\n"
                            "Energy efficiency: %s\nGaps: %s"};
// Four placeholders: phases kept, phases in all, steps kept, steps in all, as TableCut passes
// them.
constexpr Bilingual kTableCut{"В таблицах первые %s из %s фаз и %s из %s шагов; все они в zentrova-cli report",
                              "The tables hold the first %s of %s phases and %s of %s steps; zentrova-cli report lists them all"};
constexpr Bilingual kHint{"Колесо: масштаб; левая кнопка: сдвиг; правая: курсор 1, Shift+правая: курсор 2",
                          "Wheel: zoom; left button: drag; right: cursor 1, Shift+right: cursor 2"};
constexpr Bilingual kOpenFailed{"Не удалось открыть файл", "Cannot open the file"};
constexpr Bilingual kExportFailed{"Не удалось записать файл", "Cannot write the file"};
// ChooseExport reads the suffix of a nameless path from the filter chosen here, so each filter
// must end in "(*.xxx)" with a three-letter suffix.
constexpr Bilingual kImages{"Изображение PNG (*.png);;Рисунок SVG (*.svg);;Документ PDF (*.pdf);;Отсчёты CSV (*.csv)",
                            "PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf);;CSV samples (*.csv)"};
constexpr Bilingual kSpanWhole{"Всё время", "Whole time"};
constexpr Bilingual kSpanMinutes{"Последние %s мин", "Last %s min"};
constexpr Bilingual kSpanHint{"Что показывать, пока график идёт за новыми измерениями",
                              "What to show while the chart follows the new readings"};
constexpr Bilingual kFiles{"Записи и дампы (*.txt);;Все файлы (*)", "Recordings and dumps (*.txt);;All files (*)"};

constexpr Bilingual kPhasesTab{"Фазы", "Phases"};
constexpr Bilingual kResistanceTab{"Внутреннее сопротивление", "Internal resistance"};
constexpr Bilingual kTime{"Время", "Time"};
constexpr Bilingual kOhm{"R, Ом", "R, Ω"};
constexpr Bilingual kDeltaA{"ΔI, А", "ΔI, A"};
constexpr Bilingual kDeltaV{"ΔU, В", "ΔU, V"};

constexpr QSize kPreferredSize(1400, 860);
// What a window manager's title bar and borders take, which a window cannot know before it is
// shown.
constexpr QSize kFrame(16, 48);

// Formats through zfw::Fixed with the given number of decimals.
QString Fixed(double v, int decimals) { return QString::fromStdString(zfw::Fixed(v, decimals)); }

// Replaces each "%s" in turn with the next argument. Arguments left over once no "%s" remains are
// dropped, and a "%s" with no argument left stays as it is. For example, kSpanMinutes in English
// with {"5"} gives "Last 5 min".
QString Fill(const Bilingual& c, int language, const QStringList& args) {
  QString text = Caption(c, language);
  for (const QString& a : args) {
    const auto at = text.indexOf("%s");
    if (at < 0) break;
    text.replace(at, 2, a);
  }
  return text;
}

// The ISO stamp with its 'T' turned into a space, for the Start and Time columns.
QString Time(double t) { return QString::fromStdString(zan::IsoTime(t)).replace('T', ' '); }

// A read-only table whose columns take what their cells need, and no more: a stretched last
// column puts its figures far from the rest of their row.
QTableView* MakeTable(TableModel* model) {
  // Made without a parent; the tab widget takes it over when the constructor adds it as a tab.
  auto* table = new QTableView;
  table->setModel(model);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->setVisible(false);
  return table;
}

QString Percent(const std::optional<double>& v) { return QString::fromStdString(zfw::Percent(v)); }

}  // namespace

// Minutes, with 0 for the whole time. The combo box's item i holds spans[i], so the constructor,
// Captions and the activated handler all rely on this order.
const std::vector<int>& ChartWindow::LiveSpans() {
  static const std::vector<int> spans{0, 1, 5, 15, 60};
  return spans;
}

ChartWindow::ChartWindow(int language, QWidget* parent)
    : QMainWindow(parent), language_(language), liveNewest_(zan::kUndated) {
  plot_ = new ChartPlot;
  plot_->SetLanguage(language_);
  // The models are parented to the window; the tables hold them by pointer.
  table_ = MakeTable(phases_ = new TableModel(this));
  steps_ = MakeTable(resistance_ = new TableModel(this));
  figures_ = new QLabel;
  figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  totals_ = new QLabel;
  totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  totals_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // The chart over the whole width, the report's tables under it: side by side, the tables'
  // eight columns would not fit beside a chart on a small screen.
  auto* top = new QWidget;
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(plot_, 1);
  topLayout->addWidget(figures_);
  tabs_ = new QTabWidget;
  tabs_->addTab(table_, QString());
  tabs_->addTab(steps_, QString());
  auto* bottom = new QWidget;
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 6, 0);
  bottomLayout->addWidget(tabs_, 1);
  bottomLayout->addWidget(totals_);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(top);
  split->addWidget(bottom);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setSizes({600, 220});
  setCentralWidget(split);

  QToolBar* bar = addToolBar("chart");
  bar->setMovable(false);
  open_ = bar->addAction(QString());
  export_ = bar->addAction(QString());
  bar->addSeparator();
  whole_ = bar->addAction(QString());
  power_ = bar->addAction(QString());
  power_->setCheckable(true);
  counter_ = bar->addAction(QString());
  counter_->setCheckable(true);
  span_ = new QComboBox;
  // Each item's data is its minutes, which LiveSpan reads back; the texts come from Captions.
  for (int minutes : LiveSpans()) span_->addItem(QString(), minutes);
  spanAction_ = bar->addWidget(span_);
  // Shown by ShowLive, and hidden again when a file is opened.
  spanAction_->setVisible(false);
  bar->addSeparator();
  toggle_ = bar->addAction(QString());
  connect(open_, &QAction::triggered, this, [this] { ChooseFile(); });
  connect(export_, &QAction::triggered, this, [this] { ChooseExport(); });
  connect(whole_, &QAction::triggered, this, [this] { plot_->ShowAll(); });
  connect(power_, &QAction::toggled, this, [this](bool on) { plot_->ShowPower(on); });
  connect(counter_, &QAction::toggled, this, [this](bool on) { plot_->ShowCounter(on); });
  // The activated index is the position in LiveSpans, since the items were added in that order.
  connect(span_, qOverload<int>(&QComboBox::activated), this, [this](int index) { SetLiveSpan(LiveSpans()[static_cast<std::size_t>(index)]); });
  connect(toggle_, &QAction::triggered, this, [this] { SetLanguage(language_ == 0 ? 1 : 0); });
  plot_->onCursorsMoved = [this] { ShowFigures(); };
  // Nothing to export, show whole or count until a series is shown; OpenFile and ShowLive enable
  // these.
  export_->setEnabled(false);
  whole_->setEnabled(false);
  counter_->setEnabled(false);
  liveTimer_ = new QTimer(this);
  // TakeLive runs once a second, and only after ShowLive starts the timer.
  liveTimer_->setInterval(1000);
  connect(liveTimer_, &QTimer::timeout, this, [this] { TakeLive(); });
  // As large as the chart likes, but no larger than what the screen leaves free.
  resize(kPreferredSize.boundedTo(screen()->availableGeometry().size() - kFrame));
  // With no series yet, FillTable leaves the totals empty and the tables without rows.
  Captions();
  FillTable();
}

void ChartWindow::ShowLive(std::shared_ptr<LiveFeed> feed, std::shared_ptr<zan::Series> series,
                           const QString& device) {
  // Clearing path_ makes the title name the device instead of a file.
  feed_ = std::move(feed);
  live_ = std::move(series);
  device_ = device;
  path_.clear();
  live_->device = device.toStdString();
  // SampleOf fills power and counter for every reading, so the live series always has both
  // columns.
  live_->hasPower = true;
  live_->hasCounter = true;
  series_ = live_;
  liveNewest_ = zan::kUndated;
  // Scans the readings the series already holds before the first TakeLive.
  NoteNewest(0);
  // Analysis runs only on readings; an empty series gets an empty report.
  report_ = live_->samples.empty() ? zan::Report{} : zan::Analyse(*live_);
  // The live report is never cut by KeepTableRows, so its counts equal its list sizes and TableCut
  // adds nothing.
  CountReport();
  ticksSinceReport_ = 0;
  plot_->SetData(series_, report_);
  counter_->setEnabled(true);
  export_->setEnabled(true);
  whole_->setEnabled(true);
  spanAction_->setVisible(true);
  FillTable();
  Captions();
  if (zan::IsDated(liveNewest_)) FollowLive();
  liveTimer_->start();
  // Takes what is waiting now, rather than a second later.
  TakeLive();
}

void ChartWindow::NoteNewest(std::size_t from) {
  for (std::size_t i = from; i < live_->samples.size(); ++i) {
    const double t = live_->samples[i].t;
    // Keeps the greatest dated time seen, not the latest taken, so readings out of order cannot
    // move it back.
    if (zan::IsDated(t) && !(t <= liveNewest_)) liveNewest_ = t;
  }
}

void ChartWindow::SetDevice(const QString& device) {
  device_ = device;
  if (live_) live_->device = device.toStdString();
  Captions();
}

int ChartWindow::LiveSpan() const { return span_->currentData().toInt(); }

void ChartWindow::SetLiveSpan(int minutes) {
  const auto& spans = LiveSpans();
  const auto at = std::find(spans.begin(), spans.end(), minutes);
  // A number that is not one of LiveSpans is ignored.
  if (at == spans.end()) return;
  span_->setCurrentIndex(static_cast<int>(at - spans.begin()));
  // The choice is kept even when a file is shown, and it applies once the live view is shown and
  // dated again.
  if (!ShowsLive() || !zan::IsDated(liveNewest_)) return;
  if (minutes == 0) {
    plot_->ShowAll();
  } else {
    FollowLive();
  }
}

// A view that shows the newest reading moves on with it, as wide as the span chosen (or all
// there is, while there is less); one the person has dragged back in time stays where it is.
void ChartWindow::FollowLive() {
  const int minutes = LiveSpan();
  if (minutes == 0) return;  // the plot's own growth keeps the whole in view
  // For example, with the newest reading at 10000 s and a 5-minute span, from is 9700; if the
  // series starts at 9900, it is 9900.
  const double from = std::max(liveNewest_ - 60.0 * minutes, plot_->First());
  // The millisecond tolerance skips SetView when the view already ends at the newest reading, as
  // it does on most ticks.
  if (std::abs(plot_->ViewFrom() - from) > 1e-3 || std::abs(plot_->ViewTo() - liveNewest_) > 1e-3) {
    plot_->SetView(from, liveNewest_);
  }
}

void ChartWindow::TakeLive() {
  if (!feed_ || !live_) return;
  const std::size_t had = live_->samples.size();
  // This is decided before the new readings move liveNewest_: the view follows only if it ended at
  // the newest reading (within 1 ms), or if nothing was dated yet.
  const bool following = !zan::IsDated(liveNewest_) || plot_->ViewTo() >= liveNewest_ - 1e-3;
  // No new reading means no redraw; such ticks also do not count toward the next analysis.
  if (feed_->MoveInto(*live_) == 0) return;
  NoteNewest(had);
  // Readings are still moved and liveNewest_ still advances, so going back to the live view shows
  // them all.
  if (!ShowsLive()) return;  // a file is shown: the readings wait in the live series
  // The report goes over every reading: worked out anew only now and then, not every second.
  if (report_.phases.empty() || ++ticksSinceReport_ >= 30) {
    ticksSinceReport_ = 0;
    report_ = zan::Analyse(*live_);
    CountReport();
    FillTable();
  }
  plot_->Grow(report_);
  if (following && zan::IsDated(liveNewest_)) FollowLive();
  ShowFigures();
}

bool ChartWindow::OpenFile(const QString& path, QString& error) {
  // The file is read into a fresh series, so a failed read leaves series_, report_ and the plot as
  // they were.
  auto series = std::make_shared<zan::Series>();
  std::string why;
  if (!zan::ReadSeriesFile(path.toStdString(), *series, why)) {
    error = path + ": " + QString::fromStdString(why);
    return false;
  }
  spanAction_->setVisible(false);
  report_ = zan::Analyse(*series);
  report_.file = path.toStdString();
  series_ = std::move(series);
  path_ = path;
  // The plot takes its shading from the whole report before KeepTableRows cuts its lists.
  plot_->SetData(series_, report_);
  KeepTableRows();
  counter_->setEnabled(series_->hasCounter);
  // Without a counter column the counter curve is switched off, so the toggle cannot stay checked
  // while disabled.
  if (!series_->hasCounter) counter_->setChecked(false);
  // Applies the check boxes to the new series' curves.
  plot_->ShowPower(power_->isChecked());
  plot_->ShowCounter(counter_->isChecked());
  export_->setEnabled(true);
  whole_->setEnabled(true);
  FillTable();
  Captions();
  return true;
}

void ChartWindow::CountReport() {
  phasesInAll_ = report_.phases.size();
  stepsInAll_ = report_.resistance.size();
  gapsInAll_ = report_.gaps.size();
}

// For example, with the limit at 10000 and 25000 phases, the table keeps the first 10000, and
// phasesInAll_ stays 25000 for TableCut.
void ChartWindow::KeepTableRows() {
  CountReport();
  const auto keep = [this](auto& rows) {
    if (rows.size() > tableRowLimit_) rows.resize(tableRowLimit_);
    rows.shrink_to_fit();  // what the lists grew by doubling would stay unused
  };
  keep(report_.phases);
  keep(report_.resistance);
  // Only the gap count is used after this, and CountReport has already kept it in gapsInAll_.
  report_.gaps.clear();  // the plot holds them joined; the totals their count
  report_.gaps.shrink_to_fit();
}

void ChartWindow::SetLanguage(int language) {
  language_ = language;
  plot_->SetLanguage(language);
  Captions();
  FillTable();
}

void ChartWindow::Captions() {
  // A file shown names the title by its file name; otherwise the title names the device, if it is
  // known.
  if (!path_.isEmpty()) {
    setWindowTitle(QFileInfo(path_).fileName() + " — Zentrova");
  } else {
    setWindowTitle(device_.isEmpty() ? QString("Zentrova") : "Zentrova — " + device_);
  }
  open_->setText(Caption(kOpen, language_));
  export_->setText(Caption(kExport, language_));
  whole_->setText(Caption(kWhole, language_));
  power_->setText(Caption(kPower, language_));
  counter_->setText(Caption(kCounter, language_));
  toggle_->setText(Caption(kToggle, language_));
  for (int i = 0; i < span_->count(); ++i) {
    const int minutes = LiveSpans()[static_cast<std::size_t>(i)];
    span_->setItemText(i, minutes == 0 ? Caption(kSpanWhole, language_)
                                       : Fill(kSpanMinutes, language_, {QString::number(minutes)}));
  }
  span_->setToolTip(Caption(kSpanHint, language_));
  tabs_->setTabText(0, Caption(kPhasesTab, language_));
  tabs_->setTabText(1, Caption(kResistanceTab, language_));
  plot_->setToolTip(Caption(kHint, language_));
  ShowFigures();
}

void ChartWindow::FillTable() {
  const QStringList heads{Caption(kKind, language_),  Caption(kStart, language_), Caption(kSeconds, language_), Caption(kAh, language_),
                          Caption(kWh, language_),    Caption(kMeanA, language_), Caption(kMinV, language_),    Caption(kMaxV, language_)};
  // The cell functions read report_ when they are called, so FillTable runs again after every
  // change of report_.
  phases_->Reset(static_cast<int>(report_.phases.size()), heads, 2, [this](int row, int column) {
    const zan::Phase& p = report_.phases[static_cast<std::size_t>(row)];
    switch (column) {
      case 0:
        return Caption(p.kind == zan::PhaseKind::kCharge      ? kCharge
                       : p.kind == zan::PhaseKind::kDischarge ? kDischarge
                                                              : kRest,
                       language_);
      case 1: return Time(p.start);
      case 2: return Fixed(p.seconds, 0);
      case 3: return Fixed(p.ah, 3);
      case 4: return Fixed(p.wh, 2);
      case 5: return Fixed(p.meanA, 2);
      case 6: return Fixed(p.minV, 2);
      default: return Fixed(p.maxV, 2);
    }
  });
  table_->resizeColumnsToContents();
  resistance_->Reset(static_cast<int>(report_.resistance.size()),
                     {Caption(kTime, language_), Caption(kOhm, language_), Caption(kDeltaA, language_), Caption(kDeltaV, language_)}, 1,
                     [this](int row, int column) {
                       const zan::Resistance& r = report_.resistance[static_cast<std::size_t>(row)];
                       switch (column) {
                         case 0: return Time(r.time);
                         case 1: return Fixed(r.ohm, 4);
                         case 2: return Fixed(r.deltaA, 2);
                         default: return Fixed(r.deltaV, 2);
                       }
                     });
  steps_->resizeColumnsToContents();
  const zan::Totals& s = report_.totals;
  // With no series shown, the totals label stays empty rather than showing an empty report's
  // zeros.
  totals_->setText(series_ ? Fill(kTotals, language_,
                                  {Fixed(s.chargeAh, 3), Fixed(s.chargeWh, 2), Fixed(s.dischargeAh, 3),
                                   Fixed(s.dischargeWh, 2), Percent(s.ahEfficiency), Percent(s.whEfficiency),
                                   QString::number(gapsInAll_)}) +
                                 TableCut()
                           : QString());
}

QString ChartWindow::TableCut() const {
  // Empty unless a list was cut below its whole count.
  if (phasesInAll_ <= report_.phases.size() && stepsInAll_ <= report_.resistance.size()) return {};
  return "\n" + Fill(kTableCut, language_,
                     {QString::number(report_.phases.size()), QString::number(phasesInAll_),
                      QString::number(report_.resistance.size()), QString::number(stepsInAll_)});
}

void ChartWindow::ShowFigures() {
  // Before any series, the figures line is cleared rather than showing the plot's cursors.
  if (!series_) {
    figures_->clear();
    return;
  }
  const SpanFigures f = plot_->Figures();
  figures_->setText(Fill(kFigures, language_, {Fixed(f.seconds, 2), Fixed(f.ah, 4), Fixed(f.wh, 3), Fixed(f.meanA, 3)}));
}

void ChartWindow::ChooseFile() {
  const QString path = QFileDialog::getOpenFileName(this, Caption(kOpen, language_), QString(), Caption(kFiles, language_));
  if (path.isEmpty()) return;
  QString error;
  if (!OpenFile(path, error)) QMessageBox::warning(this, Caption(kOpenFailed, language_), error);
}

void ChartWindow::ChooseExport() {
  QString filter;
  // The live view has no path_, so the name it offers is just ".png".
  QString path = QFileDialog::getSaveFileName(this, Caption(kExport, language_), QFileInfo(path_).completeBaseName() + ".png",
                                              Caption(kImages, language_), &filter);
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) {
    // The filter chosen names the kind: "(*.png)".
    const auto dot = filter.lastIndexOf("*.");
    if (dot >= 0) path += filter.mid(dot + 1, 4);
  }
  QString error;
  if (!Export(path, error)) QMessageBox::warning(this, Caption(kExportFailed, language_), error);
}

bool ChartWindow::Export(const QString& path, QString& error) {
  if (!series_) {
    error = Caption(kExportFailed, language_);
    return false;
  }
  // Any suffix other than csv, case ignored, goes to ExportImage, which picks the image format by
  // that suffix.
  if (QFileInfo(path).suffix().toLower() == "csv") return WriteCsv(path, error);
  // The image is drawn at the plot's current size in pixels.
  return plot_->ExportImage(path, plot_->width(), plot_->height(), error);
}

bool ChartWindow::WriteCsv(const QString& path, QString& error) const {
  // Binary mode keeps the explicit "\r\n" as CRLF on every platform.
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  if (!out) {
    error = path + ": cannot be written";
    return false;
  }
  // Only the range now in view is written.
  const double from = plot_->ViewFrom(), to = plot_->ViewTo();
  out << "time,current_A,voltage_V";
  if (series_->hasPower) out << ",power_W";
  if (series_->hasCounter) out << ",charge_Ah";
  out << "\r\n";
  std::string row;
  for (const zan::Sample& s : series_->samples) {
    // Undated samples and those outside the view are skipped; both ends of the range are included.
    if (!zan::IsDated(s.t) || s.t < from || s.t > to) continue;
    // Each row is the ISO stamp followed by current and voltage to three decimals, then power and
    // counter when the series has them, matching the header.
    row = zan::IsoTime(s.t) + zfw::Format(",%.3f,%.3f", double{s.current}, double{s.voltage});
    if (series_->hasPower) row += zfw::Format(",%.3f", double{s.power});
    if (series_->hasCounter) row += zfw::Format(",%.3f", double{s.counter});
    out << row << "\r\n";
  }
  // A failed write shows only in the stream state, so it is flushed and checked before success is
  // reported.
  out.flush();
  if (!out) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace zch
