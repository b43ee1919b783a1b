// The lost logger's port, watched until it comes back: a cable that slips or a hub that resets
// must not end a recording or a download. The watch holds no port between its looks and asks
// nothing of the person; the first failure of the loss has told them already.
#include <algorithm>

#include "base/numfmt.h"
#include "dialog/orvik_dlg.h"
#include "link/poll_period.h"
#include "link/protocol.h"
#include "platform/port_presence.h"

namespace {
constexpr Bilingual kLoggerGone{"Регистратор отключён, ожидание…", "Logger disconnected, waiting…"};
constexpr Bilingual kOtherRecording{"Подключён другой регистратор: запись остановлена",
                                    "Another logger is connected: the recording was stopped"};
constexpr Bilingual kOtherDownload{"Подключён другой регистратор: чтение памяти остановлено",
                                   "Another logger is connected: the download was stopped"};
// Why the logger counts as lost when its port opened on another instance of the device.
constexpr Bilingual kReplugged{"устройство отключали и подключали снова", "the device was unplugged and plugged back"};
// A write meant for the logger the window read, refused on a device plugged in since.
constexpr Bilingual kConfigNotWritten{"Устройство отключали и подключали снова: конфигурация не записана",
                                      "The device was unplugged and plugged back: the configuration was not written"};
constexpr Bilingual kNotErased{"Устройство отключали и подключали снова: данные не стёрты",
                               "The device was unplugged and plugged back: nothing was erased"};
constexpr Bilingual kNoAnswer{"регистратор не отвечает: нет ответа %.1f с", "the logger does not answer: no reply for %.1f s"};
constexpr UINT kWatchPeriodMs = 1000;
}  // namespace

void COrvikDlg::StartPortWatch() {
  // Only a port a logger answered on has one to wait for; a port never read is just refused.
  if (m_bPortWatch == 0) {
    if (m_strPortName.IsEmpty() || m_strPortName != m_strLoggerPort) return;
    WatchForLostLogger();
  }
  SetStatus(kLoggerGone);
  UpdateData(FALSE);
  SetTimer(kTimerPortWatch, kWatchPeriodMs);
}

void COrvikDlg::WatchForLostLogger() {
  m_bPortWatch = 1;
  m_strLostPort = m_strPortName;
  m_lostIdentity = zv::LoggerIdentity{m_nDeviceVersion, m_nSerialNumber, m_strDeviceName.str()};
}

void COrvikDlg::TellLoggerLost(zv::LossCause cause, const std::string& why) {
  m_bLoggerLost = 1;
  m_events.Send([&](zv::IWindowEvents& o) { o.OnLoggerLost(cause, why); });
}

void COrvikDlg::StopPortWatch() {
  m_bPortWatch = 0;
  KillTimer(kTimerPortWatch);
}

bool COrvikDlg::SameLoggerAs(const zv::LoggerIdentity& identity) const {
  if (identity.version == 0 && identity.serialNumber == 0) return true;  // never known
  return m_nDeviceVersion == identity.version && m_nSerialNumber == identity.serialNumber;
}

bool COrvikDlg::ConfigurationAnswered() const {
  return m_nReplyResult == zv::Result::kDone && m_nReplyFunction == zv::proto::kFnReadConfig;
}

void COrvikDlg::PortWatchTick() {
  if (m_bPortWatch == 0) {
    KillTimer(kTimerPortWatch);
    return;
  }
  // A download's worker that saw the loss may still be on its way out: it owns the port.
  if (m_bWorkerActive == 1) return;
  if (!zv::PortPresent(m_portAccess.serial, m_strLostPort.str())) return;
  m_strPortName = m_strLostPort;
  const int entry = BusyPortEntry();
  if (entry <= 0) return;  // the list was refilled without it: it is not listed yet
  StopWorker();
  m_portCombo.SetCurSel(entry);
  m_pszPortName = m_strPortName.GetString();
  UpdateData(FALSE);
  IdentifyReturnedLogger();
}

bool COrvikDlg::LoggerReplugged() const {
  // Only where both opens could tell: an empty instance says nothing.
  return m_hPort && !m_strPortInstance.empty() && !m_strLoggerInstance.empty() &&
         m_strPortInstance != m_strLoggerInstance && m_strPortName == m_strLoggerPort;
}

void COrvikDlg::IdentifyReplugged() {
  // No open failed, so no box: the loss is told to the observers, and the read that follows
  // tells the return (the same logger) or stops what belongs to the lost one.
  WatchForLostLogger();
  CString why;
  PickText(kReplugged, why);
  TellLoggerLost(zv::LossCause::kPortGone, m_strPortName.str() + ": " + why.str());
  IdentifyReturnedLogger();
}

bool COrvikDlg::RefusedAfterReplug(zv::Operation operation) {
  // A configuration or an erase meant for the logger the window showed must not reach another
  // one swapped in meanwhile (an erase's question holds the poll that would have seen it).
  // Even the same logger is only asked again by the person, who now sees what it holds.
  if (!LoggerReplugged()) return false;
  ClosePort();
  m_txFrame.RemoveAll();
  IdentifyReplugged();
  if (operation == zv::Operation::kPoll) return true;  // a poll is nobody's request: nothing to tell
  const Bilingual& why = operation == zv::Operation::kErase ? kNotErased : kConfigNotWritten;
  CString text;
  PickText(why, text);
  SetStatus(why);
  UpdateData(FALSE);
  ErrorBox(text);
  EndOperation(operation, zv::Result::kPortError, text.str());
  return true;
}

