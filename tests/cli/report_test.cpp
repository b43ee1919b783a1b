// zentrova-cli report in-process, where no chart has been handed to it (as on Windows): the
// refused plot, and the text report of designed files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/plot.h"
#include "cli/report.h"

namespace {

TEST(CliReport, PlotIsRefusedWithoutAChartBeforeTheFileIsRead) {
  ASSERT_EQ(zcli::GetPlotter(), nullptr);
  zcli::Options o;
  std::string error;
  ASSERT_TRUE(zcli::ParseOptions({"report", "no such file.txt", "--plot", "out.png"}, o, error)) << error;
  std::ostringstream out, err;
  EXPECT_EQ(zcli::RunReport(o, out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "zentrova-cli: --plot is not available in this build: charts need Qt, which the Windows build has not\n");
  EXPECT_FALSE(std::filesystem::exists("out.png"));
}

// A memory dump of one row a second from 2021-06-05 10:00:00, each row's current given; a
// stamp of the clock's own where one is given.
struct Row {
  double amps;
  std::string stamp;
};

class TextReport : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path_); }

  // The report of a dump with these rows, in the language given; err gets standard error.
  std::string Report(const std::string& device, const std::vector<Row>& rows, const char* language, int* status = nullptr) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << device << "\r\n\r\ntime\t Iab, A\t Uab, V\t Qab, Ah\r\n";
    for (std::size_t k = 0; k < rows.size(); ++k) {
      char stamp[40];
      std::snprintf(stamp, sizeof stamp, "05_06_2021 %02zu:%02zu:%zu,00", 10 + k / 3600, k / 60 % 60, k % 60);
      char values[64];
      std::snprintf(values, sizeof values, " \t%.2f \t12,50 \t 0,00\r\n", rows[k].amps);
      std::string row = (rows[k].stamp.empty() ? std::string(stamp) : rows[k].stamp) + values;
      for (char& c : row) c = c == '.' ? ',' : c;
      out << row;
    }
    out.close();
    zcli::Options o;
    std::string error;
    EXPECT_TRUE(zcli::ParseOptions({"report", path_.string(), "--lang", language}, o, error)) << error;
    std::ostringstream text, err;
    const int ran = zcli::RunReport(o, text, err);
    if (status != nullptr) *status = ran;
    this->err = err.str();
    return text.str();
  }

  std::string err;

 private:
  std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                ("zentrova-cli-report-" + std::to_string(std::random_device{}()) + ".txt");
};

std::vector<Row> Hold(std::vector<Row> rows, int seconds, double amps) {
  for (int k = 0; k < seconds; ++k) rows.push_back({amps, ""});
  return rows;
}

TEST_F(TextReport, APhaseThatTookInShorterRunsTellsWhatItHolds) {
  std::vector<Row> rows = Hold({}, 300, 0);
  for (int k = 0; k < 100; ++k) rows = Hold(Hold(rows, 10, -5), 50, 0);
  rows = Hold(rows, 300, 0);
  const std::string en = Report("Zentrova-24 N00017", rows, "en");
  EXPECT_NE(en.find("\n  phase 1 (rest) took in shorter runs of another kind: charge 0.0000 Ah, discharge 1.3194 Ah\n"),
            std::string::npos)
      << en;
  EXPECT_NE(en.find("\n  discharge 1.3194 "), std::string::npos) << en;
  const std::string ru = Report("Zentrova-24 N00017", rows, "ru");
  EXPECT_NE(ru.find("\n  фаза 1 (покой) вобрала короткие участки другого вида: заряд 0.0000 Ач, разряд 1.3194 Ач\n"),
            std::string::npos)
      << ru;
  // A phase of one kind only says nothing more.
  EXPECT_EQ(Report("Zentrova-24 N00017", Hold(Hold({}, 300, 0), 300, -5), "en").find("took in"), std::string::npos);
}

TEST_F(TextReport, AClockResetToTwoThousandIsAGapAndTheSpanCoversEverySample) {
  std::vector<Row> rows = Hold({}, 100, 0);
  for (int k = 0; k < 100; ++k) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "01_01_2000 00:%02d:%d,00", k / 60, k % 60);
    rows.push_back({-2, stamp});
  }
  int status = -1;
  const std::string en = Report("Zentrova-24 N00017", rows, "en", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(en.find("Samples: 200 (undated: 0), from 2000-01-01T00:00:00.00 to 2021-06-05T10:01:39.00\n"),
            std::string::npos)
      << en;
  EXPECT_NE(en.find("\n  clock set back 2021-06-05T10:01:39.00 2000-01-01T00:00:00.00 "), std::string::npos) << en;
  EXPECT_EQ(en.find("-1.00"), std::string::npos) << en;
  EXPECT_NE(Report("Zentrova-24 N00017", rows, "ru").find("\n  часы переведены назад 2021-06-05T10:01:39.00 "),
            std::string::npos);
}

// The device line is the file's own text: bytes of its single-byte code page are read as
// such, and a control character in it is shown, not sent to the terminal.
TEST_F(TextReport, TheDeviceLineReachesTheTerminalAsText) {
  const std::string en = Report("\xc0\xea\xea\x1b[2J\x07 N1", Hold({}, 10, 0), "en");
  EXPECT_EQ(en.substr(0, en.find('\n')), "Device: Акк\\x1b[2J\\x07 N1");
  // A control character of UTF-8's own (C1) and DEL are shown too; other UTF-8 stays.
  const std::string utf8 = Report("Ж\xc2\x9b" "2J\x7f\xc2\xa0N1", Hold({}, 10, 0), "en");
  EXPECT_EQ(utf8.substr(0, utf8.find('\n')), "Device: Ж\\x9b2J\\x7f\xc2\xa0N1");
}

}  // namespace
