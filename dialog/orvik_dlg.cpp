/*
 * Sets up the main window and the state it starts with. A message map routes paint, drag-icon,
 * timer, mouse and control notifications to the handlers, and anything unmatched goes to the base
 * dialog. DoDataExchange binds controls to members, and OnInitDialog fills in the defaults and the
 * port list. The remaining helpers pick texts in the current language and tell the window's
 * observers how an operation ended, attaching the configuration or the clock sent where the
 * operation calls for it.
 */
#include "dialog/orvik_dlg.h"

#include <array>

#include "dialog/dialog_template.h"
#include "framework/winapp.h"
#include "link/poll_period.h"

namespace {

using zfw::Msg;
using Entry = zfw::MessageMapEntry<COrvikDlg>;

// Every timer of the window arrives through the one OnTimer entry, which tells them apart by id.
// Control entries match on both the notification and the control id, so one button's click reaches
// only its own handler.
const std::array kMessageMap{
    zfw::OnWindow<COrvikDlg>(Msg::kPaint, &COrvikDlg::OnPaint),
    zfw::OnQueryMsg<COrvikDlg>(Msg::kQueryDragIcon, &COrvikDlg::OnQueryDragIcon),
    zfw::OnTimerMsg<COrvikDlg>(&COrvikDlg::OnTimer),
    zfw::OnControl<COrvikDlg>(Msg::kCbnSelChange, IDC_PORT, &COrvikDlg::OnCbnSelchangePort),
    zfw::OnMouseMsg<COrvikDlg>(Msg::kLButtonDblClk, &COrvikDlg::OnLButtonDblClk),
    zfw::OnControl<COrvikDlg>(Msg::kBnClicked, IDC_SET_CONFIG, &COrvikDlg::OnBnClickedSetConfig),
    zfw::OnControl<COrvikDlg>(Msg::kBnClicked, IDC_RECEIVE, &COrvikDlg::OnReceiveData),
    zfw::OnControl<COrvikDlg>(Msg::kBnClicked, IDC_SYNC_CLOCK, &COrvikDlg::OnBnClickedSyncClock),
    zfw::OnControl<COrvikDlg>(Msg::kBnClicked, IDC_EVENT_CHECK, &COrvikDlg::OnBnClickedEventCheck),
    zfw::OnControl<COrvikDlg>(Msg::kBnClicked, IDC_ERASE, &COrvikDlg::OnBnClickedErase),
    zfw::OnControl<COrvikDlg>(Msg::kBnClicked, IDC_RECORD, &COrvikDlg::OnBnClickedRecord),
    zfw::OnControl<COrvikDlg>(Msg::kBnClicked, IDC_LANGUAGE, &COrvikDlg::OnBnClickedLanguage),
    zfw::OnControl<COrvikDlg>(Msg::kBnClicked, IDC_CHART, &COrvikDlg::OnBnClickedChart),
    zfw::OnControl<COrvikDlg>(Msg::kEnSetFocus, IDC_RECORD_PERIOD, &COrvikDlg::OnEnSetfocusRecordPeriod),
    zfw::OnControl<COrvikDlg>(Msg::kEnSetFocus, IDC_POLL_PERIOD, &COrvikDlg::OnEnSetfocusPollPeriod),
};

}  // namespace

