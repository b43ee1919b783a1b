// The entry point of the desktop program on Windows: the native view draws on a GUI thread of
// its own while the application and its window run on this one. The chart needs Qt, which the
// Windows build has not: the Chart button is left off the window and --view is refused.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/orvik_app.h"
#include "app/win_console.h"
#include "dialog/dialog_template.h"
#include "dialog/port_list.h"
#include "framework/environment.h"
#include "framework/win32/win32_view.h"
#include "framework/winapp.h"
#include "platform/clock.h"
#include "platform/port_table.h"
#include "platform/serial_port.h"

int main(int argc, char** argv) {
  UseParentConsole();
  AppOptions options;
  if (const std::optional<int> done = ReadAppOptions(argc, argv, options)) return *done;
  if (!options.view.empty()) {
    std::fprintf(stderr, "zentrova: --view is not available on Windows (the chart needs Qt); "
                         "'zentrova-cli report' works out the file\n");
    return 2;
  }
  const auto table = zv::MakeSystemPortTable();
  if (options.listPorts) return PrintPorts(PortAccess{nullptr, table.get(), options.ports});

  zfw::Win32View view(ChartControls());
  zv::SteadyClock clock;
  const auto serial = zv::MakeSystemSerialBackend();
  zfw::SetEnvironment(zfw::Environment{&view, &clock});
  theApp.m_portAccess = PortAccess{serial.get(), table.get(), options.ports};
  return AfxWinMain(argc > 0 ? argv[0] : "zentrova");
}
