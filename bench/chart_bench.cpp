// The chart window on a whole 4096-page memory dump (1 048 576 rows), off screen unless a
// display is named: seconds from choosing the file to the chart drawn (first and best of
// three), milliseconds a frame of zooming and of dragging (median and worst), and the bytes a
// sample costs the open window; then the same dump with its stamps in no order (a clock reset
// again and again, or garbage), which must cost no more to open, each in a process of its own;
// then the decimation of the whole file alone, walking every sample against taking the blocks
// of the summary.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/decimate.h"
#include "support/decimate_reference.h"
#include "analysis/series.h"
#include "analysis/summary.h"
#include "bench/battery_dump.h"
#include "chart/chart_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window as it opens on a large screen, whatever screen the platform gives it.
constexpr QSize kWindow(1400, 860);

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Opens the file in the window and draws it, as choosing it in "Open file…" does.
bool OpenAndDraw(zch::ChartWindow& window, const QString& path, double& seconds) {
  const auto start = Clock::now();
  QString error;
  if (!window.OpenFile(path, error)) {
    std::fprintf(stderr, "chart_bench: %s\n", error.toStdString().c_str());
    return false;
  }
  window.Plot()->replot(QCustomPlot::rpImmediateRefresh);
  QApplication::processEvents();
  seconds = Since(start);
  return true;
}

// The dump at `from` with its stamps in no order. kResets: a clock reset at every page of 256
// rows to a time drawn at random (a day of 2000 to 2027, an hour), going on a second a row from
// there, the values as they were. kGarbage: every stamp drawn at random, so that the file's
// time runs back and forth at every row, and every current too, so that the phases and the
// current's steps change at every other row.
enum class Disorder { kResets, kGarbage };

void Scramble(const std::filesystem::path& from, const std::filesystem::path& to, Disorder disorder) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  std::uint64_t state = 12345;
  const auto next = [&state](std::uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<long>((state >> 33) % n);
  };
  std::string line;
  char stamp[48];
  for (int header = 0; header < 3 && std::getline(in, line); ++header) out << line << '\n';
  long day = 1, month = 1, year = 2000, hour = 0;
  for (long row = 0; std::getline(in, line); ++row) {
    const auto current = line.find('\t');
    const auto voltage = line.find('\t', current + 1);
    if (disorder == Disorder::kGarbage) {
      std::snprintf(stamp, sizeof stamp, "%02ld_%02ld_%04ld %02ld:%02ld:%ld,%02ld \t%ld,%02ld ", 1 + next(28),
                    1 + next(12), 2000 + next(28), next(24), next(60), next(60), next(100), next(41) - 20,
                    next(100));
      out << stamp << line.substr(voltage) << '\n';
      continue;
    }
    const long at = row % 256;
    if (at == 0) {
      day = 1 + next(28);
      month = 1 + next(12);
      year = 2000 + next(28);
      hour = next(24);
    }
    std::snprintf(stamp, sizeof stamp, "%02ld_%02ld_%04ld %02ld:%02ld:%ld,25 ", day, month, year, hour, at / 60,
                  at % 60);
    out << stamp << line.substr(current) << '\n';
  }
}

// `chart_bench --open FILE`: seconds and processor seconds from choosing the file to the chart
// drawn, and the bytes a sample the window holds on to, in a process of its own so that nothing
// freed before it lowers the count.
int OpenAlone(const QString& path) {
  auto window = std::make_unique<zch::ChartWindow>(1);
  window->resize(kWindow);
  window->show();
  window->Plot()->replot(QCustomPlot::rpImmediateRefresh);
  QApplication::processEvents();
  const long before = zbench::StatusBytes("VmRSS:");
  const std::clock_t cpuStart = std::clock();
  double seconds = 0;
  if (!OpenAndDraw(*window, path, seconds)) return 1;
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const long after = zbench::StatusBytes("VmRSS:");
  std::printf("%.3f s to chart shown, %.3f s processor, %.1f bytes a sample (goals at most 1.5 s and 40 bytes)\n",
              seconds, cpu, static_cast<double>(after - before) / static_cast<double>(zbench::kRows));
  return 0;
}

struct Frames {
  double median = 0;
  double worst = 0;
  double cpuMedian = 0;  // processor time: what the frame costs on a machine others share
};

