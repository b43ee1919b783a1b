#include "chart/chart_plot.h"

#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/caption.h"

namespace zch {

namespace {

// 2000-01-01 00:00:00 in seconds since 1970.
constexpr double kEpoch2000 = 946684800.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Volts, amperes, watts or ampere-hours above and below a curve that does not change.
constexpr double kFlatMargin = 0.05;
// Seconds within which two times on the axis are the same.
constexpr double kSameTime = 1e-3;

constexpr Bilingual kVoltage{"Напряжение, В", "Voltage, V"};
constexpr Bilingual kCurrent{"Ток, А", "Current, A"};
constexpr Bilingual kPower{"Мощность, Вт", "Power, W"};
constexpr Bilingual kCounter{"Счётчик, Ач", "Counter, Ah"};
constexpr Bilingual kTime{"Время", "Time"};

// The samples with first.t >= from and the samples up to the first with t > to, one more on
// each side, so that a curve zoomed in still reaches the edges.
std::pair<std::size_t, std::size_t> IndexRange(const zan::Series& series, double from, double to) {
  const auto& s = series.samples;
  if (!series.ordered || series.undated != 0) return {0, s.size()};
  auto lo = static_cast<std::size_t>(
      std::lower_bound(s.begin(), s.end(), from, [](const zan::Sample& x, double t) { return x.t < t; }) - s.begin());
  auto hi = static_cast<std::size_t>(
      std::upper_bound(s.begin(), s.end(), to, [](double t, const zan::Sample& x) { return t < x.t; }) - s.begin());
  if (lo > 0) --lo;
  if (hi < s.size()) ++hi;
  return {lo, hi};
}

}  // namespace

double ToKey(double t) { return t + kEpoch2000; }
double FromKey(double key) { return key - kEpoch2000; }

ChartPlot::ChartPlot(QWidget* parent) : QCustomPlot(parent) {
  addLayer("phases", layer("grid"), limBelow);
  shading_ = new Shading(this, "phases", &ToKey);
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeSpec(Qt::UTC);
  ticker->setDateTimeFormat("dd.MM.yyyy\nHH:mm:ss");
  xAxis->setTicker(ticker);
  yAxis2->setVisible(true);
  powerAxis_ = axisRect()->addAxis(QCPAxis::atRight);
  counterAxis_ = axisRect()->addAxis(QCPAxis::atRight);
  voltage_ = addGraph(xAxis, yAxis);
  voltage_->setPen(QPen(QColor(20, 70, 200), 1));
  current_ = addGraph(xAxis, yAxis2);
  current_->setPen(QPen(QColor(210, 60, 20), 1));
  power_ = addGraph(xAxis, powerAxis_);
  power_->setPen(QPen(QColor(130, 40, 160), 1));
  counter_ = addGraph(xAxis, counterAxis_);
  counter_->setPen(QPen(QColor(20, 140, 60), 1));
  for (QCPGraph* g : {voltage_, current_, power_, counter_}) g->setAdaptiveSampling(true);
  ShowPower(false);
  ShowCounter(false);
  for (int i = 0; i < 2; ++i) {
    cursor_[i] = new QCPItemStraightLine(this);
    cursor_[i]->setPen(QPen(QColor(40, 40, 40), 1, i == 0 ? Qt::DashLine : Qt::DashDotLine));
    cursor_[i]->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
    cursor_[i]->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
    cursor_[i]->setLayer("overlay");
  }
  legend->setVisible(true);
  axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
  // A column's min and max need no smoothing, and a frame must keep up with the wheel.
  setNotAntialiasedElements(QCP::aePlottables | QCP::aeItems);
  setPlottingHint(QCP::phFastPolylines, true);
  setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  axisRect()->setRangeDrag(Qt::Horizontal);
  axisRect()->setRangeZoom(Qt::Horizontal);
  // A drawing that comes first (the wheel draws at once) takes the queued one's place, so that
  // a frame is drawn once.
  redraw_.setSingleShot(true);
  redraw_.setInterval(0);
  connect(&redraw_, &QTimer::timeout, this, [this] { replot(); });
  connect(this, &QCustomPlot::beforeReplot, &redraw_, &QTimer::stop);
  connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange&) {
    if (!filling_) Redecimate();
  });
  Captions();
}

void ChartPlot::SetData(std::shared_ptr<const zan::Series> series, const zan::Report& report) {
  series_ = std::move(series);
  summary_.Clear();
  summary_.Extend(*series_);
  gapSeconds_ = report.gapSeconds > 0 ? report.gapSeconds : 60;
  hasTime_ = false;
  spanned_ = 0;
  first_ = 0;
  last_ = 1;
  Span();
  counter_->setName(Caption(kCounter, language_));
  shading_->Set(report);
  PlaceCursor(0, first_);
  PlaceCursor(1, last_);
  ShowCounter(counterAxis_->visible() && series_->hasCounter);
  ShowAll();
}

