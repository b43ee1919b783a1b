// The window's commands (dialog/window_commands.h) as the main window carries them out.
#pragma once

#include "dialog/window_commands.h"

class COrvikDlg;

class OrvikCommands : public zv::IWindowCommands {
 public:
  // The window outlives the commands.
  explicit OrvikCommands(COrvikDlg& dlg) : dlg_(dlg) {}

  void SetLanguage(int language) override;
  void SetSilenceLimit(uint32_t ms) override;
  void PickPort(int entry) override;
  void PauseLivePoll() override;
  void SetRecordPollPeriod(int ms) override;
  void StartRecording() override;
  void StopRecording() override;
  void StartDownload() override;
  void StopDownload() override;
  void WriteConfiguration(const zv::ConfigurationChange& change) override;
  void SyncClock() override;
  void Erase() override;

 private:
  void ToggleRecord(int on);
  void ToggleDownload(int on);

  COrvikDlg& dlg_;
};
