// The chart window: a recording or dump file drawn whole, zoomed and dragged along its time,
// two cursors with what lies between them, the file's report beside the chart, and the chart
// or the samples in view written out.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <memory>

#include "analysis/report.h"
#include "analysis/series.h"
#include "chart/chart_plot.h"
#include "chart/live_feed.h"
#include "chart/table_model.h"

namespace zch {

class ChartWindow : public QMainWindow {
 public:
  explicit ChartWindow(int language = 0, QWidget* parent = nullptr);

  // Reads and works out the file and shows it whole; false with the reason in error, the
  // window then keeps what it showed.
  bool OpenFile(const QString& path, QString& error);
  // The live readings: those in series, and from now on those that come through feed, which
  // the window moves into series once a second, a file shown or not. The title names the
  // logger.
  void ShowLive(std::shared_ptr<LiveFeed> feed, std::shared_ptr<zan::Series> series, const QString& device);
  bool ShowsLive() const { return live_ && series_ == live_; }
  // The logger the live view shows, for the title, once the window knows it.
  void SetDevice(const QString& device);
  // Takes what the feed brought into the live series, and shows it if the live view is shown
  // (the window's timer does so every second).
  void TakeLive();
  // What the live view shows while it follows the newest reading: every reading (0) or the
  // last minutes; one of LiveSpans(). The choice also sits in the tool bar.
  void SetLiveSpan(int minutes);
  int LiveSpan() const;
  static const std::vector<int>& LiveSpans();
  // By the suffix: .png, .svg, .pdf of the chart as shown, .csv of the samples in view.
  bool Export(const QString& path, QString& error);
  void SetLanguage(int language);  // 0 Russian, 1 English
  int Language() const { return language_; }

  ChartPlot* Plot() { return plot_; }
  QTableView* ReportTable() { return table_; }  // the phases
  QTableView* ResistanceTable() { return steps_; }
  void ShowTable(QTableView* table) { tabs_->setCurrentWidget(table); }
  QString FiguresText() const { return figures_->text(); }
  QString TotalsText() const { return totals_->text(); }
  // The report of what is shown; of a file, its tables' rows only up to TableRowLimit().
  const zan::Report& Report() const { return report_; }
  // The rows a file's tables keep: a person reads some thousand rows, not the hundred thousand
  // phases and steps of a file in no order of time, which would cost the window more than its
  // samples do. zentrova-cli report lists them all. Settable for the tests.
  static constexpr std::size_t kTableRows = 10000;
  std::size_t TableRowLimit() const { return tableRowLimit_; }
  void SetTableRowLimit(std::size_t rows) { tableRowLimit_ = rows; }
  // What is shown: the file's samples, or the live readings taken so far.
  const zan::Series* Shown() const { return series_.get(); }

  // The actions, for the menu and the tests.
  QAction* openAction() { return open_; }
  QAction* exportAction() { return export_; }
  QAction* wholeAction() { return whole_; }
  QAction* powerAction() { return power_; }
  QAction* counterAction() { return counter_; }
  QAction* languageAction() { return toggle_; }
  QComboBox* liveSpanBox() { return span_; }

 private:
  void Captions();
  void FillTable();
  void ShowFigures();
  void FollowLive();
  void NoteNewest(std::size_t from);  // liveNewest_ over the live samples from `from` on
  void ChooseFile();
  void ChooseExport();
  bool WriteCsv(const QString& path, QString& error) const;
  // The whole report's counts; KeepTableRows, after the plot has taken its shading from the
  // whole report, also cuts the lists to the tables' rows.
  void CountReport();
  void KeepTableRows();
  QString TableCut() const;  // the line that says the tables were cut, or nothing

  int language_;
  QString path_;
  std::shared_ptr<const zan::Series> series_;
  // The live view: the series grows on this (the GUI) thread only, between frames.
  std::shared_ptr<LiveFeed> feed_;
  std::shared_ptr<zan::Series> live_;
  QString device_;
  QTimer* liveTimer_;
  int ticksSinceReport_ = 0;
  double liveNewest_;  // the newest dated reading taken, kUndated before the first
  zan::Report report_;
  std::size_t tableRowLimit_ = kTableRows;
  // The whole report's counts where its lists were cut to the table's rows.
  std::size_t phasesInAll_ = 0, stepsInAll_ = 0, gapsInAll_ = 0;
  ChartPlot* plot_;
  QTabWidget* tabs_;
  QTableView* table_;
  TableModel* phases_;
  QTableView* steps_;
  TableModel* resistance_;
  QLabel* figures_;
  QLabel* totals_;
  QAction* open_;
  QAction* export_;
  QAction* whole_;
  QAction* power_;
  QAction* counter_;
  QAction* toggle_;
  QComboBox* span_;
  QAction* spanAction_;  // the tool bar's place of span_, shown for the live view only
};

}  // namespace zch
