/*
 * Turns each window command into what a person's action on the window would do. It sets the
 * control's state through the dialog's control model and then calls the handler that the click or
 * selection runs, so the dialog's own checks and side effects apply. A few commands skip the
 * controls: the silence limit is written straight into the dialog, and pausing the live poll only
 * kills its timer.
 */
#include "dialog/orvik_commands.h"

#include <string>

#include "base/numfmt.h"
#include "dialog/orvik_dlg.h"

void OrvikCommands::SetLanguage(int language) {
  dlg_.Controls().SetCheck(IDC_LANGUAGE, language);
  dlg_.OnBnClickedLanguage();
}

void OrvikCommands::SetSilenceLimit(uint32_t ms) { dlg_.m_nSilenceLimitMs = ms; }

void OrvikCommands::PickPort(int entry) {
  dlg_.Controls().SetCurSel(IDC_PORT, entry);
  dlg_.OnCbnSelchangePort();
}

void OrvikCommands::PauseLivePoll() { dlg_.KillTimer(COrvikDlg::kTimerLivePoll); }

void OrvikCommands::SetRecordPollPeriod(int ms) { dlg_.Controls().SetText(IDC_POLL_PERIOD, std::to_string(ms)); }

void OrvikCommands::StartRecording() { ToggleRecord(1); }

void OrvikCommands::StopRecording() { ToggleRecord(0); }

void OrvikCommands::StartDownload() { ToggleDownload(1); }

void OrvikCommands::StopDownload() { ToggleDownload(0); }

// The toggles are push-like check boxes: the handler reads the state the click left.
void OrvikCommands::ToggleRecord(int on) {
  dlg_.Controls().SetCheck(IDC_RECORD, on);
  dlg_.OnBnClickedRecord();
}

void OrvikCommands::ToggleDownload(int on) {
  dlg_.Controls().SetCheck(IDC_RECEIVE, on);
  dlg_.OnReceiveData();
}

// Only the fields that are present are written, and absent ones keep the control's current text; a
// record period of 0.333, for example, shows as "0.33". The set-config handler still runs when no
// field is present.
void OrvikCommands::WriteConfiguration(const zv::ConfigurationChange& change) {
  zfw::ControlModel& c = dlg_.Controls();
  if (change.recordPeriod) c.SetText(IDC_RECORD_PERIOD, zfw::Format("%.2f", *change.recordPeriod));
  if (change.shuntMillivolts) c.SetText(IDC_SHUNT_MV, std::to_string(*change.shuntMillivolts));
  if (change.shuntAmps) c.SetText(IDC_SHUNT_A, std::to_string(*change.shuntAmps));
  if (change.eventRecording) {
    c.SetCheck(IDC_EVENT_CHECK, *change.eventRecording ? 1 : 0);
    dlg_.OnBnClickedEventCheck();
  }
  dlg_.OnBnClickedSetConfig();
}

void OrvikCommands::SyncClock() { dlg_.OnBnClickedSyncClock(); }

void OrvikCommands::Erase() { dlg_.OnBnClickedErase(); }