// Milliseconds of each frame that moves the view and draws it.
template <typename Move>
Frames TimeFrames(zch::ChartPlot* plot, int count, Move move) {
  std::vector<double> ms, cpu;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    move(i);
    plot->replot(QCustomPlot::rpImmediateRefresh);
    QApplication::processEvents();
    ms.push_back(Since(start) * 1000);
    cpu.push_back(static_cast<double>(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  return {ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--open") return OpenAlone(QString::fromLocal8Bit(argv[2]));
  const std::filesystem::path dump = std::filesystem::temp_directory_path() / "zentrova-chart-bench.txt";
  zbench::WriteDump(dump);
  const QString path = QString::fromStdString(dump.string());
  std::printf("dump: %ld rows, %.1f MB\n", zbench::kRows, static_cast<double>(std::filesystem::file_size(dump)) / 1e6);

  // The window is there before the file is chosen, and what it costs empty is not the file's.
  auto window = std::make_unique<zch::ChartWindow>(1);
  window->resize(kWindow);
  window->show();
  window->Plot()->replot(QCustomPlot::rpImmediateRefresh);
  QApplication::processEvents();
  double first = 0;
  const long before = zbench::StatusBytes("VmRSS:");
  if (!OpenAndDraw(*window, path, first)) return 1;
  const long after = zbench::StatusBytes("VmRSS:");
  const double samples = static_cast<double>(zbench::kRows);
  if (before > 0 && after > 0) {
    std::printf("memory: %.1f bytes a sample, the window open on the file (goal at most 40)\n",
                static_cast<double>(after - before) / samples);
  }
  double best = first;
  for (int i = 0; i < 2; ++i) {
    double again = 0;
    if (!OpenAndDraw(*window, path, again)) return 1;
    best = std::min(best, again);
  }
  std::printf("open to chart shown: %.3f s first, %.3f s best of three (goal at most 1.5 s); window %dx%d\n", first,
              best, window->Plot()->width(), window->Plot()->height());

  zch::ChartPlot* plot = window->Plot();
  const double from = plot->ViewFrom(), to = plot->ViewTo();
  const double whole = to - from;
  // In towards the middle step by step and out again, as a wheel does.
  const Frames zoom = TimeFrames(plot, 60, [&](int i) {
    const int step = i < 30 ? i : 59 - i;
    const double half = whole / 2 * std::pow(0.8, step);
    const double mid = from + whole / 2;
    plot->SetView(mid - half, mid + half);
  });
  std::printf("zoom frame: %.1f ms median, %.1f ms worst, %.1f ms processor median (goal at most 30 ms)\n",
              zoom.median, zoom.worst, zoom.cpuMedian);
  // A tenth of the file in view, dragged along it; and the whole file.
  for (const double share : {0.1, 1.0}) {
    const double span = whole * share;
    const Frames pan = TimeFrames(plot, 60, [&](int i) {
      const double at = from + (whole - span) * (i % 30) / 29.0;
      plot->SetView(at, at + span);
    });
    std::printf(
        "pan frame, %.0f %% of the file in view: %.1f ms median, %.1f ms worst, %.1f ms processor median (goal at "
        "most 30 ms)\n",
        share * 100, pan.median, pan.worst, pan.cpuMedian);
  }
  // What a frame is made of: the curves decimated anew, and the drawing alone.
  const Frames decimate = TimeFrames(plot, 20, [&](int i) { plot->SetView(from + i, to); });
  const auto drawStart = Clock::now();
  for (int i = 0; i < 20; ++i) plot->replot(QCustomPlot::rpImmediateRefresh);
  std::printf("of the whole file's frame: %.1f ms drawing alone (decimating and drawing %.1f ms median)\n",
              Since(drawStart) * 1000 / 20, decimate.median);
  const int columns = plot->axisRect()->width();
  window.reset();

  // The stamps in no order, and the ordered file for comparison, each in a process of its own.
  const auto temp = std::filesystem::temp_directory_path();
  const std::filesystem::path resets = temp / "zentrova-chart-bench-resets.txt";
  const std::filesystem::path garbage = temp / "zentrova-chart-bench-garbage.txt";
  Scramble(dump, resets, Disorder::kResets);
  Scramble(dump, garbage, Disorder::kGarbage);
  for (const auto& [name, file] : {std::pair{"ordered stamps", dump}, std::pair{"the clock reset at every page", resets},
                                   std::pair{"garbage stamps and currents", garbage}}) {
    std::printf("%s, a process of its own: ", name);
    std::fflush(stdout);
    const std::string command = "\"" + std::string(argv[0]) + "\" --open \"" + file.string() + "\" 2>/dev/null";
    if (std::system(command.c_str()) != 0) return 1;
  }
  std::filesystem::remove(resets);
  std::filesystem::remove(garbage);

  zan::Series series;
  std::string why;
  if (!zan::ReadSeriesFile(dump.string(), series, why)) {
    std::fprintf(stderr, "chart_bench: %s\n", why.c_str());
    return 1;
  }
  const auto buildStart = Clock::now();
  zan::Summary summary;
  summary.Extend(series);
  std::printf("summary: built in %.1f ms, %.2f bytes a sample\n", Since(buildStart) * 1000,
              static_cast<double>(summary.Bytes()) / samples);
  const double begin = series.samples.front().t, last = series.samples.back().t;
  const auto median = [&](auto decimate) {
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
      const auto start = Clock::now();
      const auto buckets = decimate(begin + i, last);
      ms.push_back(Since(start) * 1000);
      if (buckets.empty()) std::abort();
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  };
  const auto cols = static_cast<std::size_t>(columns);
  const double walked = median([&](double a, double b) {
    return ztest::Decimate(series, zan::Channel::kVoltage, a, b, cols);
  });
  const double summed = median([&](double a, double b) {
    return summary.Decimate(series, zan::Channel::kVoltage, a, b, cols);
  });
  std::printf("one curve of the whole file in %d columns: %.2f ms walking every sample, %.3f ms from the summary\n",
              columns, walked, summed);
  std::filesystem::remove(dump);
  return 0;
}
