// The main window's layout, dialog template 102.
#pragma once

#include <set>

#include "framework/dlgtemplate.h"

const zfw::DialogTemplate& MainDialogTemplate();

// The controls of the chart, which a platform without one leaves off the window.
const std::set<int>& ChartControls();
