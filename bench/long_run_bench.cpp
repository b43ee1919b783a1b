// Whether long runs keep their memory flat: zentrova-cli record (a row every 200 ms) and live,
// and the desktop program's window on the Qt view (off screen) polling live (every 300 ms, its
// only period) or recording (every 200 ms), each against a zentrova-sim of its own over a
// pseudo-terminal, all at once. Every program runs as a process of its own; its resident set is
// read every second, and the growth per hour is the least-squares slope of the samples after
// the first minute (the first third of a run shorter than three minutes), which is the time
// the allocator and the caches take to settle. Usage:
//   long_run_bench [seconds] [case...]     (default 600 s and every case)
//   cases: cli-record cli-live window-live window-record window-bare
// The window's live chart keeps every reading it is fed, 24 bytes each (about 290 KB an hour at
// 300 ms, 430 KB at 200 ms), by design; anything more is growth of its own. window-bare is the
// window polling live with no live chart hearing it, which shows what the window itself keeps.
// The window's copy gives its freed memory back to the system every second (malloc_trim), so
// that its resident set follows what it holds: otherwise ten minutes may not show the chart's
// readings at all, the allocator first reusing what the start-up (the file dialog's listing,
// above all) gave back.
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "chart/live_chart.h"
#include "app/orvik_app.h"
#include "dialog/resource.h"
#include "framework/environment.h"
#include "framework/qt/qt_view.h"
#include "platform/clock.h"
#include "platform/port_table.h"
#include "platform/serial_port.h"
#include "process_support.h"

namespace {

constexpr char kWindowChild[] = "--window-child";

// The child: the desktop program as app/main.cpp builds it (the application object, its
// silence limit, the live chart hearing the window), with the port picked as a person would
// and, for a recording, the file dialog answered. Runs until it is killed.
// mode: live, record, or bare (live without the chart).
int RunWindow(const std::string& port, const std::string& mode, const std::string& file, char* argv0) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv0, nullptr};
  QApplication qapp(qtArgc, qtArgv);
  QApplication::setQuitOnLastWindowClosed(false);
  zfw::QtView view;
  zv::SteadyClock clock;
  const auto serial = zv::MakeSystemSerialBackend();
  zv::FixedPortTable table;
  zfw::SetEnvironment(zfw::Environment{&view, &clock});
  COrvikApp app;
  app.m_portAccess = PortAccess{serial.get(), &table, {port}};
  LiveChart chart(view);
  if (mode != "bare") app.m_eventObservers.push_back(&chart);
  std::thread window([] { AfxWinMain("zentrova"); });
  window.detach();  // the parent ends this process with a signal

  QTimer step;
  int stage = 0;
  QObject::connect(&step, &QTimer::timeout, [&] {
    auto* combo = static_cast<QComboBox*>(view.Widget(IDC_PORT));
    if (stage == 0 && combo != nullptr && combo->count() == 2) {
      combo->setCurrentIndex(1);
      emit combo->activated(1);
      stage = mode == "record" ? 1 : 3;
    } else if (stage == 1) {
      // After the configuration read, as a person would.
      static_cast<QAbstractButton*>(view.Widget(IDC_RECORD))->click();
      stage = 2;
    } else if (stage == 2) {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        // Typed into the name field, as a person would: selectFile() waits for the folder's
        // listing, which an off-screen dialog may not have read yet.
        const QFileInfo info(QString::fromStdString(file));
        dialog->setDirectory(info.absolutePath());
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(info.fileName());
        QMetaObject::invokeMethod(dialog, "accept");
        stage = 3;
      }
    } else if (stage == 3) {
      step.stop();
    }
  });
  step.start(1000);
  QTimer trim;
  QObject::connect(&trim, &QTimer::timeout, [] { malloc_trim(0); });
  trim.start(1000);
  return QApplication::exec();
}