// Without an application object, the icon member takes IDR_MAINFRAME itself rather than a loaded
// icon. Several starting values here, such as the record period of 0.1, are replaced by
// OnInitDialog.
COrvikDlg::COrvikDlg(const PortAccess& ports, CWnd* pParent)
    : CDialogEx(MainDialogTemplate(), pParent),
      m_hIcon(AfxGetApp() != nullptr ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : IDR_MAINFRAME),
      m_dcb(),
      m_hPort(),
      m_pszPortName(nullptr),
      m_nPrevInQueue(0),
      m_nInQueue(0),
      m_strCurrent("0"),
      m_strVoltage("0"),
      m_strCapacity("0"),
      m_nPollPeriodMs(0),
      m_nDevShuntMv(0),
      m_nDevShuntA(0),
      m_nNominalVoltage(0),
      m_bReceiveData(0),
      m_nDeviceVersion(0),
      m_hDumpFile(),
      m_hRecordFile(),
      m_nMemAddress(0),
      m_nConfigWord(0),
      m_nEventBits(0),
      m_nClockYear(0),
      m_nClockMonth(0),
      m_nClockDay(0),
      m_nClockHour(0),
      m_nClockMinute(0),
      m_nClockSecond(0),
      m_fRecordPeriod(0.1f),
      m_bEventRecord(0),
      m_bRecording(0),
      m_nRecordPollMs(0),
      m_nProgressCount(0),
      m_nSerialNumber(0),
      m_nLanguage(0),
      m_bWorkerActive(0),
      m_bReadPages(0),
      m_nShuntMillivolts(0),
      m_nShuntAmps(0),
      m_nEnterTarget(kEnterNone),
      m_portAccess(ports),
      m_bEraseWaiting(0),
      m_nDownloadNumber(0),
      m_fScaleHigh(0.0f),
      m_fScaleLow(0.0f),
      m_nReplyResult(zv::Result::kNoReply),
      m_nReplyFunction(-1),
      m_bLoggerLost(0),
      m_bPortWatch(0),
      m_nSilenceLimitMs(0),
      m_bReplyOwed(0),
      m_nReplyOwedSince(0),
      m_bReadingIdentity(0),
      m_ovWrite(),
      m_ovRead(),
      m_dwBytesWritten(0),
      m_dwCommErrors(0),
      m_nReadCount(0),
      m_dwBytesRead(0),
      m_rxByte(0),
      m_comStat(),
      m_nDumpLineLen(0),
      m_nRecordLineLen(0) {}

COrvikDlg::~COrvikDlg() {
  // A download may still run when the window closes: its worker uses this object, so it is
  // stopped before anything goes away, and the dump file is closed after it.
  StopWorker();
  CloseDumpFile();
}

// The map is tried first, and a handled message stops there; only unmatched messages reach the
// base dialog.
bool COrvikDlg::OnWndMsg(zfw::Msg msg, int id, const zfw::MsgArgs& args) {
  if (zfw::DispatchMessageMap<COrvikDlg>(*this, kMessageMap, msg, id, args)) return true;
  return CDialogEx::OnWndMsg(msg, id, args);
}

