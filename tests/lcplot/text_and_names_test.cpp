// Labels made fit for the plotting library, the ASCII periodogram, and the names lcplot derives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lcplot/periodogram.h"
#include "lcplot/picture.h"
#include "lcplot/plot_text.h"
#include "lcplot/run.h"
#include "lcplot/text_periodogram.h"

namespace lcfit::lcplot {
namespace {

struct TextCase {
  std::string in;
  std::string out;
};

TEST(PlotText, ConvertsLatin1AndEscapesTheHash) {
  const TextCase cases[] = {
      {"433 Eros", "433 Eros"},
      {"V#1 night", "V##1 night"},
      {"##", "####"},
      {"Caf\xE9 B", "Caf\xC3\xA9 B"},      // Latin-1 e acute
      {"Caf\xC3\xA9 B", "Caf\xC3\xA9 B"},  // already UTF-8
      {"\xB0"
       "C#",
       "\xC2\xB0"
       "C##"},                                // Latin-1 degree sign
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},       // overlong UTF-8 is no UTF-8: Latin-1
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0 "},  // a surrogate: Latin-1 too (0x80 a C1 control)
      {"a\tb\x7F"
       "c",
       "a b c"},        // controls draw as blanks
      {"\x85x", " x"},  // a C1 control in Latin-1
  };
  for (const TextCase& c : cases) EXPECT_EQ(plotText(c.in), c.out) << c.in;
}

struct NameCase {
  std::string input;
  std::string scanOrResult;
  std::string picture;
  std::string summary;
};

TEST(Names, DerivedFromTheInput) {
  const NameCase cases[] = {
      {"STAR", "STAR.SCN", "STAR-scan.png", ""},
      {"STAR.SCN", "STAR.SCN", "STAR-scan.png", ""},
      {"dir/star.scn", "dir/star.scn", "dir/star-scan.png", ""},
      {"FIT.CMP", "FIT.CMP", "FIT-phase.png", "FIT.FAZ"},
      {"FIT.DAT", "FIT.DAT", "FIT-phase.png", "FIT.FAZ"},
      {"FIT.AB", "FIT.AB", "FIT-phase.png", "FIT.FAZ"},
      {"FIT.LONGX", "FIT.LONGX", "FIT-phase.png", "FIT.FAZGX"},
      {"a/b/FIT.CMP", "a/b/FIT.CMP", "a/b/FIT-phase.png", "a/b/FIT.FAZ"},
      {"a.b/MY.FIT.CMP", "a.b/MY.FIT.CMP", "a.b/MY.FIT-phase.png", "a.b/MY.FAZ.CMP"},
  };
  for (const NameCase& c : cases) {
    const std::string name = inputName(c.input);
    EXPECT_EQ(name, c.scanOrResult);
    EXPECT_EQ(defaultOutputName(name), c.picture);
    EXPECT_EQ(isScanFile(name), c.summary.empty()) << name;
    if (!c.summary.empty()) {
      EXPECT_EQ(summaryFileName(name), c.summary);
    }
  }
  // lcscan's tables are named up to their first ".".
  EXPECT_EQ(defaultOutputName("d.x/STAR.scan.csv"), "d.x/STAR-scan.png");
  EXPECT_EQ(defaultOutputName("d.x/STAR.scan.csv", false), "d.x/STAR-scan.png");
}

TEST(Formats, ChosenByTheExtension) {
  EXPECT_EQ(formatFromName("a.png"), PictureFormat::Png);
  EXPECT_EQ(formatFromName("a.PNG"), PictureFormat::Png);
  EXPECT_EQ(formatFromName("dir.x/a.svg"), PictureFormat::Svg);
  EXPECT_EQ(formatFromName("a.Pdf"), PictureFormat::Pdf);
  EXPECT_FALSE(formatFromName("a.jpg").has_value());
  EXPECT_FALSE(formatFromName("png").has_value());
  // The devices the formats need are all there (the build installs plplot-driver-cairo).
  for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Svg, PictureFormat::Pdf})
    EXPECT_TRUE(deviceAvailable(deviceName(format))) << deviceName(format);
  EXPECT_FALSE(deviceAvailable("no-such-device"));
}

// Every number of a text periodogram's label line is a round decimal (no more digits than its
// neighbours' spacing needs) centred under the column of its period on a `low`..`high` axis.
void expectRoundLabelsAtTheirColumns(const std::string& line, std::size_t chartStart, double low, double high) {
  int labels = 0;
  for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos;
       at = line.find_first_not_of(' ', line.find(' ', at))) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string number = line.substr(at, end - at);
    ++labels;
    const double value = std::stod(number);
    const std::size_t point = number.find('.');
    EXPECT_TRUE(point == std::string::npos || number.size() - point - 1 <= 2) << number << " is not round";
    const double centre = (static_cast<double>(at) + static_cast<double>(end) - 1) / 2;
    const double column = static_cast<double>(centre) - static_cast<double>(chartStart);
    const double step = (high - low) / 59.0;
    EXPECT_NEAR(low + column * step, value, step) << number;
    if (end >= line.size()) break;
  }
  EXPECT_GE(labels, 3) << line;
}

