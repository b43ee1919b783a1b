// What a front end (zentrova-cli, a chart, tests) asks the window to do, so that none of them
// has to know its controls, its timers or its members. Each command is the person's own act:
// the control set as they would set it, then the handler their click runs, with the same boxes,
// questions and status texts. What came of it is told by the window's events
// (dialog/window_events.h).
//
// Threads: window thread only, like the handlers the commands run. A caller on another thread
// queues the call on the window thread (CDialogEx::PostToWindow).
#pragma once

#include <cstdint>
#include <optional>

namespace zv {

// The values a configuration write sends; a value left out is sent as the window shows it.
struct ConfigurationChange {
  std::optional<double> recordPeriod;  // s, to 1/100 s
  std::optional<unsigned> shuntMillivolts;
  std::optional<unsigned> shuntAmps;
  std::optional<bool> eventRecording;
};

class IWindowCommands {
 public:
  virtual ~IWindowCommands() = default;
  // 0 Russian, 1 English.
  virtual void SetLanguage(int language) = 0;
  // How long (ms) a logger owes a reply before it counts as lost; 0: never.
  virtual void SetSilenceLimit(uint32_t ms) = 0;
  // Picks an entry of the port list, 0 being "no": a port's configuration is read, and the
  // live poll starts when it answers.
  virtual void PickPort(int entry) = 0;
  // Stops the live poll; it starts again where it would after the person's own acts (a port
  // read, an operation or a recording ended).
  virtual void PauseLivePoll() = 0;
  // The recording poll's period, as typed into its field; read when the recording starts.
  virtual void SetRecordPollPeriod(int ms) = 0;
  // The file is asked for with the save dialog, as for the person.
  virtual void StartRecording() = 0;
  virtual void StopRecording() = 0;
  // The file is asked for with the save dialog, as for the person.
  virtual void StartDownload() = 0;
  // The file keeps the pages written so far.
  virtual void StopDownload() = 0;
  virtual void WriteConfiguration(const ConfigurationChange& change) = 0;
  virtual void SyncClock() = 0;
  // Asks the person first, as the Erase button does.
  virtual void Erase() = 0;
};

}  // namespace zv