// The direction follows pDX: UpdateData(FALSE) copies members into controls, and UpdateData(TRUE)
// reads them back. IDC_RECORD, IDC_RECEIVE, IDC_LANGUAGE and the shunt edits are bound twice, as a
// control object and as a value, so their members mirror the control after each exchange.
void COrvikDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PORT, m_portCombo);
  DDX_Text(pDX, IDC_DATETIME, m_strDateTime);
  DDX_Text(pDX, IDC_CURRENT, m_strCurrent);
  DDX_Text(pDX, IDC_VOLTAGE, m_strVoltage);
  DDX_Text(pDX, IDC_CAPACITY, m_strCapacity);
  DDX_Text(pDX, IDC_STATUS, m_strStatus);
  DDX_Check(pDX, IDC_RECEIVE, m_bReceiveData);
  DDX_Text(pDX, IDC_RECORD_PERIOD, m_fRecordPeriod);
  DDX_Check(pDX, IDC_EVENT_CHECK, m_bEventRecord);
  DDX_Text(pDX, IDC_POWER, m_strPower);
  DDX_Control(pDX, IDC_RECORD, m_btnRecord);
  DDX_Check(pDX, IDC_RECORD, m_bRecording);
  DDX_Text(pDX, IDC_POLL_PERIOD, m_nRecordPollMs);
  DDX_Text(pDX, IDC_NOMINAL_VOLTAGE, m_nNominalVoltage);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Text(pDX, IDC_DEVICE_INFO, m_strDeviceInfo);
  DDX_Text(pDX, IDC_CAP_PORT, m_strCapPort);
  DDX_Text(pDX, IDC_CAP_MEMORY, m_strCapMemory);
  DDX_Text(pDX, IDC_CAP_MEASUREMENTS, m_strCapMeasurements);
  DDX_Text(pDX, IDC_CAP_VOLTAGE, m_strCapVoltage);
  DDX_Text(pDX, IDC_CAP_CURRENT, m_strCapCurrent);
  DDX_Text(pDX, IDC_CAP_CAPACITY, m_strCapCapacity);
  DDX_Text(pDX, IDC_CAP_POWER, m_strCapPower);
  DDX_Text(pDX, IDC_CAP_DATETIME, m_strCapDateTime);
  DDX_Text(pDX, IDC_CAP_CONFIGURATION, m_strCapConfiguration);
  DDX_Text(pDX, IDC_CAP_NOMINAL_VOLTAGE, m_strCapNominalVoltage);
  DDX_Text(pDX, IDC_CAP_RECORD_PERIOD, m_strCapRecordPeriod);
  DDX_Text(pDX, IDC_CAP_EVENT_RECORD, m_strCapEventRecord);
  DDX_Text(pDX, IDC_CAP_RECORD_TO_FILE, m_strCapRecordToFile);
  DDX_Text(pDX, IDC_CAP_POLL_PERIOD, m_strCapPollPeriod);
  DDX_Control(pDX, IDC_ERASE, m_btnErase);
  DDX_Control(pDX, IDC_RECEIVE, m_btnReceive);
  DDX_Control(pDX, IDC_SYNC_CLOCK, m_btnSyncClock);
  DDX_Control(pDX, IDC_SET_CONFIG, m_btnSetConfig);
  DDX_Control(pDX, IDC_LANGUAGE, m_btnLanguage);
  DDX_Control(pDX, IDC_CHART, m_btnChart);
  DDX_Check(pDX, IDC_LANGUAGE, m_nLanguage);
  DDX_Text(pDX, IDC_SHUNT_MV, m_nShuntMillivolts);
  DDX_Text(pDX, IDC_SHUNT_A, m_nShuntAmps);
  DDX_Control(pDX, IDC_SHUNT_A, m_editShuntAmps);
  DDX_Control(pDX, IDC_SHUNT_MV, m_editShuntMillivolts);
  DDX_Text(pDX, IDC_CAP_SHUNT_MV, m_strCapShuntMillivolts);
  DDX_Text(pDX, IDC_CAP_SHUNT_A, m_strCapShuntAmps);
  DDX_Text(pDX, IDC_CAP_SHUNT, m_strCapShunt);
}

BOOL COrvikDlg::OnInitDialog() {
  // The members set below reach the controls only through the UpdateData(FALSE) at the end.
  CDialogEx::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  m_strDateTime = "00:00:00";
  m_strCurrent = "0";
  m_strVoltage = "0";
  m_strPower = "0";
  m_strCapacity = "0";
  m_strStatus = " ";
  m_bRecording = 0;
  m_nLanguage = 0;
  SetCaptions();

  m_nRecordPollMs = 200;
  m_nNominalVoltage = 24;
  // The shown shunt rating and the device's own one start equal, at 50 mV for 300 A. The shunt
  // edits start disabled, which ConfigurationNow reports as a shunt that cannot be set.
  m_nShuntMillivolts = 50;
  m_nDevShuntMv = 50;
  m_nShuntAmps = 300;
  m_nDevShuntA = 300;
  m_editShuntAmps.EnableWindow(FALSE);
  m_editShuntMillivolts.EnableWindow(FALSE);
  m_strDeviceInfo = "Tolvane Battery Logger";
  m_fRecordPeriod = 0.33f;
  m_nConfigWord = 33;
  m_bEventRecord = 0;
  m_nEventBits = 0;

  // The "no" entry goes in first so that it stays at index 0, the entry BusyPortEntry falls back
  // to, and the enumerated ports follow it.
  m_portCombo.AddString("no");
  m_portCombo.SetCurSel(0);
  EnumeratePorts();

  m_nPollPeriodMs = static_cast<int>(zv::kLivePollMs);
  m_bReceiveData = 0;
  m_nMemAddress = 0;

  m_progress.SetBarColor(CLR_DEFAULT);
  // A range of 0 to 120 with a step of 10 fills the bar in 12 steps.
  m_progress.SetRange(0, 120);
  m_progress.SetStep(10);
  m_progress.SetPos(0);

  m_nEnterTarget = kEnterNone;
  UpdateData(FALSE);
  return TRUE;
}

