// The one routine every exchange on the window thread ends in: entry checks, dispatch on the
// reply's function code, and the closing refresh.
#include "base/numfmt.h"
#include "decode/replies.h"
#include "dialog/orvik_dlg.h"
#include "link/protocol.h"

namespace {
constexpr Bilingual kReceiveError{"Ошибка приема", "Receive error"};
constexpr Bilingual kCrcError{"Ошибка CRC", "CRC error"};
constexpr Bilingual kSuccess{"Успешно", "Successfully"};
// What a register write got instead of its acknowledgement.
constexpr Bilingual kRefused{"Регистратор отклонил запись (код исключения %d)", "The logger refused the write (exception code %d)"};
constexpr Bilingual kNotAcknowledged{"Регистратор не подтвердил запись", "The logger did not acknowledge the write"};
}  // namespace

namespace proto = zv::proto;

void COrvikDlg::ComputeScaleFactors() {
  const proto::ScaleFactors f = proto::ScaleFactorsFor(m_nDeviceVersion, m_nDevShuntA, m_nDevShuntMv);
  m_fScaleHigh = f.high;
  m_fScaleLow = f.low;
}

unsigned COrvikDlg::RxByte(std::size_t offset) const { return m_rxFrame.GetAt(static_cast<int>(offset)); }

void COrvikDlg::IncompleteReply() {
  // What was kept before the cut stays. The caller's clean-up (closing the port, re-arming
  // its timer) still runs.
  m_nReplyResult = zv::Result::kReceiveError;
  SetStatus(exchange_texts::kIncompleteReply);
}

bool COrvikDlg::CheckReply() {
  m_nReplyFunction = -1;
  switch (proto::CheckFrame(m_rxFrame.Bytes())) {
    case proto::FrameCheck::kTooShort:
      m_nReplyResult = zv::Result::kReceiveError;
      SetStatus(kReceiveError);
      UpdateData(FALSE);
      return false;
    case proto::FrameCheck::kCrcError:
      m_nReplyResult = zv::Result::kCrcError;
      SetStatus(kCrcError);
      UpdateData(FALSE);
      return false;
    case proto::FrameCheck::kValid:
      break;
  }
  m_nReplyResult = zv::Result::kDone;
  m_nReplyFunction = static_cast<int>(RxByte(proto::kFunctionOffset));
  return true;
}

void COrvikDlg::DecodeReply() {
  ComputeScaleFactors();
  m_nReplyFunction = -1;
  if (m_rxFrame.GetSize() >= static_cast<int>(proto::kMinReplyLength) && m_bReceiveData == 1 && m_bPortWatch == 0 &&
      m_bReadingIdentity == 0) {
    // Page mode; not for the configuration reads of who is on a download's port.
    m_nReplyResult = zv::Result::kDone;
    DecodePage();
  } else if (CheckReply()) {
    switch (m_nReplyFunction) {
      case proto::kFnReadInput:
        DecodeMeasurement();
        break;
      case proto::kFnWriteRegisters:
        SetStatus(kSuccess);
        UpdateData(FALSE);
        break;
      case proto::kFnReadConfig:
        SetStatus(kSuccess);
        UpdateData(FALSE);
        DecodeConfiguration();
        break;
      default:
        // The configuration write's own code and exception replies change nothing.
        break;
    }
  }
  UpdateData(FALSE);
}

zv::Result COrvikDlg::WriteAcknowledged() {
  if (m_nReplyResult != zv::Result::kDone) return m_nReplyResult;  // its text is shown already
  if (m_nReplyFunction == proto::kFnWriteRegisters) return zv::Result::kDone;
  CString text;
  if ((m_nReplyFunction & proto::kExceptionBit) != 0) {
    CString format;
    // The exception code follows the function code; a reply too short for one has none.
    if (PickText(kRefused, format) && m_rxFrame.GetSize() > static_cast<int>(proto::kFunctionOffset + 1 + proto::kCrcBytes)) {
      text = zfw::Format(format.GetString(), static_cast<int>(RxByte(proto::kFunctionOffset + 1))).c_str();
    }
  }
  if (text.IsEmpty() && !PickText(kNotAcknowledged, text)) return zv::Result::kReceiveError;
  m_strStatus = text;
  UpdateData(FALSE);
  return zv::Result::kReceiveError;
}
