/*
 * Runs one logger subcommand by driving the logger's dialog window without a screen. The window's
 * environment gets view_, which records message boxes and queues answers to questions and file
 * dialogs. The session observes the window's events: page writes, losses and operation ends fill
 * its own state. Each command calls Start first, which builds the window, picks the one listed
 * port and reads the configuration. Then it issues window commands and loops, running the window's
 * event loop in short slices and checking that state, until it returns 0 for success or 1 with a
 * one-line reason on standard error. Convert and report need no logger and go straight to their
 * own code.
 */
#include "cli/session.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "analysis/report_json.h"
#include "base/numfmt.h"
#include "cli/convert.h"
#include "cli/report.h"
#include "decode/row_file.h"
#include "dialog/orvik_commands.h"
#include "dialog/port_list.h"
#include "framework/environment.h"
#include "link/protocol.h"
#include "platform/port_table.h"
#include "sim/loopback_port.h"

namespace zcli {


namespace {

constexpr Bilingual kInterrupted{"прервано", "interrupted"};
constexpr Bilingual kShuntFixed{"шунт этого логгера задан изготовителем и не меняется",
                                "this logger's shunt rating is fixed and cannot be set"};
constexpr Bilingual kNotKept{"логгер не сохранил новую конфигурацию", "the logger did not keep the new configuration"};
constexpr Bilingual kNotStarted{"запись не началась", "the recording did not start"};
constexpr Bilingual kRecordingStopped{"запись остановлена", "the recording stopped"};
constexpr Bilingual kDownloadNotStarted{"чтение памяти не началось", "the download did not start"};
constexpr Bilingual kPageMissing{"логгер не отдаёт страницу памяти", "the logger does not send the memory page"};
constexpr Bilingual kDownloadStopped{"чтение памяти прервано", "the download stopped"};
constexpr Bilingual kPortLost{"порт потерян", "the port was lost"};
constexpr Bilingual kNotBack{"регистратор не вернулся вовремя", "the logger did not come back in time"};
constexpr Bilingual kInterruptedWaiting{"прервано во время ожидания регистратора",
                                        "interrupted while waiting for the logger"};
constexpr Bilingual kWaitingForIt{"ожидание регистратора", "waiting for the logger"};
constexpr Bilingual kAnotherLogger{"на порту другой регистратор", "another logger is on the port"};
constexpr Bilingual kClockSet{"Часы установлены: ", "Clock set to "};
constexpr Bilingual kErased{"Память стёрта", "Memory erased"};
constexpr Bilingual kAnsweredNo{"(ответ: нет; --yes отвечает да)", "(answered no; --yes answers yes)"};
constexpr Bilingual kErasing{"стирание памяти", "erasing the memory"};
constexpr Bilingual kOutputFailed{"стандартный вывод: ", "standard output: "};
constexpr Bilingual kEmptyFrom{"страница %d из %d пуста: чтение памяти закончено на ней (--until-empty)",
                                 "page %d of %d holds no record: the download ends there (--until-empty)"};
constexpr Bilingual kSeePorts{"порты перечисляет zentrova-cli ports", "zentrova-cli ports lists the ports"};

// Each turn of a waiting loop runs the window's events for this many milliseconds, so an
// interrupt, a loss or a reached count is noticed within about one slice.
constexpr uint32_t kPumpMs = 20;

std::string Trimmed(const std::string& s) {
  // Only blanks are stripped, from both ends: "  12.50 " becomes "12.50", and an empty or
  // all-blank string gives "".
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A box's text on one line: its line breaks become blanks.
std::string OneLine(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a CR LF pair becomes one blank; a lone CR or LF is copied unchanged.
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A terminal gets a progress line redrawn in place; a file or a pipe gets nothing of it.
bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

using zan::JsonString;

}  // namespace

// serial_ starts as the system's serial backend; Run replaces it with the loopback backend for
// --simulate before any window is built.
Session::Session(const Options& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err), serial_(zv::MakeSystemSerialBackend()) {}

Session::~Session() {
  // The window goes first, then the environment is reset to an empty one, so nothing is left
  // pointing at this session's view_ and clock_ once it ends.
  dlg_.reset();
  zfw::SetEnvironment(zfw::Environment{});
}

std::string Session::Text(const Bilingual& text) const { return text.In(options_.language); }

void Session::OnPageWritten(int pagesDone, int /*pagesInAll*/, int rows) {
  // Every page written resets missesInRow_, so Download's --retries counts only misses in a row.
  pagesDone_ = pagesDone;
  missesInRow_ = 0;
  // Only the first empty page is kept. If pages 1 to 3 hold records and page 4 holds none,
  // emptyPage_ is 4 from then on.
  if (rows == 0 && emptyPage_ == 0) emptyPage_ = pagesDone;
}

void Session::OnLoggerLost(zv::LossCause cause, const std::string& why) {
  const bool first = !lost_;
  // lostAt_ is set only on the first loss, so --reconnect-timeout is measured from that loss and
  // not from a later report.
  if (first) lostAt_ = std::chrono::steady_clock::now();
  // A silent logger's why says it all; a port's is the system's, which names only the port.
  lost_ = cause == zv::LossCause::kNoAnswer ? why : Text(kPortLost) + ": " + why;
  // The system's own reason is kept apart from the captioned text in lost_, so FailToOpen can tell
  // whether the message box already said it.
  lossReason_ = why;
  // A wait that may be long says what it waits for; without --reconnect the end says it, and
  // so does a start whose port did not open, which waits for nothing.
  if (first && options_.reconnect && started_) err_ << "zentrova-cli: " << *lost_ << "; " << Text(kWaitingForIt) << std::endl;
}

void Session::OnOperationEnded(const zv::OperationEnd& end) {
  // Polls are many, and only whether the last one was answered matters.
  if (end.operation == zv::Operation::kPoll) {
    // A poll counts as answered unless it got no reply or hit a port error; Record uses this to
    // end a timed recording only on an answered poll.
    lastPollAnswered_ = end.result != zv::Result::kNoReply && end.result != zv::Result::kPortError;
    return;
  }
  // Every other operation's end waits in ends_ until TakeEnd takes it or a command loop clears the
  // queue.
  ends_.push_back(end);
}

// Says whether a loss ends the command, with the reason in why. Without --reconnect any loss ends
// it at once. With --reconnect only an interrupt or a wait longer than --reconnect-timeout ends
// it: with a timeout of 30, a wait of 31.2 s gives "the logger did not come back in time: "
// followed by the loss.
bool Session::LossEnds(std::string& why) const {
  if (!lost_) return false;
  if (!options_.reconnect) {
    why = *lost_;
    return true;
  }
  if (g_interrupted) {
    why = Text(kInterruptedWaiting);
    return true;
  }
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - lostAt_;
  if (options_.reconnectTimeout && waited.count() > *options_.reconnectTimeout) {
    why = Text(kNotBack) + ": " + *lost_;
    return true;
  }
  return false;
}

// A successful configuration read whose serial number or version differs from the one Start read
// means that a different logger now answers on the port.
bool Session::AnotherLoggerRead() {
  for (const zv::OperationEnd& end : ends_) {
    if (end.operation != zv::Operation::kConfigurationRead || end.result != zv::Result::kDone || !end.configuration) {
      continue;
    }
    const zv::LoggerIdentity& id = end.configuration->identity;
    if (id.serialNumber != config_.identity.serialNumber || id.version != config_.identity.version) return true;
  }
  return false;
}

// Removes every queued end of the given operation and returns the last of them, so an earlier
// duplicate is dropped. With none queued the result is empty.
std::optional<zv::OperationEnd> Session::TakeEnd(zv::Operation operation) {
  std::optional<zv::OperationEnd> found;
  for (auto it = ends_.begin(); it != ends_.end();) {
    if (it->operation == operation) {
      found = *it;
      it = ends_.erase(it);
    } else {
      ++it;
    }
  }
  return found;
}

// Unreported message boxes are printed first, so the window's own messages come before the
// one-line reason. The result is always 1, the exit status for failure.
int Session::Fail(const std::string& why) {
  ReportBoxes();
  err_ << "zentrova-cli: " << why << "\n";
  return 1;
}

void Session::ReportBoxes(const std::string& lastAdds) {
  const auto boxes = view_.MessageBoxes();
  // boxesReported_ carries over between calls, so each box is printed once even when Fail and
  // ReportBoxes run more than once.
  for (; boxesReported_ < boxes.size(); ++boxesReported_) {
    const auto& box = boxes[boxesReported_];
    // A question answered yes by --yes is not news; one answered no says how to say yes.
    if ((box.type & MB_TYPEMASK) == MB_OKCANCEL) {
      if (!options_.yes) err_ << "zentrova-cli: " << OneLine(box.text) << " " << Text(kAnsweredNo) << "\n";
      continue;
    }
    // lastAdds goes only on the last box of this batch, the one that says the port did not open.
    err_ << "zentrova-cli: " << OneLine(box.text) << (boxesReported_ + 1 == boxes.size() ? lastAdds : "") << "\n";
  }
}

int Session::FailToOpen() {
  // The box says what failed, and why where the person can mend it; otherwise the reason the
  // window told its observers completes it. The read that could not be sent adds nothing. A
  // name that is neither a port the system lists nor a file there is likely mistyped.
  const auto boxes = view_.MessageBoxes();
  std::string adds;
  // Start calls this only when unreported boxes exist, so back() is the newest box. The system's
  // reason is added only when that box does not already contain it.
  if (boxes.back().text.find(lossReason_) == std::string::npos) adds = ": " + lossReason_;
  // The list comes from the system's port table and not from the fixed table the window uses,
  // which holds only the named port.
  const PortListing listed = ListPorts(PortAccess{nullptr, zv::MakeSystemPortTable().get(), {}});
  // The error_code form keeps exists from throwing; a name it cannot check counts as unknown. For
  // example, "COM9" that is neither listed nor a file gets the hint about zentrova-cli ports.
  std::error_code ec;
  const bool known = std::find(listed.names.begin(), listed.names.end(), port_) != listed.names.end() ||
                     std::filesystem::exists(port_, ec);
  if (!known) adds += " (" + Text(kSeePorts) + ")";
  ReportBoxes(adds);
  return 1;
}

void Session::Pump(uint32_t ms) { dlg_->Loop().RunFor(ms); }

int Session::Run() {
  // Convert goes before any port is set up, since it only reads a file.
  if (options_.command == Command::kConvert) return RunConvert(options_, out_, err_);
  port_ = options_.port;
  if (options_.simulate) {
    // The simulated logger answers inside this process, under the name given or "SIM".
    if (port_.empty()) port_ = "SIM";
    // The loopback backend replaces the system one before the window exists, so every command
    // below talks to the simulated logger.
    serial_ = zv::sim::MakeLoopbackBackend(zv::sim::DeviceOptions{}, port_);
  }
  switch (options_.command) {
    case Command::kPorts: return Ports();
    case Command::kInfo: return Info();
    case Command::kLive: return Live();
    case Command::kRecord: return Record();
    case Command::kDownload: return Download();
    case Command::kSetConfig: return SetConfig();
    case Command::kSyncClock: return SyncClock();
    case Command::kErase: return Erase();
    // Report is analysed from a file too; it goes through the switch but uses no port.
    case Command::kReport: return RunReport(options_, out_, err_);
    // kNone or any command without a branch gives exit status 2, the usage status.
    default: return 2;
  }
}

bool Session::StartWindow() {
  // The environment must be set before the window is built, so that the window's message boxes and
  // file dialogs go to view_.
  zfw::SetEnvironment(zfw::Environment{&view_, &clock_});
  view_.AnswerQuestionsYes(options_.yes);
  // Only the named port is listed: it is entry 1, after "no".
  table_ = std::make_unique<zv::FixedPortTable>();
  // The fixed port table lists only port_, and the window's port list has "no" at entry 0, so
  // PickPort(1) always picks port_.
  dlg_ = std::make_unique<COrvikDlg>(PortAccess{serial_.get(), table_.get(), {port_}});
  commands_ = std::make_unique<OrvikCommands>(*dlg_);
  // The session observes the window before Create, so events during creation already reach it.
  dlg_->AddEventObserver(this);
  commands_->SetSilenceLimit(COrvikDlg::kSilenceLossMs);  // lost as if its port had gone
  if (!dlg_->Create()) return false;
  // Only language 1 is sent to the commands; language 0 leaves them as they are.
  if (options_.language == 1) commands_->SetLanguage(1);
  return true;
}

bool Session::Start() {
  // Fail always returns 1, so the comparison turns its report into false.
  if (!StartWindow()) return Fail("the window cannot be built") == 0;
  commands_->PickPort(1);
  // The end is taken straight after PickPort with no Pump between them, so the configuration read
  // must have ended while PickPort ran.
  const auto read = TakeEnd(zv::Operation::kConfigurationRead);
  if (!read || read->result != zv::Result::kDone || !read->configuration) {
    // A loss with new boxes means that the port did not open, and FailToOpen explains it.
    // Otherwise the read's own text is given, or an empty reason when the read never ended.
    if (lost_ && view_.MessageBoxes().size() > boxesReported_) {
      FailToOpen();
    } else {
      Fail(read ? Trimmed(read->text) : std::string());
    }
    return false;
  }
  config_ = *read->configuration;
  // started_ is set only after a good read, so a port that failed to open never prints the
  // "waiting for the logger" note.
  started_ = true;
  return true;
}

int Session::Ports() {
  const auto table = zv::MakeSystemPortTable();
  std::vector<std::string> named;
  if (options_.simulate) named.push_back(port_);
  const PortListing listing = ListPorts(PortAccess{nullptr, table.get(), named});
  // Names are printed even when the system table could not be read; the failure then follows with
  // its reason and status 1.
  for (const std::string& name : listing.names) out_ << name << "\n";
  if (!listing.tableRead) return Fail(listing.why);
  return 0;
}

void Session::PrintInfo(const zv::LoggerConfiguration& c) {
  // The period is always given with two decimals, so 1.5 is printed as "1.50", both in text and,
  // unquoted, in JSON.
  const std::string period = zfw::Format("%.2f", c.recordPeriod);
  const std::string& device = c.identity.deviceName;
  if (options_.json) {
    // JSON output is one object on one line.
    out_ << "{\"port\":" << JsonString(port_) << ",\"device\":" << JsonString(device)
         << ",\"version\":" << c.identity.version << ",\"serial\":" << c.identity.serialNumber
         << ",\"nominal_voltage_v\":" << c.nominalVoltage << ",\"shunt_mv\":" << c.shuntMillivolts
         << ",\"shunt_a\":" << c.shuntAmps << ",\"recording_period_s\":" << period
         << ",\"event_recording\":" << (c.eventRecording ? "true" : "false") << "}\n";
    return;
  }
  const bool ru = options_.language == 0;
  out_ << (ru ? "Порт: " : "Port: ") << port_ << "\n"
       << (ru ? "Устройство: " : "Device: ") << device << "\n"
       << (ru ? "Версия: " : "Version: ") << c.identity.version << "\n"
       << (ru ? "Серийный номер: " : "Serial number: ") << c.identity.serialNumber << "\n"
       << (ru ? "Номинальное напряжение: " : "Nominal voltage: ") << c.nominalVoltage << (ru ? " В" : " V") << "\n"
       << (ru ? "Шунт: " : "Shunt: ") << c.shuntMillivolts << (ru ? " мВ / " : " mV / ") << c.shuntAmps
       << (ru ? " А" : " A") << "\n"
       << (ru ? "Период записи: " : "Recording period: ") << period << (ru ? " с" : " s") << "\n"
       << (ru ? "Запись по событию: " : "Event recording: ")
       << (c.eventRecording ? (ru ? "вкл" : "on") : (ru ? "выкл" : "off")) << "\n";
}

int Session::Info() {
  if (!Start()) return 1;
  // The window's live polling is paused once the configuration is in hand, so nothing more is read
  // from the logger.
  commands_->PauseLivePoll();
  PrintInfo(config_);
  return 0;
}

bool Session::PrintReading(const zv::Measurement& m) {
  if (options_.json) {
    std::string iso;
    // A time that IsoTimeStamp cannot convert is written as the logger's own text.
    if (!IsoTimeStamp(m.timeText, iso)) iso = m.timeText;
    // The numbers are the window's own texts, trimmed and written unquoted.
    out_ << "{\"time\":" << JsonString(iso) << ",\"voltage_v\":" << Trimmed(m.voltageText)
         << ",\"current_a\":" << Trimmed(m.currentText) << ",\"power_w\":" << Trimmed(m.powerText)
         << ",\"charge_ah\":" << Trimmed(m.chargeText) << "}\n";
  } else {
    out_ << m.timeText << "  U " << Trimmed(m.voltageText) << " V  I " << Trimmed(m.currentText) << " A  P "
         << Trimmed(m.powerText) << " W  Q " << Trimmed(m.chargeText) << " Ah\n";
  }
  // errno is cleared before the flush, so outError_ holds what the flush left there, or 0.
  errno = 0;
  out_.flush();
  if (out_) return true;
  outError_ = errno;
  return false;
}

int Session::Live() {
  if (!Start()) return 1;
  measurements_.clear();
  long printed = 0;
  std::string why;
  // The loop keeps running after an interrupt while a loss is pending, so that LossEnds decides
  // the outcome and reports an interrupted wait.
  while (!g_interrupted || lost_) {
    Pump(kPumpMs);
    if (LossEnds(why)) return Fail(why);
    if (AnotherLoggerRead()) return Fail(Text(kAnotherLogger));
    // A poll without a reply is asked again; only the window's silence limit makes it a loss.
    ends_.clear();
    for (; !measurements_.empty(); measurements_.pop_front()) {
      // A reader that went away (head, a closed pipe) ends the command as a finished one.
      if (!PrintReading(measurements_.front())) {
        if (outError_ == EPIPE) return 0;
        return Fail(Text(kOutputFailed) + std::strerror(outError_));
      }
      // printed counts lines across loop turns: --count 3 returns 0 right after the third reading.
      if (options_.count && ++printed >= *options_.count) return 0;
    }
  }
  return 0;
}

int Session::Record() {
  if (!Start()) return 1;
  commands_->PauseLivePoll();
  if (options_.pollMs) commands_->SetRecordPollPeriod(*options_.pollMs);
  // The file name is queued before StartRecording so that the save dialog it opens is answered
  // with --file.
  view_.QueueFileDialogAnswer(options_.file);
  commands_->StartRecording();
  // A recording end present right after the start means the recording never began.
  if (TakeEnd(zv::Operation::kRecording)) return Fail(Text(kNotStarted));
  // The path is worked out the same way as the file the recording writes, from the given name and
  // the device name, and is printed on success.
  const std::string path = RowFileName(CString(options_.file), CString(config_.identity.deviceName)).str();
  rowsWritten_ = 0;
  const auto start = std::chrono::steady_clock::now();
  std::string why;
  while (!g_interrupted || lost_) {
    Pump(kPumpMs);
    if (const auto end = TakeEnd(zv::Operation::kRecording)) {
      return Fail(end->result == zv::Result::kOtherLogger ? Text(kAnotherLogger) : Text(kRecordingStopped));
    }
    if (LossEnds(why)) break;
    // rowsWritten_ is reset above before the loop, so --count is measured against the rows written
    // during this recording.
    if (options_.count && rowsWritten_ >= *options_.count) break;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Time up while the logger is away is not a whole recording; nor is time up while it is
    // silent, until it answers again or its silence is long enough to be the loss.
    if (options_.seconds && elapsed.count() >= *options_.seconds) {
      if (lost_) {
        why = *lost_;
        break;
      }
      if (lastPollAnswered_) break;
    }
  }
  commands_->StopRecording();  // closes the file, whatever ended the recording
  // A loss fails the command even after --count or --seconds was reached, and uses the loss's
  // reason when the loop did not set one.
  if (lost_) return Fail(why.empty() ? *lost_ : why);
  out_ << path << "\n";
  return 0;
}

int Session::Download() {
  if (!Start()) return 1;
  commands_->PauseLivePoll();
  view_.QueueFileDialogAnswer(options_.file);
  commands_->StartDownload();
  if (TakeEnd(zv::Operation::kDownload)) return Fail(Text(kDownloadNotStarted));
  const std::string path = RowFileName(CString(options_.file), CString(config_.identity.deviceName)).str();
  // The page count depends on the logger's version, and the progress percentage is measured
  // against it.
  const auto pages = static_cast<int>(zv::proto::MemoryPagesForVersion(config_.identity.version));
  const bool terminal = StderrIsTerminal();
  int shown = -1;
  bool gaveUp = false;
  pagesDone_ = 0;
  missesInRow_ = 0;
  emptyPage_ = 0;
  std::optional<zv::OperationEnd> end;
  std::string lostWhy;
  bool emptyEnd = false;  // --until-empty found the end of the data
  while (!end) {
    // The loss is checked before each slice, so a loss, an interrupt or too many misses ends the
    // download without running the window again.
    const bool lossEnds = LossEnds(lostWhy);
    if (g_interrupted || missesInRow_ > options_.retries || lossEnds) {
      // Misses in a row past --retries are what was asked for, even where the silence they
      // made is a loss by then too.
      gaveUp = !g_interrupted && missesInRow_ > options_.retries;
      if (gaveUp) lostWhy.clear();
      // The download is stopped and its end taken in the same step, so the result below reflects
      // how the window ended it.
      commands_->StopDownload();
      end = TakeEnd(zv::Operation::kDownload);
      break;
    }
    Pump(kPumpMs);
    end = TakeEnd(zv::Operation::kDownload);
    if (!end && options_.untilEmpty && emptyPage_ > 0) {
      // Switched off as a person would: the file keeps the pages written.
      emptyEnd = true;
      commands_->StopDownload();
      end = TakeEnd(zv::Operation::kDownload);
      break;
    }
    // With 37 of 148 pages done, percent is 25 and filled is 5, so a terminal shows "[#####
    // ]  25% 37/148". The bar is redrawn only when the percentage changes.
    const int percent = pages > 0 ? pagesDone_ * 100 / pages : 0;
    if (!end && percent != shown) {
      shown = percent;
      if (terminal) {
        const int filled = percent / 5;
        err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(20 - filled), ' ') << "] " << zfw::Format("%3d", percent) << "% "
             << pagesDone_ << "/" << pages << std::flush;
      } else {
        // A file or a pipe gets one line each time the percentage changes.
        err_ << percent << "%\n";
      }
    }
  }
  if (terminal && shown >= 0) err_ << "\n";
  // A stop at the first empty page counts as success, like a finished download. A non-terminal
  // gets a final "100%", since the loop ends without printing the last step.
  if (emptyEnd || (end && end->result == zv::Result::kDone)) {
    if (emptyEnd) {
      err_ << "zentrova-cli: " << zfw::Format(Text(kEmptyFrom).c_str(), emptyPage_, pages) << "\n";
    } else if (!terminal) {
      err_ << "100%\n";
    }
    out_ << path << "\n";
    return 0;
  }
  // Failures are reported in this order: loss, interrupt, a different logger, then missing pages
  // after too many retries, or else a plain stop.
  if (!lostWhy.empty()) return Fail(lostWhy);
  if (g_interrupted) return Fail(Text(kInterrupted));
  if (end && end->result == zv::Result::kOtherLogger) return Fail(Text(kAnotherLogger));
  return Fail(gaveUp ? Text(kPageMissing) : Text(kDownloadStopped));
}

int Session::SetConfig() {
  if (!Start()) return 1;
  commands_->PauseLivePoll();
  // A shunt change is refused before anything is written when the logger's shunt is fixed.
  if ((options_.shuntMv || options_.shuntA) && !config_.shuntSettable) return Fail(Text(kShuntFixed));
  commands_->WriteConfiguration(
      zv::ConfigurationChange{options_.period, options_.shuntMv, options_.shuntA, options_.event});
  const auto sent = TakeEnd(zv::Operation::kSetConfiguration);
  // The end must carry the configuration that was sent, because its config word is compared with
  // the one read back below.
  if (!sent || !sent->configuration) return Fail(Text(kNotKept));
  if (sent->result == zv::Result::kNoReply || sent->result == zv::Result::kPortError) return Fail(Trimmed(sent->text));
  // Read back what the logger keeps now.
  commands_->PickPort(1);
  commands_->PauseLivePoll();
  const auto read = TakeEnd(zv::Operation::kConfigurationRead);
  if (!read || read->result != zv::Result::kDone || !read->configuration) {
    return Fail(read ? Trimmed(read->text) : std::string());
  }
  PrintInfo(*read->configuration);
  // The configuration read back is printed even when its config word differs from the one sent;
  // the command then fails with "did not keep".
  return read->configuration->configWord == sent->configuration->configWord ? 0 : Fail(Text(kNotKept));
}

int Session::SyncClock() {
  if (!Start()) return 1;
  commands_->SyncClock();
  commands_->PauseLivePoll();
  const auto end = TakeEnd(zv::Operation::kSyncClock);
  // The end must carry the time that was sent, because that time is what gets printed.
  if (!end || end->result != zv::Result::kDone || !end->clockSent) return Fail(end ? Trimmed(end->text) : std::string());
  const zv::DeviceTime& t = *end->clockSent;
  out_ << Text(kClockSet)
       << zfw::Format("%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      static_cast<int>(t.seconds))
       << "\n";
  return 0;
}

int Session::Erase() {
  if (!Start()) return 1;
  commands_->Erase();
  const bool terminal = StderrIsTerminal();
  const auto start = std::chrono::steady_clock::now();
  long shown = -1;
  // The erase's end is looked for at once, since it may already be queued before any Pump.
  std::optional<zv::OperationEnd> end = TakeEnd(zv::Operation::kErase);
  while (!end) {
    if (g_interrupted) {
      // The erase wait holds the port: the window goes, and the port with it.
      if (terminal && shown >= 0) err_ << "\n";
      dlg_.reset();
      return Fail(Text(kInterrupted));
    }
    Pump(kPumpMs);
    end = TakeEnd(zv::Operation::kErase);
    // On a terminal the elapsed whole seconds are redrawn once a second; a file or a pipe gets
    // nothing until the end.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (terminal && !end && seconds.count() != shown) {
      shown = seconds.count();
      err_ << "\r" << Text(kErasing) << " " << shown << " s" << std::flush;
    }
  }
  if (terminal && shown >= 0) err_ << "\n";
  commands_->PauseLivePoll();
  // A lost logger's box has said what the erase came to; the loss says why.
  if (end->result != zv::Result::kDone) return Fail(lost_ ? *lost_ : Trimmed(end->text));
  out_ << Text(kErased) << "\n";
  return 0;
}

}  // namespace zcli