void COrvikDlg::IdentifyReturnedLogger() {
  // The answer is the configuration's even while a download is on (no page mode: the watch is
  // still on), and a failed open stays within this loss.
  const bool replied = RunExchange(zv::Operation::kConfigurationRead, &COrvikDlg::BuildConfigRequest,
                                   wait_variants::kConfigRead, &exchange_texts::kReadingConfiguration,
                                   exchange_texts::kNoCommunication, &COrvikDlg::DecodeReply);
  if (!replied || !ConfigurationAnswered()) {
    // Listed but not answering yet (an adapter still starting): look again at the next tick.
    m_portCombo.SetCurSel(0);
    StartPortWatch();
    return;
  }
  StopPortWatch();
  if (SameLoggerAs(m_lostIdentity)) {
    ResumeAfterReturn();
  } else {
    StopOnOtherLogger();
  }
  UpdateData(FALSE);
}

void COrvikDlg::ResumeAfterReturn() {
  // A recording's poll (timer 2) and a download's tick (timer 4) were left armed and find the
  // port picked again: the recording appends after the gap, the download asks again for the
  // page it had not written. Only the live poll was stopped by the loss.
  if (m_bRecording == 0 && m_bReceiveData == 0) SetTimer(kTimerLivePoll, zv::kLivePollMs);
}

void COrvikDlg::StopOnOtherLogger() {
  CString text;
  if (m_bReceiveData == 1) {
    m_bReceiveData = 0;
    UpdateData(FALSE);
    StopDownload();  // closes the dump file with the lost logger's pages only; live poll again
    m_progress.SetBarColor(CLR_DEFAULT);
    m_progress.SetPos(0);
    SetStatus(kOtherDownload);
    UpdateData(FALSE);
    if (PickText(kOtherDownload, text)) ErrorBox(text);
    EndOperation(zv::Operation::kDownload, zv::Result::kOtherLogger, text.str());
    return;
  }
  if (m_bRecording == 1) {
    StopRecording();  // closes the file before the other logger's first poll; live poll again
    SetStatus(kOtherRecording);
    UpdateData(FALSE);
    if (PickText(kOtherRecording, text)) ErrorBox(text);
    EndOperation(zv::Operation::kRecording, zv::Result::kOtherLogger, text.str());
    return;
  }
  // Only the live poll was on: it shows the new logger as after a pick.
  SetTimer(kTimerLivePoll, zv::kLivePollMs);
}

void COrvikDlg::OweReply() {
  if (m_bReplyOwed != 0) return;  // owed since an earlier request
  m_bReplyOwed = 1;
  m_nReplyOwedSince = Clock().TickCount();
}

WaitVariant COrvikDlg::PollWaitVariant() const {
  WaitVariant v = wait_variants::kLivePoll;
  if (m_nSilenceLimitMs == 0) return v;
  // One poll interval is the delay and a tick.
  const auto polls = static_cast<int>(m_nSilenceLimitMs / 4 / (v.delayMs + 1));
  v.limit = std::max(1, std::min(v.limit, polls));
  return v;
}

void COrvikDlg::LoseIfSilent() {
  // Told once: a loss already watched for is the same loss.
  if (m_nSilenceLimitMs == 0 || m_bReplyOwed == 0 || m_bPortWatch != 0) return;
  if (m_strPortName.IsEmpty() || m_strPortName != m_strLoggerPort) return;
  const uint32_t owedMs = Clock().TickCount() - m_nReplyOwedSince;
  if (owedMs < m_nSilenceLimitMs) return;
  CString format;
  if (!PickText(kNoAnswer, format)) return;
  const std::string why = zfw::Format(format.GetString(), owedMs / 1000.0);
  KillTimer(kTimerLivePoll);
  m_portCombo.SetCurSel(0);
  UpdateData(FALSE);
  TellLoggerLost(zv::LossCause::kNoAnswer, why);
  StartPortWatch();
}

bool COrvikDlg::DownloadLoggerConfirmed() {
  // Where the port cannot tell one plugging-in of the device from another, the download's
  // logger is known by its serial number and version alone: read who answers before pages.
  const zv::LoggerIdentity owner{m_nDeviceVersion, m_nSerialNumber, m_strDeviceName.str()};
  m_bReadingIdentity = 1;  // the reply is a configuration, not a page
  const bool replied = RunExchange(zv::Operation::kConfigurationRead, &COrvikDlg::BuildConfigRequest,
                                   wait_variants::kConfigRead, &exchange_texts::kReadingConfiguration,
                                   exchange_texts::kNoCommunication, &COrvikDlg::DecodeReply);
  m_bReadingIdentity = 0;
  if (!replied || !ConfigurationAnswered()) {
    if (!replied) LoseIfSilent();  // as a missing page would be; the next tick reads again
    return false;
  }
  if (SameLoggerAs(owner)) return true;
  StopOnOtherLogger();
  return false;
}
