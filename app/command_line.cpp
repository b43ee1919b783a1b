/*
 * Turns the argument vector into AppOptions and decides whether the program stops at once.
 * ReadAppOptions runs ParseAppOptions and then does one of three things: on a refused option it
 * prints the reason and returns 2, for help or version it prints that text and returns 0, and
 * otherwise it returns nothing so the caller goes on. PrintPorts serves --list-ports from
 * ListPorts.
 */
#include "app/command_line.h"

#include <cstdio>

#include "dialog/port_list.h"

bool ParseAppOptions(const std::vector<std::string>& args, AppOptions& options, std::string& error) {
  // Resets every field first, so nothing from an earlier call carries over; a failed parse still
  // leaves whatever was filled before the refused option.
  options = AppOptions{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // argv[0] goes to rest unread, so Qt gets the program name first and a program named like an
    // option is never taken as one.
    if (i == 0) {
      options.rest.push_back(a);
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--list-ports") {
      options.listPorts = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--port") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--port needs a port name";
        return false;
      }
      options.ports.push_back(args[++i]);
    } else if (a.rfind("--port=", 0) == 0) {
      if (a.size() == 7) {
        error = "--port needs a port name";
        return false;
      }
      options.ports.push_back(a.substr(7));
    } else if (a == "--view" || a.rfind("--view=", 0) == 0) {
      // joined tells "--view=FILE" (longer than the 6 characters of "--view") from "--view FILE".
      // When joined, a size of 7 is a bare "--view="; otherwise a non-empty next argument must
      // follow.
      const bool joined = a.size() > 6;
      if (joined ? a.size() == 7 : i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--view needs a file name";
        return false;
      }
      options.view = joined ? a.substr(7) : args[++i];
    } else if (a.rfind("--", 0) == 0) {
      error = "unknown option " + a;
      return false;
    } else {
      options.rest.push_back(a);
    }
  }
  return true;
}

std::string AppUsageText() {
  return "Usage: zentrova [--port NAME]... [--list-ports] [--view FILE] [--help] [--version]\n"
         "\n"
         "Zentrova, the desktop companion of the battery data logger.\n"
         "\n"
         "  --port NAME    add a serial port the machine does not list by itself (a pseudo-\n"
         "                 terminal of zentrova-sim or socat, a network serial bridge); such\n"
         "                 names follow the machine's ports in the port list, as given.\n"
         "                 May be repeated.\n"
         "  --list-ports   print the ports the port list would show, one a line, and exit\n"
         "  --view FILE    open the chart window on a recording or memory dump file, with its\n"
         "                 battery test report, instead of the main window\n"
         "  -h, --help     print this help and exit\n"
         "  --version      print the program's version and exit\n"
         "\n"
         "The port list holds the serial devices the kernel lists in /sys/class/tty (USB serial,\n"
         "ACM and real UARTs). Opening a port needs read and write access to it: on most Linux\n"
         "systems, membership of the dialout group.\n";
}

std::optional<int> ReadAppOptions(int argc, char** argv, AppOptions& options) {
  std::string error;
  if (!ParseAppOptions(std::vector<std::string>(argv, argv + argc), options, error)) {
    std::fprintf(stderr, "zentrova: %s\nTry 'zentrova --help'.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(AppUsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs("zentrova " ZENTROVA_VERSION "\n", stdout);
    return 0;
  }
  return std::nullopt;
}

int PrintPorts(const PortAccess& access) {
  const PortListing listing = ListPorts(access);
  if (!listing.tableRead) std::fprintf(stderr, "zentrova: %s\n", listing.why.c_str());
  for (const std::string& name : listing.names) std::printf("%s\n", name.c_str());
  // The names the listing holds are printed even when the table could not be read; the status is
  // then 1.
  return listing.tableRead ? 0 : 1;
}
