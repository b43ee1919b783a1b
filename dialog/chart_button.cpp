// The chart button. The window draws no chart itself: the front end that hears its readings
// opens one on them, so the window stays free of widgets.
#include "dialog/orvik_dlg.h"

void COrvikDlg::OnBnClickedChart() {
  m_events.Send([&](zv::IWindowEvents& o) { o.OnChartAsked(m_nLanguage); });
}
