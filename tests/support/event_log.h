// An observer of the window that writes down every event as one line, so that tests can
// compare what the window told with a list of their own.
#pragma once

#include <string>
#include <vector>

#include "dialog/window_events.h"

namespace ztest {

// Turns each Operation into the fixed text used in the log's lines; a value outside the listed
// cases gives "?".
inline const char* OperationName(zv::Operation op) {
  switch (op) {
    case zv::Operation::kConfigurationRead: return "configuration read";
    case zv::Operation::kSetConfiguration: return "set configuration";
    case zv::Operation::kSyncClock: return "sync clock";
    case zv::Operation::kErase: return "erase";
    case zv::Operation::kDownload: return "download";
    case zv::Operation::kRecording: return "recording";
    case zv::Operation::kPoll: return "poll";
  }
  return "?";
}

// The same for Result: one fixed text per listed value, and "?" for any other value.
inline const char* ResultName(zv::Result r) {
  switch (r) {
    case zv::Result::kDone: return "done";
    case zv::Result::kNoReply: return "no reply";
    case zv::Result::kReceiveError: return "receive error";
    case zv::Result::kCrcError: return "CRC error";
    case zv::Result::kPortError: return "port error";
    case zv::Result::kFileError: return "file error";
    case zv::Result::kCancelled: return "cancelled";
    case zv::Result::kOtherLogger: return "another logger";
  }
  return "?";
}

class EventLog : public zv::IWindowEvents {
 public:
  // One line with the time and the four value texts, in the order U, I, P, Q, and the whole
  // Measurement kept for tests that check numbers.
  void OnMeasurement(const zv::Measurement& m) override {
    lines.push_back("measurement " + m.timeText + " U " + m.voltageText + " I " + m.currentText + " P " + m.powerText +
                    " Q " + m.chargeText);
    measurements.push_back(m);
  }
  void OnRecordRow() override { lines.push_back("row"); }
  // The row count is left out of the line, so the line shows only pages done out of pages in all,
  // for example "page 3/12".
  void OnPageWritten(int done, int all, int /*rows*/) override {
    lines.push_back("page " + std::to_string(done) + "/" + std::to_string(all));
  }
  void OnPageMissing() override { lines.push_back("page missing"); }
  void OnLoggerLost(zv::LossCause cause, const std::string& why) override {
    // Only kNoAnswer is written as "silent: "; every other cause is written as "lost: ".
    lines.push_back(std::string(cause == zv::LossCause::kNoAnswer ? "silent: " : "lost: ") + why);
  }
  void OnLoggerBack(const zv::LoggerIdentity& id) override {
    lines.push_back("back: " + std::to_string(id.version) + " " + std::to_string(id.serialNumber) + " " + id.deviceName);
  }
  void OnOperationEnded(const zv::OperationEnd& end) override {
    // For example: erase: done "text", with the operation's end text in quotes, so an empty text
    // still shows as "".
    lines.push_back(std::string(OperationName(end.operation)) + ": " + ResultName(end.result) + " \"" + end.text + "\"");
    ends.push_back(end);
  }
  void OnChartAsked(int language) override {
    lines.push_back("chart " + std::to_string(language));
    charts.push_back(language);
  }
  // Empties all four lists together, so the lines and the values kept beside them still match
  // after a Clear.
  void Clear() {
    lines.clear();
    measurements.clear();
    ends.clear();
    charts.clear();
  }

  std::vector<std::string> lines;
  std::vector<zv::Measurement> measurements;
  std::vector<zv::OperationEnd> ends;
  std::vector<int> charts;  // the language of every chart asked for, in order
};

}  // namespace ztest