TEST(TextPeriodogram, SeventyTwoColumnsOfAsciiWithTheMinimumAtTheBottom) {
  std::vector<ScanRecord> records;
  for (int i = 0; i <= 100; ++i) {
    const double period = 4.8 + i * 0.01;
    records.push_back({period, 7.0 + 40.0 * (period - 5.26) * (period - 5.26)});
  }
  for (int order = 2; order <= 6; ++order) records.push_back({5.8, 20.0 - order});
  const Periodogram periodogram = splitRuns(records);
  analysis::FoundMinimum minimum;
  minimum.rank = 1;
  minimum.scanPeriod = 5.26;
  minimum.scanDsp = 7.0;
  const std::vector<analysis::FoundMinimum> minima{minimum};
  const std::string text = textPeriodogram("EROS.SCN", periodogram, minima, 20);

  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "every line ends";
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 1u + 20u + 2u);  // heading, chart rows, axis, period labels
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 72u) << line;
    for (const char c : line) EXPECT_TRUE(c >= 32 && c < 127) << line;
  }
  // The minimum is the lowest chart row, in the column of 5.26 h on a 4.8 .. 5.8 h axis.
  const std::string& bottom = lines[20];
  const std::size_t chartStart = bottom.find('|') + 1;
  const std::size_t mark = bottom.find('1', chartStart);
  ASSERT_NE(mark, std::string::npos) << bottom;
  const double period = 4.8 + (mark - chartStart) / 59.0 * 1.0;
  EXPECT_NEAR(period, 5.26, 1.0 / 59.0);
  // Order stepping at 5.8 h shows as points in the last column; no "*" stands alone there.
  int points = 0;
  for (const std::string& line : lines)
    if (line.size() > chartStart + 59 && line[chartStart + 59] == 'o') ++points;
  EXPECT_GE(points, 3);
  // The period labels are round values, each centred under the column of its period (within
  // half a column and half a label's rounding).
  expectRoundLabelsAtTheirColumns(lines[22], chartStart, 4.8, 5.8);
}

TEST(TextPeriodogram, TheRangeAskedForIsLabelledInRoundValues) {
  // A fine scan from 2 to 5.999999 h drawn with --range 2:6: the axis is 2 to 6 h, labelled
  // 2, 3, 4, 5, 6 (once "5.99999", the scan's last period); the DSP labels are round too.
  std::vector<ScanRecord> records;
  for (int i = 0; i <= 400000; ++i) records.push_back({2.0 + i * 0.00000999999, 8.0 + std::sin(i * 0.001)});
  const Periodogram periodogram = splitRuns(records, 0.0);
  const std::string text = textPeriodogram("T.scan.csv", periodogram, {}, 20, std::pair{2.0, 6.0});
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 23u) << text;
  const std::size_t chartStart = lines[1].find('|') + 1;
  EXPECT_EQ(lines[22].find("5.99999"), std::string::npos) << lines[22];
  std::istringstream labels(lines[22]);
  std::vector<std::string> words{std::istream_iterator<std::string>(labels), std::istream_iterator<std::string>()};
  EXPECT_EQ(words, (std::vector<std::string>{"2", "3", "4", "5", "6"})) << lines[22];
  expectRoundLabelsAtTheirColumns(lines[22], chartStart, 2.0, 6.0);
  // DSP 7 to 9: the labels beside the rows read 7.0, 7.5, ... or 7, 8, 9: at most one decimal.
  int dspLabels = 0;
  for (std::size_t row = 1; row <= 20; ++row) {
    const std::string label = lines[row].substr(0, lines[row].find('|'));
    const std::size_t first = label.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    ++dspLabels;
    const std::string number = label.substr(first, label.find(' ', first) - first);
    const std::size_t point = number.find('.');
    EXPECT_TRUE(point == std::string::npos || number.size() - point - 1 <= 1) << number;
  }
  EXPECT_GE(dspLabels, 2);
}

// A scan file may hold any number its fields can read, exponents included: the chart and its
// period labels stay within the 72 columns (a period of 9.5e100 once ran the label off the line).
TEST(TextPeriodogram, PeriodsTooWideForTheFixedFormStayOnTheLine) {
  for (const double far : {9.5e100, -9.5e100, 1e15}) {
    const std::vector<ScanRecord> records = {{9.5, 7.4}, {9.51, 7.2}, {far, 7.5}};
    const Periodogram periodogram = splitRuns(records);
    const std::string text = textPeriodogram("STAR.SCN", periodogram, {}, 20);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 72u) << text.substr(start, end - start);
    EXPECT_EQ(start, text.size()) << "every line ends";
    char label[32];
    std::snprintf(label, sizeof label, "%.5g", far);
    EXPECT_NE(text.find(label), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace lcfit::lcplot
