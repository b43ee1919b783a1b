/*
 * Parses the command line into Options in one pass: common flags are set at once, options with a
 * value are checked and stored by TakeValue, the first bare word names the command, and later bare
 * words become operands. Options that only some commands take are kept as markers among the
 * operands and checked with Takes after the pass, once the command is known. The plain operands
 * then fill the port and the file as OperandsOf asks, and rules across options are checked last.
 * UsageText gives each command's help, ending with the options common to all.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "link/poll_period.h"

namespace zcli {

namespace {

// Names to commands. CommandName searches this map by value in key order, so the help and the
// errors spell each command as it is spelled here.
const std::map<std::string, Command> kCommands = {
    {"ports", Command::kPorts},         {"info", Command::kInfo},
    {"live", Command::kLive},           {"record", Command::kRecord},
    {"download", Command::kDownload},   {"set-config", Command::kSetConfig},
    {"sync-clock", Command::kSyncClock}, {"erase", Command::kErase},
    {"convert", Command::kConvert},     {"report", Command::kReport},
};

// Whole-text numbers only, whatever the process locale.
template <typename T>
bool WholeNumber(const std::string& text, T& value) {
  // from_chars ignores the locale and takes no leading '+' or blank. The whole text must be read,
  // so "5x" and "" fail, as does a value outside T's range.
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

bool WholeReal(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  // The fixed format takes no exponent, so "1e3" stops at 'e' and fails the whole-text test;
  // isfinite turns away "inf" and "nan", which from_chars reads.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  return ec == std::errc() && ptr == end && !text.empty() && std::isfinite(value);
}

// How many operands a command takes: required ones, and whether the port may be left out
// with --simulate.
struct Operands {
  // The command takes a PORT, the first plain operand.
  bool port = false;
  // The command takes a FILE, after the PORT when both are taken.
  bool file = false;
};

// ports, and any command not listed, takes no operand at all; convert and report take only a FILE.
Operands OperandsOf(Command c) {
  switch (c) {
    case Command::kInfo:
    case Command::kLive:
    case Command::kSetConfig:
    case Command::kSyncClock:
    case Command::kErase:
      return {true, false};
    case Command::kRecord:
    case Command::kDownload:
      return {true, true};
    case Command::kConvert:
    case Command::kReport:
      return {false, true};
    default:
      return {false, false};
  }
}

// The options each command takes besides the common ones.
bool Takes(Command c, const std::string& option) {
  // The reconnect options go with live, record and download alike, so they are settled before the
  // switch that lists each command's own options.
  const bool hotPlug = option == "--reconnect" || option == "--reconnect-timeout";
  if (hotPlug) return c == Command::kLive || c == Command::kRecord || c == Command::kDownload;
  switch (c) {
    case Command::kLive:
      return option == "--count";
    case Command::kRecord:
      return option == "--count" || option == "--seconds" || option == "--poll";
    case Command::kSetConfig:
      return option == "--period" || option == "--event" || option == "--shunt-mv" || option == "--shunt-a";
    case Command::kDownload:
      return option == "--retries" || option == "--until-empty";
    case Command::kConvert:
      return option == "-o" || option == "--output";
    case Command::kReport:
      return option == "--threshold" || option == "--min-phase" || option == "--gap" || option == "--plot";
    default:
      return false;
  }
}

// Checks value for option and stores it in o; a refused value leaves error as, for example,
// "--count takes a whole number from 1, not '0'". An option that no branch below matches is
// accepted and changes nothing.
bool TakeValue(Options& o, const std::string& option, const std::string& value, std::string& error) {
  const auto bad = [&](const char* what) {
    error = option + " takes " + what + ", not '" + value + "'";
    return false;
  };
  if (option == "--lang") {
    // The language is kept as an index: 0 for ru, 1 for en.
    if (value == "ru") o.language = 0;
    else if (value == "en") o.language = 1;
    else return bad("ru or en");
  } else if (option == "--count") {
    long n = 0;
    // Parsed as long: "0" and "-3" read as numbers and then fail the bound; "+3" fails to read.
    if (!WholeNumber(value, n) || n < 1) return bad("a whole number from 1");
    o.count = n;
  } else if (option == "--seconds") {
    double s = 0;
    // Zero is refused, so "0" and "0.0" fail; "0.01" passes.
    if (!WholeReal(value, s) || s <= 0) return bad("a number of seconds above 0");
    o.seconds = s;
  } else if (option == "--reconnect-timeout") {
    double s = 0;
    if (!WholeReal(value, s) || s <= 0) return bad("a number of seconds above 0");
    o.reconnectTimeout = s;
  } else if (option == "--poll") {
    int ms = 0;
    if (!WholeNumber(value, ms) || ms < 1) return bad("milliseconds from 1");
    o.pollMs = ms;
  } else if (option == "--period") {
    double s = 0;
    // Both ends are allowed: "0.3" and "5" pass, "0.29" and "5.01" fail.
    if (!WholeReal(value, s) || s < 0.3 || s > 5.0) return bad("seconds from 0.3 to 5");
    o.period = s;
  } else if (option == "--event") {
    if (value == "on") o.event = true;
    else if (value == "off") o.event = false;
    else return bad("on or off");
  } else if (option == "--shunt-mv" || option == "--shunt-a") {
    unsigned n = 0;
    // Read into unsigned first, so "70000" reads and then fails the upper bound, while "-1" fails
    // to read at all.
    if (!WholeNumber(value, n) || n < 1 || n > 65535) return bad("a whole number from 1 to 65535");
    (option == "--shunt-mv" ? o.shuntMv : o.shuntA) = n;
  } else if (option == "--retries") {
    int n = 0;
    if (!WholeNumber(value, n) || n < 0) return bad("a whole number from 0");
    o.retries = n;
  } else if (option == "-o" || option == "--output") {
    // An empty name, from "--output=" or an empty argument, is refused; "-o=x" never gets here,
    // because only long options are split at '='.
    if (value.empty()) return bad("a file name");
    o.output = value;
  } else if (option == "--threshold" || option == "--min-phase") {
    double v = 0;
    // One test serves both options; only the wording of the refusal differs.
    if (!WholeReal(value, v) || v < 0) return bad(option == "--threshold" ? "amperes from 0" : "seconds from 0");
    (option == "--threshold" ? o.threshold : o.minPhase) = v;
  } else if (option == "--gap") {
    double s = 0;
    if (!WholeReal(value, s) || s <= 0) return bad("a number of seconds above 0");
    o.gap = s;
  } else if (option == "--plot") {
    // The suffix is taken from the last dot and compared exactly: "out.PNG" and a name with no dot
    // are refused.
    const auto dot = value.rfind('.');
    const std::string suffix = dot == std::string::npos ? "" : value.substr(dot);
    if (suffix != ".png" && suffix != ".svg" && suffix != ".pdf") return bad("a .png, .svg or .pdf file");
    o.plot = value;
  }
  return true;
}

// Lists every option that takes a value; an option missing here is refused as unknown even if
// TakeValue handles it.
bool NeedsValue(const std::string& option) {
  return option == "--lang" || option == "--count" || option == "--seconds" || option == "--poll" ||
         option == "--reconnect-timeout" ||
         option == "--period" || option == "--event" || option == "--shunt-mv" || option == "--shunt-a" ||
         option == "--retries" || option == "-o" || option == "--output" || option == "--threshold" ||
         option == "--min-phase" || option == "--gap" || option == "--plot";
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  // Starts from defaults, so nothing of an earlier parse into the same Options remains.
  o = Options{};
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string value;
    bool hasValue = false;
    // Only arguments starting with "--" are split at their first '=': "--count=5" gives option
    // "--count" and value "5", while "-o=x" stays whole and is later refused as an unknown option.
    if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      value = a.substr(a.find('=') + 1);
      a = a.substr(0, a.find('='));
      hasValue = true;
    }
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--simulate") {
      o.simulate = true;
    } else if (a == "--yes" || a == "-y") {
      o.yes = true;
    } else if (a == "--reconnect" || a == "--until-empty") {
      (a == "--reconnect" ? o.reconnect : o.untilEmpty) = true;
      // The \x01 prefix marks an option name among the operands, so the second pass can tell it
      // from a plain operand and check it against the command.
      operands.push_back("\x01" + a);  // checked against the command below
    } else if (NeedsValue(a)) {
      if (!hasValue) {
        if (i + 1 >= args.size()) {
          error = a + " needs a value";
          return false;
        }
        // A value in the next argument is taken as it stands, even one starting with '-': "--count
        // -1" reaches TakeValue and is refused there.
        value = args[++i];
      }
      if (!TakeValue(o, a, value, error)) return false;
      // --lang goes with every command, so it leaves no marker to check.
      if (a != "--lang") operands.push_back("\x01" + a);  // checked against the command below
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (o.command == Command::kNone && operands.empty()) {
      const auto it = kCommands.find(a);
      if (it == kCommands.end()) {
        error = "unknown command '" + a + "'";
        return false;
      }
      o.command = it->second;
    } else {
      operands.push_back(a);
    }
  }
  // Help and version skip every later check, so "live --help" succeeds with no PORT given.
  if (o.help || o.version) return true;
  if (o.command == Command::kNone) {
    error = "no command given";
    return false;
  }
  std::vector<std::string> plain;
  for (const std::string& op : operands) {
    // Markers are checked and dropped; plain operands keep their order for the port and the file.
    if (!op.empty() && op[0] == '\x01') {
      if (!Takes(o.command, op.substr(1))) {
        error = op.substr(1) + " does not go with " + CommandName(o.command);
        return false;
      }
    } else {
      plain.push_back(op);
    }
  }
  const Operands want = OperandsOf(o.command);
  std::size_t next = 0;
  if (want.port) {
    // With --simulate the port is the simulated logger's own: a name may still be given.
    const std::size_t needed = 1 + (want.file ? 1 : 0);
    // With --simulate the port counts as left out when there are fewer operands than the command
    // needs: "record --simulate out" makes "out" the FILE, while "record --simulate COM3 out"
    // still takes COM3 as the PORT.
    if (plain.size() >= needed || !o.simulate) {
      // Without --simulate the first operand is always the port: "record out" takes out as the
      // PORT and then fails for want of a FILE.
      if (next >= plain.size()) {
        error = std::string(CommandName(o.command)) + " needs a PORT";
        return false;
      }
      o.port = plain[next++];
    }
  }
  if (want.file) {
    if (next >= plain.size()) {
      error = std::string(CommandName(o.command)) + " needs a FILE";
      return false;
    }
    o.file = plain[next++];
  }
  // Any operand beyond those the command takes is refused, naming the first extra one.
  if (next < plain.size()) {
    error = "unexpected '" + plain[next] + "'";
    return false;
  }
  // A record ends on a number of rows or after a time, so giving both is refused.
  if (o.command == Command::kRecord && o.count && o.seconds) {
    error = "record takes --count or --seconds, not both";
    return false;
  }
  // A bound on the wait means nothing without --reconnect to wait at all.
  if (o.reconnectTimeout && !o.reconnect) {
    error = "--reconnect-timeout goes with --reconnect";
    return false;
  }
  // erase never asks, so --yes must stand in for the question.
  if (o.command == Command::kErase && !o.yes) {
    error = "erase deletes every record in the logger: confirm with --yes";
    return false;
  }
  return true;
}

// A linear search by value; kNone, which has no name, gives the program's own name.
const char* CommandName(Command command) {
  for (const auto& [name, c] : kCommands) {
    if (c == command) return name.c_str();
  }
  return "zentrova-cli";
}

// What live, record and download do when the logger goes away.
const std::string kLossText =
    "Losing the logger (its port gone or hung up, or no reply from it for 2 s) ends the\n"
    "command with status 1 and the reason on standard error, within 5 s (8 s for download);\n"
    "a reply missed for less than 2 s is asked for again. A record --seconds that lost its\n"
    "logger never ends with status 0. With --reconnect it waits for the same logger (same\n"
    "serial number and version) to come back, or to answer again, and goes on; another\n"
    "logger on the port ends it with status 1 and writes nothing of it; Ctrl-C during the\n"
    "wait ends at once. --reconnect-timeout S bounds the wait (default: no bound).\n";

// Each command's text ends with the options common to all; the live, record and download texts
// also carry kLossText.
std::string UsageText(Command command) {
  const std::string common =
      "\nOptions of every command:\n"
      "  --lang ru|en   language of the messages (default en)\n"
      "  --simulate     talk to a simulated logger inside the program (PORT may be left out)\n"
      "  --yes, -y      answer yes to every question (replacing a file, erasing)\n"
      "  -h, --help     this help\n"
      "  --version      the program's version\n";
  switch (command) {
    case Command::kPorts:
      return "Usage: zentrova-cli ports\n\nLists the serial ports, one a line, as the window's port list shows them.\n" + common;
    case Command::kInfo:
      return "Usage: zentrova-cli info PORT [--json]\n\nReads the logger's identity and configuration.\n" + common;
    case Command::kLive:
      // The period is read from zv::kLivePollMs when the text is built, so the help follows it.
      return "Usage: zentrova-cli live PORT [--count N] [--json] [--reconnect [--reconnect-timeout S]]\n\n"
             "Prints the live readings every " + std::to_string(zv::kLivePollMs) +
             " ms, one line a reading, until N readings or Ctrl-C.\n"
             "A reader that goes away (a closed pipe) ends it too, with status 0.\n" + kLossText + common;
    case Command::kRecord:
      return "Usage: zentrova-cli record PORT FILE [--poll MS] [--count N | --seconds S]\n"
             "                          [--reconnect [--reconnect-timeout S]]\n\n"
             "Records the live readings into the file the window would write for FILE:\n"
             "'FILE ( DEVICE ).txt', one row every MS milliseconds (default 200), until N rows,\n"
             "S seconds or Ctrl-C. With --reconnect, rows go on after the gap, into the same file.\n" +
             kLossText + common;
    case Command::kDownload:
      return "Usage: zentrova-cli download PORT FILE [--retries N] [--until-empty]\n"
             "                            [--reconnect [--reconnect-timeout S]]\n\n"
             "Downloads the logger's whole memory into 'FILE ( DEVICE ).txt', as the window does.\n"
             "Progress goes to standard error. A page that does not come is asked for again,\n"
             "N times in a row at the most (default 10). Ctrl-C stops and keeps what was written.\n"
             "--until-empty stops after the first page whose records are all empty (where the\n"
             "logger's data end), says so on standard error and ends with status 0; the rows are\n"
             "those the whole download writes for the pages read.\n"
             "With --reconnect, it resumes at the page where it stopped, into the same file.\n" +
             kLossText + common;
    case Command::kSetConfig:
      return "Usage: zentrova-cli set-config PORT [--period S] [--event on|off] [--shunt-mv N] [--shunt-a N]\n\n"
             "Writes the logger's configuration. Fields not given keep the values read from it first.\n"
             "The recording period is 0.3 to 5 seconds. The shunt can be set only on loggers\n"
             "whose shunt is not fixed.\n" + common;
    case Command::kSyncClock:
      return "Usage: zentrova-cli sync-clock PORT\n\nSets the logger's clock to this computer's local time.\n" + common;
    case Command::kErase:
      return "Usage: zentrova-cli erase PORT --yes\n\nErases the logger's memory. Asks nothing: --yes is required.\n"
             "Ctrl-C during the erase wait ends it at once (status 1); the logger may still be erasing.\n" + common;
    case Command::kConvert:
      return "Usage: zentrova-cli convert FILE [-o OUT]\n\n"
             "Turns a recording or memory dump file into CSV: commas between fields, points in\n"
             "numbers, ISO 8601 time stamps, one header row with units, UTF-8. To standard output\n"
             "or to OUT. Every row of the file becomes a row of the CSV: a stamp that is not a date\n"
             "(an unset clock, 29_02_2018) is written as it stands, and a warning on standard error\n"
             "tells how many rows have one. An output that is FILE itself, under any name, is\n"
             "refused (status 2). A write that fails ends it with status 1 and the reason.\n" + common;
    case Command::kReport:
      return "Usage: zentrova-cli report FILE [--json] [--plot OUT] [--threshold A] [--min-phase S] [--gap S]\n\n"
             "Works out a recording or memory dump file as a battery test: its charges, discharges\n"
             "and rests (ampere-hours, watt-hours, duration, voltages), the gaps where the logger\n"
             "was off, the internal resistance at each step of the current, and the totals with\n"
             "the charge and energy efficiency. A current above A amperes (default 0.5) charges,\n"
             "below minus A discharges; a phase shorter than S seconds (default 60) joins the one\n"
             "before it; a step between samples longer than --gap seconds (default the larger of\n"
             "60 and ten times the usual step) is a gap, across which nothing is counted.\n"
             "--json prints one JSON object instead of the table. --plot also draws the whole file\n"
             "(voltage and current over time, the phases shaded, the gaps hatched) into OUT, a\n"
             ".png of 1600 x 900 pixels, an .svg or a .pdf, without a display. The Windows build\n"
             "has no charts: there --plot is refused.\n" + common;
    // kNone lands here, as in "zentrova-cli --help" with no command, giving the list of commands
    // and the exit statuses.
    default:
      return "Usage: zentrova-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
             "\n"
             "The battery logger's operations from the command line, as the Zentrova window does them.\n"
             "\n"
             "Commands:\n"
             "  ports                          list the serial ports\n"
             "  info PORT                      identity and configuration\n"
             "  live PORT                      live readings\n"
             "  record PORT FILE               record the live readings into a file\n"
             "  download PORT FILE             download the logger's memory into a file\n"
             "  set-config PORT                write the configuration\n"
             "  sync-clock PORT                set the logger's clock\n"
             "  erase PORT --yes               erase the logger's memory\n"
             "  convert FILE                   a recording or dump file as CSV\n"
             "  report FILE                    a recording or dump file as a battery test report\n"
             "\n"
             "'zentrova-cli COMMAND --help' tells more of each. Exit status: 0 done, 1 the logger\n"
             "or a file failed (the reason on standard error), 2 the command line was wrong.\n" +
             common;
  }
}

}  // namespace zcli
