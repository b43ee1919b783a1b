// The measurement reply: live voltage, current, power, capacity and the device's clock.
#include "decode/device_time.h"
#include "decode/replies.h"
#include "dialog/orvik_dlg.h"

namespace {
constexpr Bilingual kDataAccepted{"Данные приняты", "Data accepted"};
}  // namespace

namespace proto = zv::proto;

void COrvikDlg::DecodeMeasurement() {
  // Set first; a reply cut short overwrites it through IncompleteReply and leaves the readings
  // shown as they were.
  SetStatus(kDataAccepted);
  UpdateData(FALSE);

  // The scale factors come from ComputeScaleFactors, which DecodeReply runs before every dispatch,
  // so they follow the version and shunt rating last read.
  const auto values = proto::DecodeMeasurementReply(m_rxFrame.Bytes(), {{m_fScaleHigh, m_fScaleLow}, m_nDeviceVersion, m_nNominalVoltage});
  // A reply cut short changes no reading.
  if (!values) return IncompleteReply();
  const zv::DeviceTime& t = values->time;

  m_strCurrent.Format("%03.2f", values->current);
  m_strVoltage.Format("%3.2f", values->voltage);
  m_strCapacity.Format("%5.2f", values->charge);
  m_strPower.Format("%5.2f", values->power);
  m_strDateTime = DeviceTimeText(t.day, t.month, t.year, t.hour, t.minute, t.seconds);

  zv::Measurement news;
  news.time = t;
  news.voltage = values->voltage;
  news.current = values->current;
  news.power = values->power;
  news.charge = values->charge;
  // The event carries the very texts the window shows, so listeners print what the fields hold.
  news.timeText = m_strDateTime.str();
  news.voltageText = m_strVoltage.str();
  news.currentText = m_strCurrent.str();
  news.powerText = m_strPower.str();
  news.chargeText = m_strCapacity.str();
  m_events.Send([&](zv::IWindowEvents& o) { o.OnMeasurement(news); });
  // AppendRecordRow builds its row from the fields formatted above, so it must come after them.
  if (m_bRecording != 0) AppendRecordRow(values->channels);
}