// The view draws the window's icon when it is minimized, so there is nothing to paint here.
void COrvikDlg::OnPaint() {}

HICON COrvikDlg::OnQueryDragIcon() { return m_hIcon; }

int COrvikDlg::PortSelection() const { return m_portCombo.GetCurSel(); }

// The download counts only while its check reads exactly 1; the erase wait counts for any non-zero
// value.
bool COrvikDlg::PortBusyElsewhere() const { return m_bReceiveData == 1 || m_bEraseWaiting != 0; }

// A null result, which the header gives for any other flag, returns false and leaves out
// untouched.
bool COrvikDlg::PickText(const Bilingual& text, CString& out) const {
  const char* picked = text.In(m_nLanguage);
  if (!picked) return false;
  out = picked;
  return true;
}

void COrvikDlg::SetStatus(const Bilingual& text) { PickText(text, m_strStatus); }

void COrvikDlg::EndOperation(zv::Operation operation, zv::Result result, const std::string& text) {
  zv::OperationEnd end;
  end.operation = operation;
  end.result = result;
  // The text follows these rules. A file error carries the text exactly as given, even when it is
  // empty. A cancel carries none. Any other result carries the text, or the status line when the
  // text is empty, so kDone with "" reports whatever m_strStatus shows.
  if (result == zv::Result::kFileError) {
    end.text = text;
  } else if (result != zv::Result::kCancelled) {
    end.text = text.empty() ? m_strStatus.str() : text;
  }
  // A set-configuration end carries the configuration whatever its result; a configuration read
  // carries it only when it is done.
  if ((operation == zv::Operation::kConfigurationRead && result == zv::Result::kDone) ||
      operation == zv::Operation::kSetConfiguration) {
    end.configuration = ConfigurationNow();
  }
  if (operation == zv::Operation::kSyncClock) {
    // The stored clock year is offset by 2000, and the whole seconds become a float.
    end.clockSent = zv::DeviceTime{m_nClockYear + 2000, m_nClockMonth, m_nClockDay, m_nClockHour, m_nClockMinute,
                                   static_cast<float>(m_nClockSecond)};
  }
  // The port and instance a successful read answered on are kept, so later replug and loss checks
  // compare against them.
  if (operation == zv::Operation::kConfigurationRead && result == zv::Result::kDone) {
    m_strLoggerPort = m_strPortName;
    m_strLoggerInstance = m_strPortInstance;
  }
  m_events.Send([&](zv::IWindowEvents& o) { o.OnOperationEnded(end); });
  // Another logger on the lost one's port is not the lost one back.
  if (operation == zv::Operation::kConfigurationRead && result == zv::Result::kDone && m_bLoggerLost != 0 &&
      SameLoggerAs(m_lostIdentity)) {
    m_bLoggerLost = 0;
    // end.configuration is set here, since the same successful-read condition filled it above.
    m_events.Send([&](zv::IWindowEvents& o) { o.OnLoggerBack(end.configuration->identity); });
  }
}

// Built only from members, with no exchange. The values are whatever the last configuration reply
// and the controls' data exchange left, and shuntSettable is read off the shunt edit's enabled
// state.
zv::LoggerConfiguration COrvikDlg::ConfigurationNow() const {
  zv::LoggerConfiguration c;
  c.identity.version = m_nDeviceVersion;
  c.identity.serialNumber = m_nSerialNumber;
  c.identity.deviceName = m_strDeviceName.str();
  c.nominalVoltage = m_nNominalVoltage;
  c.shuntMillivolts = m_nShuntMillivolts;
  c.shuntAmps = m_nShuntAmps;
  c.shuntSettable = m_editShuntMillivolts.IsWindowEnabled() != FALSE;
  c.recordPeriod = m_fRecordPeriod;
  c.eventRecording = m_bEventRecord != 0;
  c.configWord = m_nConfigWord;
  return c;
}
