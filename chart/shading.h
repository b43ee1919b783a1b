// The phases and the gaps behind a chart's curves. Each kind's times are joined where they
// overlap when the report comes, and a frame draws the joined spans it shows, run together
// within a pixel column, so that a frame costs what the screen holds, however many phases a
// file has or in what order its time runs.
#pragma once

#include <qcustomplot.h>

#include <array>
#include <utility>
#include <vector>

#include "analysis/report.h"

namespace zch {

class Shading : public QCPLayerable {
 public:
  // On the plot's layer `layer`, under the curves; keys are Sample::t seconds through toKey.
  Shading(QCustomPlot* plot, const QString& layer, double (*toKey)(double));

  void Set(const zan::Report& report);
  // The rectangles the last frame drew, for the tests.
  std::size_t Drawn() const { return drawn_; }
  // The gaps' joined spans, for the tests.
  std::size_t GapSpans() const { return kinds_[2].spans.size(); }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  QRect clipRect() const override;
  void draw(QCPPainter* painter) override;

 private:
  using Spans = std::vector<std::pair<double, double>>;  // [start, end], in order, apart
  struct Kind {
    QBrush brush;
    Spans spans;
  };
  static Spans Joined(Spans spans);

  double (*toKey_)(double);
  std::array<Kind, 3> kinds_;  // charge, discharge, gaps
  std::size_t drawn_ = 0;
};

}  // namespace zch