// The time line runs from the earliest dated sample to the latest, wherever they lie in the
// series (a clock set back puts them anywhere), and at least a second.
void ChartPlot::Span() {
  const auto& s = series_->samples;
  double earliest = hasTime_ ? first_ : 0, latest = hasTime_ ? latest_ : 0;
  for (; spanned_ < s.size(); ++spanned_) {
    const double t = s[spanned_].t;
    if (!zan::IsDated(t)) continue;
    if (!hasTime_) earliest = latest = t;
    hasTime_ = true;
    earliest = std::min(earliest, t);
    latest = std::max(latest, t);
  }
  if (!hasTime_) return;
  first_ = earliest;
  latest_ = latest;
  last_ = std::max(latest, earliest + 1);
}

void ChartPlot::Grow(const zan::Report& report) {
  if (!series_) return;
  summary_.Extend(*series_);
  gapSeconds_ = report.gapSeconds > 0 ? report.gapSeconds : gapSeconds_;
  shading_->Set(report);
  const bool hadTime = hasTime_;
  const double from = ViewFrom(), to = ViewTo();
  // The keys are seconds since 1970, so a view's ends come back from the axis a little off.
  const bool whole = std::abs(from - first_) < kSameTime && std::abs(to - last_) < kSameTime;
  const bool atEnd = to >= last_ - kSameTime;
  Span();
  if (!hasTime_) return;
  if (!hadTime) {
    PlaceCursor(0, first_);
    PlaceCursor(1, first_);
    ShowAll();
  } else if (whole) {
    ShowAll();
  } else if (atEnd) {
    SetView(last_ - (to - from), last_);
  } else {
    Redecimate();
  }
}

void ChartPlot::SetLanguage(int language) {
  language_ = language;
  Captions();
  QueueReplot();
}

void ChartPlot::Captions() {
  xAxis->setLabel(Caption(kTime, language_));
  yAxis->setLabel(Caption(kVoltage, language_));
  yAxis2->setLabel(Caption(kCurrent, language_));
  powerAxis_->setLabel(Caption(kPower, language_));
  counterAxis_->setLabel(Caption(kCounter, language_));
  voltage_->setName(Caption(kVoltage, language_));
  current_->setName(Caption(kCurrent, language_));
  power_->setName(Caption(kPower, language_));
  counter_->setName(Caption(kCounter, language_));
}

void ChartPlot::ShowPower(bool on) {
  power_->setVisible(on);
  powerAxis_->setVisible(on);
  if (on) power_->addToLegend();
  else power_->removeFromLegend();
  if (series_) Redecimate();
}

void ChartPlot::ShowCounter(bool on) {
  on = on && (!series_ || series_->hasCounter);
  counter_->setVisible(on);
  counterAxis_->setVisible(on);
  if (on) counter_->addToLegend();
  else counter_->removeFromLegend();
  if (series_) Redecimate();
}

void ChartPlot::ShowAll() { SetView(first_, last_); }

double ChartPlot::ViewFrom() const { return FromKey(xAxis->range().lower); }
double ChartPlot::ViewTo() const { return FromKey(xAxis->range().upper); }

void ChartPlot::SetView(double from, double to) {
  const QCPRange was = xAxis->range();
  xAxis->setRange(ToKey(from), ToKey(to));  // a change redecimates through rangeChanged
  if (xAxis->range() == was) Redecimate();
}

void ChartPlot::Redecimate() {
  if (!series_) return;
  filling_ = true;
  // Neither zoomed nor dragged past the file: the chart holds nothing there.
  const double span = last_ - first_;
  QCPRange r = xAxis->range();
  if (r.size() > span) r = QCPRange(ToKey(first_), ToKey(last_));
  if (r.lower < ToKey(first_)) r = QCPRange(ToKey(first_), ToKey(first_) + r.size());
  if (r.upper > ToKey(last_)) r = QCPRange(ToKey(last_) - r.size(), ToKey(last_));
  if (r.lower != xAxis->range().lower || r.upper != xAxis->range().upper) xAxis->setRange(r);
  const double from = FromKey(r.lower), to = FromKey(r.upper);
  const int columns = std::max(16, axisRect()->width() > 0 ? axisRect()->width() : width());
  columns_ = columns;
  FillGraph(voltage_, zan::Channel::kVoltage, from, to, columns);
  FillGraph(current_, zan::Channel::kCurrent, from, to, columns);
  if (power_->visible()) FillGraph(power_, zan::Channel::kPower, from, to, columns);
  if (counter_->visible()) FillGraph(counter_, zan::Channel::kCounter, from, to, columns);
  for (QCPGraph* g : {voltage_, current_, power_, counter_}) {
    if (!g->visible()) continue;
    // From what is in view alone, never from the range before: a redraw of the same view gives
    // the same axis. A curve at the edge of the plot would hide in its frame, and a flat one
    // gets a fixed margin around its value.
    bool found = false;
    const QCPRange values = g->getValueRange(found, QCP::sdBoth, r);
    if (!found) continue;
    const double pad = std::max(values.size() * 0.05, kFlatMargin);
    g->valueAxis()->setRange(values.lower - pad, values.upper + pad);
  }
  filling_ = false;
  QueueReplot();
}

