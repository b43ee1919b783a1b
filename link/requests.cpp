// The window's requests: the frames of link/request_frames.h, built from the window's values
// into m_txFrame.
#include "dialog/orvik_dlg.h"
#include "link/request_frames.h"

namespace proto = zv::proto;

// Clears m_txFrame before appending, so each Build method below leaves only its own request there
// and no bytes from the one before.
void COrvikDlg::SetTxFrame(const std::vector<uint8_t>& frame) {
  m_txFrame.RemoveAll();
  m_txFrame.Append(frame.data(), frame.size());
}

void COrvikDlg::BuildConfigRequest() { SetTxFrame(proto::ConfigRequest()); }

void COrvikDlg::BuildMeasurementRequest() { SetTxFrame(proto::MeasurementRequest()); }

void COrvikDlg::BuildConfigWrite() { SetTxFrame(proto::ConfigWrite(m_nConfigWord, m_nShuntMillivolts, m_nShuntAmps)); }

void COrvikDlg::BuildClockWrite(int startRegister) {
  // Aggregate order matters here: the window's fields must follow ClockSetting's order, year
  // (counted from 2000) first, second last.
  const proto::ClockSetting clock{m_nClockYear, m_nClockMonth, m_nClockDay, m_nClockHour, m_nClockMinute, m_nClockSecond};
  SetTxFrame(proto::ClockWrite(static_cast<uint16_t>(startRegister), clock));
}

void COrvikDlg::BuildEraseCommand() { SetTxFrame(proto::EraseCommand()); }

// Asks for the page at m_nMemAddress as it stands when called.
void COrvikDlg::BuildPageRequest() { SetTxFrame(proto::PageRequest(m_nMemAddress)); }
