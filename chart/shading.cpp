#include "chart/shading.h"

#include <algorithm>
#include <cmath>

namespace zch {

Shading::Shading(QCustomPlot* plot, const QString& layer, double (*toKey)(double))
    : QCPLayerable(plot, layer), toKey_(toKey) {
  kinds_[0].brush = QColor(0, 170, 0, 40);
  kinds_[1].brush = QColor(220, 0, 0, 40);
  kinds_[2].brush = QBrush(QColor(80, 80, 80, 140), Qt::BDiagPattern);
}

Shading::Spans Shading::Joined(Spans spans) {
  // A clock set back may give a phase that ends before it starts: it still covers its times.
  for (auto& s : spans) {
    if (s.second < s.first) std::swap(s.first, s.second);
  }
  std::sort(spans.begin(), spans.end());
  Spans joined;
  for (const auto& s : spans) {
    if (!joined.empty() && s.first <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, s.second);
    } else {
      joined.push_back(s);
    }
  }
  joined.shrink_to_fit();
  return joined;
}

void Shading::Set(const zan::Report& report) {
  Spans charge, discharge, gaps;
  for (const zan::Phase& p : report.phases) {
    if (p.kind == zan::PhaseKind::kCharge) charge.emplace_back(p.start, p.end);
    if (p.kind == zan::PhaseKind::kDischarge) discharge.emplace_back(p.start, p.end);
  }
  gaps.reserve(report.gaps.size());
  for (const zan::Gap& g : report.gaps) {
    // A clock set back is a step, not a stretch of time: its "span" runs backwards over
    // readings the chart shows, which no hatching may hide.
    if (g.kind != zan::GapKind::kClockSetBack) gaps.emplace_back(g.start, g.end);
  }
  kinds_[0].spans = Joined(std::move(charge));
  kinds_[1].spans = Joined(std::move(discharge));
  kinds_[2].spans = Joined(std::move(gaps));
}

void Shading::applyDefaultAntialiasingHint(QCPPainter* painter) const { painter->setAntialiasing(false); }

QRect Shading::clipRect() const { return mParentPlot->axisRect()->rect(); }

void Shading::draw(QCPPainter* painter) {
  drawn_ = 0;
  QCPAxis* axis = mParentPlot->xAxis;
  const QRect area = mParentPlot->axisRect()->rect();
  const double from = axis->range().lower, to = axis->range().upper;
  painter->setPen(Qt::NoPen);
  for (const Kind& kind : kinds_) {
    painter->setBrush(kind.brush);
    // The joined spans are in order and apart, so their ends are in order too.
    auto it = std::lower_bound(kind.spans.begin(), kind.spans.end(), from,
                               [this](const std::pair<double, double>& s, double key) { return toKey_(s.second) < key; });
    int left = 0, right = -1;  // the run of columns not yet drawn
    const auto flush = [&] {
      if (right < left) return;
      painter->drawRect(QRect(left, area.top(), right - left + 1, area.height()));
      ++drawn_;
    };
    for (; it != kind.spans.end() && toKey_(it->first) <= to; ++it) {
      const int a = std::max(area.left(), static_cast<int>(std::floor(axis->coordToPixel(toKey_(it->first)))));
      const int b = std::min(area.right(), static_cast<int>(std::ceil(axis->coordToPixel(toKey_(it->second)))));
      if (b < a) continue;
      if (a <= right + 1) {
        right = std::max(right, b);
      } else {
        flush();
        left = a;
        right = b;
      }
    }
    flush();
  }
}

}  // namespace zch