void ChartPlot::FillGraph(QCPGraph* graph, zan::Channel channel, double from, double to, int columns) {
  const zan::Series& s = *series_;
  QVector<QCPGraphData> points;
  const auto [lo, hi] = IndexRange(s, from, to);
  if (s.ordered && s.undated == 0 && hi - lo <= static_cast<std::size_t>(2 * columns)) {
    // Zoomed in to fewer samples than pixels: the samples themselves, broken at the gaps.
    double prev = kNaN;
    for (std::size_t i = lo; i < hi; ++i) {
      const zan::Sample& x = s.samples[i];
      if (prev == prev && x.t - prev > gapSeconds_) points.push_back({ToKey((prev + x.t) / 2), kNaN});
      points.push_back({ToKey(x.t), zan::ChannelValue(s, x, channel)});
      prev = x.t;
    }
  } else {
    const auto buckets = summary_.Decimate(s, channel, from, to, static_cast<std::size_t>(columns));
    const double w = (to - from) / columns;
    points.reserve(2 * columns);
    std::size_t lastFull = buckets.size();
    for (std::size_t i = 0; i < buckets.size(); ++i) {
      const zan::Bucket& b = buckets[i];
      if (b.count == 0) continue;
      const double key = ToKey(from + (static_cast<double>(i) + 0.5) * w);
      // Only empty columns between two full ones prove the logger was off; a column wider than
      // a gap proves nothing by being next to another.
      if (lastFull != buckets.size() && static_cast<double>(i - lastFull - 1) * w > gapSeconds_) {
        points.push_back({key - w / 2, kNaN});
      }
      points.push_back({key, b.min});
      if (b.max != b.min) points.push_back({key, b.max});
      lastFull = i;
    }
  }
  graph->data()->set(points, true);
}

void ChartPlot::QueueReplot() { redraw_.start(); }

void ChartPlot::PlaceCursor(int which, double t) {
  cursorT_[which] = t;
  cursor_[which]->point1->setCoords(ToKey(t), 0);
  cursor_[which]->point2->setCoords(ToKey(t), 1);
}

void ChartPlot::SetCursors(double a, double b) {
  PlaceCursor(0, a);
  PlaceCursor(1, b);
  QueueReplot();
  if (onCursorsMoved) onCursorsMoved();
}

SpanFigures ChartPlot::Figures() const {
  if (!series_) return {};
  return FiguresBetween(*series_, cursorT_[0], cursorT_[1], gapSeconds_);
}

void ChartPlot::mousePressEvent(QMouseEvent* event) {
  // The right button places the first cursor, with Shift the second; the left one drags.
  if (event->button() == Qt::RightButton && series_) {
    const double t = std::clamp(FromKey(xAxis->pixelToCoord(event->position().x())), first_, last_);
    const int which = (event->modifiers() & Qt::ShiftModifier) ? 1 : 0;
    PlaceCursor(which, t);
    QueueReplot();
    if (onCursorsMoved) onCursorsMoved();
    event->accept();
    return;
  }
  QCustomPlot::mousePressEvent(event);
}

void ChartPlot::resizeEvent(QResizeEvent* event) {
  QCustomPlot::resizeEvent(event);
  if (series_ && axisRect()->width() != columns_) Redecimate();
}

bool ChartPlot::ExportImage(const QString& path, int width, int height, QString& error) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  bool ok = false;
  if (suffix == "png") {
    ok = savePng(path, width, height);
  } else if (suffix == "pdf") {
    ok = savePdf(path, width, height);
  } else if (suffix == "svg") {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(width, height));
    svg.setViewBox(QRect(0, 0, width, height));
    QCPPainter painter;
    ok = painter.begin(&svg);
    if (ok) {
      toPainter(&painter, width, height);
      ok = painter.end();
    }
    ok = ok && QFileInfo(path).size() > 0;
  } else {
    error = "a chart is written as .png, .svg or .pdf, not '" + QFileInfo(path).fileName() + "'";
    return false;
  }
  if (!ok) error = path + ": cannot be written";
  return ok;
}

}  // namespace zch
