/*
 * Turns a data file into a report. RunReport reads the series, analyses it with settings taken
 * from the options, and prints either JSON or a text report. It then passes the series and the
 * report to the plotter when --plot asks for a chart. TextReport prints the header and then four
 * sections, phases, gaps, internal resistance and totals, each laid out by Table, which pads
 * columns by character count so that Russian and English captions line up alike. Every caption is
 * a Bilingual pair chosen by the language index.
 */
#include "cli/report.h"

#include <string>
#include <vector>

#include "analysis/report.h"
#include "analysis/report_json.h"
#include "analysis/series.h"
#include "analysis/text.h"
#include "base/bilingual.h"
#include "base/numfmt.h"
#include "cli/plot.h"

namespace zcli {

namespace {

// A null plotter makes --plot fail with exit status 2. Any other value is called by RunReport
// after the report has been printed.
Plotter thePlotter = nullptr;  // set once at start, before any report

using zfw::Fixed;

// Each caption holds its Russian and English text, and In(language) picks one of them (0 Russian,
// 1 English).
constexpr Bilingual kDevice{"Устройство", "Device"};
constexpr Bilingual kFile{"Файл", "File"};
constexpr Bilingual kSamples{"Отсчётов", "Samples"};
constexpr Bilingual kUndated{"без даты", "undated"};
constexpr Bilingual kFrom{"с", "from"};
constexpr Bilingual kTo{"по", "to"};
constexpr Bilingual kPhases{"Фазы", "Phases"};
constexpr Bilingual kKind{"вид", "kind"};
constexpr Bilingual kStart{"начало", "start"};
constexpr Bilingual kEnd{"конец", "end"};
constexpr Bilingual kSeconds{"длит., с", "length, s"};
constexpr Bilingual kSampled{"учтено, с", "sampled, s"};
constexpr Bilingual kMeanA{"ср. А", "mean A"};
constexpr Bilingual kMinV{"мин. В", "min V"};
constexpr Bilingual kMaxV{"макс. В", "max V"};
constexpr Bilingual kEndV{"кон. В", "end V"};
constexpr Bilingual kCounter{"счётчик Ач", "counter Ah"};
constexpr Bilingual kAh{"Ач", "Ah"};
constexpr Bilingual kWh{"Втч", "Wh"};
constexpr Bilingual kCharge{"заряд", "charge"};
constexpr Bilingual kDischarge{"разряд", "discharge"};
constexpr Bilingual kRest{"покой", "rest"};
constexpr Bilingual kGaps{"Пропуски", "Gaps"};
constexpr Bilingual kResistance{"Внутреннее сопротивление", "Internal resistance"};
constexpr Bilingual kTime{"время", "time"};
constexpr Bilingual kOhm{"Ом", "ohm"};
constexpr Bilingual kDeltaA{"ΔI, А", "ΔI, A"};
constexpr Bilingual kDeltaV{"ΔU, В", "ΔU, V"};
constexpr Bilingual kTotals{"Итого", "Totals"};
constexpr Bilingual kAhEfficiency{"КПД по заряду", "charge efficiency"};
constexpr Bilingual kWhEfficiency{"КПД по энергии", "energy efficiency"};
constexpr Bilingual kNone{"нет", "none"};
constexpr Bilingual kNoSamples{"в файле нет отсчётов с датой", "the file has no dated samples"};
constexpr Bilingual kPhase{"фаза", "phase"};
constexpr Bilingual kTookIn{"вобрала короткие участки другого вида", "took in shorter runs of another kind"};
constexpr Bilingual kOff{"перерыв", "off"};
constexpr Bilingual kClockSetBack{"часы переведены назад", "clock set back"};

// Columns are padded by characters, not bytes: the Russian captions take two bytes a letter.
std::size_t Width(const std::string& s) {
  // Counts every byte that does not start with the bits 10, so each UTF-8 character counts once:
  // "Ач" is four bytes and its width is 2, while "Ah" is also 2.
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Holds rows of cells as text, with the first row as the heading. The heading's size sets the
// number of columns that Print measures.
class Table {
 public:
  explicit Table(std::vector<std::string> head) { rows_.push_back(std::move(head)); }
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

  // Measures every row, heading included, to find each column's widest cell, then prints each row
  // with its cells padded to those widths.
  void Print(std::ostream& out) const {
    std::vector<std::size_t> widths(rows_.front().size(), 0);
    for (const auto& row : rows_) {
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
    }
    for (const auto& row : rows_) {
      // The line starts with one blank and each cell adds one more, so the first column is
      // indented by two blanks.
      std::string line = " ";
      for (std::size_t c = 0; c < row.size(); ++c) {
        // Words to the left, numbers to the right.
        const std::string pad(widths[c] - Width(row[c]), ' ');
        const bool text = c < textColumns_;
        line += " " + (text ? row[c] + pad : pad + row[c]);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out << line << "\n";
    }
  }

  // The first n columns are left-aligned as words and the rest are right-aligned as numbers; the
  // default of 0 right-aligns every column.
  void TextColumns(std::size_t n) { textColumns_ = n; }

 private:
  std::vector<std::vector<std::string>> rows_;
  std::size_t textColumns_ = 0;
};

// Keeps a reference to the report, so it must not outlive it. RunReport builds it as a temporary
// and prints at once.
class TextReport {
 public:
  TextReport(const zan::Report& r, int language) : r_(r), language_(language) {}

  void Print(std::ostream& out) const {
    out << T(kDevice) << ": " << Shown(r_.device) << "\n";
    out << T(kFile) << ": " << Shown(r_.file) << "\n";
    out << T(kSamples) << ": " << r_.samples << " (" << T(kUndated) << ": " << r_.undatedRows << ")";
    // The end time is printed only when start is set, on the assumption that the analysis gives
    // both or neither.
    if (r_.start) out << ", " << T(kFrom) << " " << zan::IsoTime(*r_.start) << " " << T(kTo) << " " << zan::IsoTime(*r_.end);
    out << "\n";
    // With no phases only the header and one line are printed, and the gaps, resistance and totals
    // are skipped.
    if (r_.phases.empty()) {
      out << T(kNoSamples) << "\n";
      return;
    }
    Phases(out);
    Gaps(out);
    Resistances(out);
    Totals(out);
  }

 private:
  std::string T(const Bilingual& w) const { return w.In(language_); }

  // The file's own text on a terminal: its code page read, its control characters shown.
  static std::string Shown(const std::string& text) { return zan::PrintableText(zan::Utf8FromFileText(text)); }

  // Any kind other than charge or discharge is shown as rest.
  std::string Kind(zan::PhaseKind k) const {
    switch (k) {
      case zan::PhaseKind::kCharge: return T(kCharge);
      case zan::PhaseKind::kDischarge: return T(kDischarge);
      default: return T(kRest);
    }
  }

  void Phases(std::ostream& out) const {
    out << "\n" << T(kPhases) << "\n";
    Table t({"#", T(kKind), T(kStart), T(kEnd), T(kSeconds), T(kSampled), T(kAh), T(kWh), T(kMeanA), T(kMinV),
             T(kMaxV), T(kEndV), T(kCounter)});
    // Column 0 is "#", so the four left-aligned columns are the number, kind, start and end; every
    // figure after them is right-aligned.
    t.TextColumns(4);
    for (std::size_t i = 0; i < r_.phases.size(); ++i) {
      const zan::Phase& p = r_.phases[i];
      t.Add({std::to_string(i + 1), Kind(p.kind), zan::IsoTime(p.start), zan::IsoTime(p.end),
             Fixed(p.seconds, 2), Fixed(p.sampledSeconds, 2), Fixed(p.ah, 4),
             Fixed(p.wh, 4), Fixed(p.meanA, 3), Fixed(p.minV, 2),
             Fixed(p.maxV, 2), Fixed(p.endV, 2),
             p.counterAh ? Fixed(*p.counterAh, 2) : std::string("-")});
    }
    t.Print(out);
    for (std::size_t i = 0; i < r_.phases.size(); ++i) {
      const zan::Phase& p = r_.phases[i];
      // A phase is mixed when it holds charge or discharge that does not match its kind. For
      // example, a rest phase with chargeAh 0.0123 gets a line saying it took in 0.0123 Ah of
      // charge and 0.0000 Ah of discharge.
      const bool mixed = (p.kind != zan::PhaseKind::kCharge && p.chargeAh > 0) ||
                         (p.kind != zan::PhaseKind::kDischarge && p.dischargeAh > 0);
      if (!mixed) continue;
      out << "  " << T(kPhase) << " " << i + 1 << " (" << Kind(p.kind) << ") " << T(kTookIn) << ": " << T(kCharge)
          << " " << Fixed(p.chargeAh, 4) << " " << T(kAh) << ", " << T(kDischarge) << " " << Fixed(p.dischargeAh, 4)
          << " " << T(kAh) << "\n";
    }
  }

  void Gaps(std::ostream& out) const {
    out << "\n" << T(kGaps) << "\n";
    if (r_.gaps.empty()) {
      out << "  " << T(kNone) << "\n";
      return;
    }
    Table t({T(kKind), T(kStart), T(kEnd), T(kSeconds)});
    t.TextColumns(3);
    for (const zan::Gap& g : r_.gaps) {
      // Only a clock set back is named as such; every other gap kind is shown as "off".
      const std::string kind = T(g.kind == zan::GapKind::kClockSetBack ? kClockSetBack : kOff);
      t.Add({kind, zan::IsoTime(g.start), zan::IsoTime(g.end), Fixed(g.seconds, 2)});
    }
    t.Print(out);
  }

  void Resistances(std::ostream& out) const {
    out << "\n" << T(kResistance) << "\n";
    if (r_.resistance.empty()) {
      out << "  " << T(kNone) << "\n";
      return;
    }
    Table t({T(kTime), T(kOhm), T(kDeltaA), T(kDeltaV)});
    t.TextColumns(1);
    for (const zan::Resistance& x : r_.resistance) {
      t.Add({zan::IsoTime(x.time), Fixed(x.ohm, 4), Fixed(x.deltaA, 2),
             Fixed(x.deltaV, 2)});
    }
    t.Print(out);
  }

  void Totals(std::ostream& out) const {
    const zan::Totals& s = r_.totals;
    out << "\n" << T(kTotals) << "\n";
    // The first heading cell is blank because the rows are labelled charge and discharge.
    Table t({"", T(kAh), T(kWh)});
    t.TextColumns(1);
    t.Add({T(kCharge), Fixed(s.chargeAh, 4), Fixed(s.chargeWh, 4)});
    t.Add({T(kDischarge), Fixed(s.dischargeAh, 4), Fixed(s.dischargeWh, 4)});
    t.Print(out);
    out << "  " << T(kAhEfficiency) << ": " << zfw::Percent(s.ahEfficiency) << "\n";
    out << "  " << T(kWhEfficiency) << ": " << zfw::Percent(s.whEfficiency) << "\n";
  }

  const zan::Report& r_;
  const int language_;
};

}  // namespace

void SetPlotter(Plotter plotter) { thePlotter = plotter; }
Plotter GetPlotter() { return thePlotter; }

int RunReport(const Options& options, std::ostream& out, std::ostream& err) {
  // The plot check comes before the file is read, so a build without a plotter fails with exit
  // status 2 and does no work.
  if (!options.plot.empty() && !thePlotter) {
    err << "zentrova-cli: --plot is not available in this build: charts need Qt, which the Windows build has not\n";
    return 2;
  }
  zan::Series series;
  std::string why;
  if (!zan::ReadSeriesFile(options.file, series, why)) {
    err << "zentrova-cli: " << options.file << ": " << why << "\n";
    return 1;
  }
  // A cut last line is a warning only: the report still goes ahead with the samples that were
  // read.
  if (!series.cutLastLine.empty()) err << "zentrova-cli: " << options.file << ": " << series.cutLastLine << "\n";
  zan::Settings settings;
  // threshold and minPhase replace the defaults only when given. gap is assigned as an optional
  // either way, so leaving it out clears any default it had.
  if (options.threshold) settings.threshold = *options.threshold;
  if (options.minPhase) settings.minPhase = *options.minPhase;
  settings.gap = options.gap;
  zan::Report report = zan::Analyse(series, settings);
  // The file name is set after Analyse, so the header and the JSON both show the name as it was
  // typed.
  report.file = options.file;
  if (options.json) {
    out << zan::ReportJson(report) << "\n";
  } else {
    TextReport(report, options.language).Print(out);
  }
  // The chart is drawn after the report is printed, so a failed chart still leaves the report on
  // standard output but makes the exit status 1.
  if (!options.plot.empty()) {
    if (!thePlotter(series, report, options.language, options.plot, why)) {
      err << "zentrova-cli: " << why << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace zcli