// Starts path with args, its standard output and error into log (appended); -1 when it cannot.
pid_t SpawnLogged(const std::string& path, const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::fopen(log.c_str(), "a");
    if (f != nullptr) {
      dup2(fileno(f), STDOUT_FILENO);
      dup2(fileno(f), STDERR_FILENO);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The resident set of pid in KiB, -1 once it is gone.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

struct Case {
  std::string name;
  pid_t sim = -1;
  pid_t pid = -1;
  std::string log;
  std::vector<std::pair<double, long>> samples;  // seconds since the start, KiB
  bool ended = false;
};

// KiB per hour: the least-squares slope of the samples from `from` seconds on.
double GrowthPerHour(const std::vector<std::pair<double, long>>& samples, double from) {
  double n = 0, st = 0, sr = 0, stt = 0, str = 0;
  for (const auto& [t, kib] : samples) {
    if (t < from) continue;
    const auto r = static_cast<double>(kib);
    n += 1;
    st += t;
    sr += r;
    stt += t * t;
    str += t * r;
  }
  const double d = n * stt - st * st;
  return n < 2 || d == 0 ? 0 : (n * str - st * sr) / d * 3600;
}

long SampleAt(const std::vector<std::pair<double, long>>& samples, double t) {
  for (const auto& s : samples) {
    if (s.first >= t) return s.second;
  }
  return samples.empty() ? 0 : samples.back().second;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string(argv[1]) == kWindowChild) return RunWindow(argv[2], argv[3], argv[4], argv[0]);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: long_run_bench [seconds] [cli-record|cli-live|window-live|window-record|window-bare]...\n");
    return 2;
  }
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
  if (names.empty()) names = {"cli-record", "cli-live", "window-live", "window-record", "window-bare"};

  char dirTemplate[] = "/tmp/long_run_bench.XXXXXX";
  const std::string dir = mkdtemp(dirTemplate) != nullptr ? dirTemplate : "/tmp";
  char self[4096] = {};
  const ssize_t selfLen = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (selfLen <= 0) return 1;

  std::vector<Case> cases;
  for (const std::string& name : names) {
    Case c;
    c.name = name;
    c.log = dir + "/" + name + ".log";
    std::string port;
    c.sim = zbench::StartSimulator({}, port);
    if (c.sim <= 0 || port.empty()) {
      std::fprintf(stderr, "long_run_bench: cannot start %s\n", ZENTROVA_SIM_EXE);
      return 1;
    }
    const std::string file = dir + "/" + name;
    if (name == "cli-record") {
      c.pid = SpawnLogged(ZENTROVA_CLI_EXE, {"record", port, file, "--poll", "200"}, c.log);
    } else if (name == "cli-live") {
      c.pid = SpawnLogged(ZENTROVA_CLI_EXE, {"live", port}, c.log);
    } else if (name == "window-live" || name == "window-record" || name == "window-bare") {
      c.pid = SpawnLogged(self, {kWindowChild, port, name.substr(7), file + ".txt"}, c.log);
    } else {
      std::fprintf(stderr, "long_run_bench: no case %s\n", name.c_str());
      return 2;
    }
    cases.push_back(std::move(c));
  }

  std::printf("long run of %d s, resident set every second (logs and files in %s)\n", seconds, dir.c_str());
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  for (int tick = 1; tick <= seconds; ++tick) {
    std::this_thread::sleep_until(start + std::chrono::seconds(tick));
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (Case& c : cases) {
      if (c.ended) continue;
      if (waitpid(c.pid, nullptr, WNOHANG) == c.pid) {
        c.ended = true;
        std::fprintf(stderr, "long_run_bench: %s ended after %.0f s (see %s)\n", c.name.c_str(), t, c.log.c_str());
        continue;
      }
      const long kib = ResidentKiB(c.pid);
      if (kib >= 0) c.samples.emplace_back(t, kib);
    }
    if (tick % 60 == 0) {
      std::fprintf(stderr, "%4d s:", tick);
      for (const Case& c : cases) {
        std::fprintf(stderr, "  %s %ld KiB", c.name.c_str(), c.samples.empty() ? 0 : c.samples.back().second);
      }
      std::fprintf(stderr, "\n");
    }
  }
  for (Case& c : cases) {
    if (!c.ended) {
      kill(c.pid, SIGTERM);
      waitpid(c.pid, nullptr, 0);
    }
    kill(c.sim, SIGTERM);
    waitpid(c.sim, nullptr, 0);
  }

  const double settle = seconds >= 180 ? 60 : seconds / 3.0;
  std::printf("%-14s %10s %10s %10s %14s\n", "case", "KiB@settle", "KiB@end", "KiB max", "growth KiB/h");
  for (const Case& c : cases) {
    long most = 0;
    for (const auto& s : c.samples) most = std::max(most, s.second);
    std::printf("%-14s %10ld %10ld %10ld %14.0f%s\n", c.name.c_str(), SampleAt(c.samples, settle),
                c.samples.empty() ? 0 : c.samples.back().second, most, GrowthPerHour(c.samples, settle),
                c.ended ? "  (ended early)" : "");
  }
  std::printf("growth: least-squares slope of the resident set from %.0f s to the end\n", settle);
  std::printf("the live chart's readings, kept by design: %.0f KiB/h at 300 ms (window-live), %.0f KiB/h at 200 ms "
              "(window-record)\n",
              24 * 3600 / 0.3 / 1024, 24 * 3600 / 0.2 / 1024);
  return 0;
}
