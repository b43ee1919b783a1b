#include "chart/live_chart.h"

#include <cmath>

#include "chart/chart_window.h"
#include "chart/live_feed.h"
#include "framework/qt/qt_view.h"
#include "rows/stamp.h"

struct LiveChart::Gui {
  std::shared_ptr<zch::LiveFeed> feed = std::make_shared<zch::LiveFeed>();
  // Every reading since the main window opened, shown or not.
  std::shared_ptr<zan::Series> live = std::make_shared<zan::Series>();
  QString device;
  QIcon icon;
  std::unique_ptr<zch::ChartWindow> window;

  void Take(const zan::Sample& sample) {
    feed->Push(sample);
    // The chart window takes what came once a second; without one it goes into the series now.
    if (!window) feed->MoveInto(*live);
  }

  void Open(int language) {
    if (!window) {
      window = std::make_unique<zch::ChartWindow>(language);
      if (!icon.isNull()) window->setWindowIcon(icon);
    } else {
      window->SetLanguage(language);
    }
    if (!window->ShowsLive()) window->ShowLive(feed, live, device);
    window->show();
    window->raise();
    window->activateWindow();
  }
};

zan::Sample SampleOf(const zv::Measurement& m) {
  zan::Sample s;
  s.current = m.current;
  s.voltage = m.voltage;
  s.power = m.power;
  s.counter = m.charge;
  // To the hundredth and by the stamp's own rule, so that a live reading falls on the second its
  // row in a recording reads back as.
  const long hundredths = std::lround(static_cast<double>(m.time.seconds) * 100.0);
  if (hundredths < 0) return s;
  const zrows::Stamp stamp{m.time.day,  m.time.month, m.time.year, m.time.hour, m.time.minute,
                           static_cast<int>(hundredths / 100), static_cast<int>(hundredths % 100)};
  s.t = zrows::ClockCanGive(stamp) && zrows::IsDate(stamp) ? zrows::StampSeconds(stamp) : zan::kUndated;
  return s;
}

LiveChart::LiveChart(zfw::QtView& view, QIcon icon) : view_(view), gui_(std::make_shared<Gui>()) {
  gui_->icon = std::move(icon);
}

LiveChart::~LiveChart() = default;

void LiveChart::OnMeasurement(const zv::Measurement& m) {
  view_.PostToGui([gui = gui_, sample = SampleOf(m)] { gui->Take(sample); });
}

void LiveChart::OnLoggerBack(const zv::LoggerIdentity& identity) { Identify(identity); }

void LiveChart::OnOperationEnded(const zv::OperationEnd& end) {
  if (end.operation == zv::Operation::kConfigurationRead && end.result == zv::Result::kDone && end.configuration) {
    Identify(end.configuration->identity);
  }
}

void LiveChart::OnChartAsked(int language) {
  view_.PostToGui([gui = gui_, language] { gui->Open(language); });
}

void LiveChart::Identify(const zv::LoggerIdentity& identity) {
  view_.PostToGui([gui = gui_, device = QString::fromStdString(identity.deviceName)] {
    gui->device = device;
    if (gui->window) gui->window->SetDevice(device);
  });
}

zch::ChartWindow* LiveChart::Window() const { return gui_->window.get(); }

std::size_t LiveChart::Waiting() const { return gui_->feed->Waiting(); }
