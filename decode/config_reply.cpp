// The configuration reply: identity, shunt rating, nominal voltage and the configuration
// word; and the event check box that keeps the word's event bit.
#include "decode/replies.h"
#include "dialog/orvik_dlg.h"

namespace proto = zv::proto;

void COrvikDlg::DecodeConfiguration() {
  // Fields are kept as far as they came: a reply cut short keeps what came before the cut.
  const proto::ConfigReply reply = proto::DecodeConfigReply(m_rxFrame.Bytes());
  if (reply.version) m_nDeviceVersion = *reply.version;
  if (reply.serialNumber) m_nSerialNumber = *reply.serialNumber;
  if (reply.shuntMillivolts) m_nShuntMillivolts = m_nDevShuntMv = *reply.shuntMillivolts;
  if (reply.shuntAmps) m_nShuntAmps = m_nDevShuntA = *reply.shuntAmps;
  if (reply.shuntSettable) {
    m_editShuntMillivolts.EnableWindow(*reply.shuntSettable ? TRUE : FALSE);
    m_editShuntAmps.EnableWindow(*reply.shuntSettable ? TRUE : FALSE);
  }
  if (reply.nominalVoltage) m_nNominalVoltage = *reply.nominalVoltage;
  if (!reply.Complete()) return IncompleteReply();

  m_nConfigWord = reply.word->raw;
  m_fRecordPeriod = reply.word->recordPeriod;
  m_bEventRecord = reply.word->eventRecording ? 1 : 0;
  m_nEventBits = m_bEventRecord << proto::kEventFlagShift;

  m_strDeviceName = "Zentrova-" + zfw::Format("%2d", static_cast<int>(m_nNominalVoltage)) + " N" +
                    zfw::Format("%05d", m_nSerialNumber);
  m_strDeviceInfo = "Verion_" + zfw::Format("%04d", m_nDeviceVersion) + "\r\n" + m_strDeviceName;
}

void COrvikDlg::OnBnClickedEventCheck() {
  UpdateData(TRUE);
  m_nEventBits = m_bEventRecord << proto::kEventFlagShift;
}
