// A scan table drawn by lcplot gives the minima of its own scan: rows in any order are the same
// scan (a table sorted by DSP in a spreadsheet, or shuffled), and the minima are refined with the
// observations, order and zero points the table records (lcscan's comment line), never with
// whatever STAR.V lies beside it; without a record they are refined only with the observations
// named on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lcplot_runner.h"

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::splitLines;
using lcfit::e2e::TempDir;
using lcfit::e2e::writeFile;

const fs::path kRealData = LCFIT_REALDATA_DIR;
constexpr const char* kTableHeading =
    " rank    period (h)     sigma (h)         DSP          PE  relation  settings line";
constexpr const char* kHeader = "period_h,frequency_per_day,dsp,pe,status,exact";

// The minima table of a console: its heading and the rows under it.
std::vector<std::string> minimaTable(const std::string& console) {
  std::vector<std::string> table;
  for (const std::string& line : splitLines(console)) {
    if (line == kTableHeading || (!table.empty() && line.size() > 5 && line[4] != ' ' && line[5] == ' '))
      table.push_back(line);
    else if (!table.empty())
      break;
  }
  return table;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The table's comment lines, its header and its rows.
struct Table {
  std::vector<std::string> comments;
  std::vector<std::string> rows;
};
Table readTable(const fs::path& file) {
  Table table;
  bool header = false;
  for (const std::string& line : splitLines(readFile(file))) {
    if (!header && line.rfind('#', 0) == 0) {
      table.comments.push_back(line);
    } else if (!header) {
      EXPECT_EQ(line, kHeader);
      header = true;
    } else {
      table.rows.push_back(line);
    }
  }
  return table;
}

double dspOf(const std::string& row) {
  const std::size_t b = row.find(',', row.find(',') + 1);
  return std::stod(row.substr(b + 1));
}

// Eros (5.258 h) scanned by lcscan from 2 to 20 h; its console's minima table is the answer.
struct Scanned {
  TempDir dir;
  std::vector<std::string> minima;
};
void scanEros(Scanned& scanned, const std::string& input, std::vector<std::string> options) {
  fs::copy_file(kRealData / input, scanned.dir.path() / input);
  std::vector<std::string> arguments{input, "--periods", "2:20", "--no-compare", "--minima", "4"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const RunResult scan = runLcscan(scanned.dir.path(), arguments);
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  scanned.minima = minimaTable(scan.stdoutText);
  ASSERT_EQ(scanned.minima.size(), 5u) << scan.stdoutText;
}

TEST(TableRows, InAnyOrderGiveTheMinimaOfTheScan) {
  Scanned scanned;
  ASSERT_NO_FATAL_FAILURE(scanEros(scanned, "EROS.V", {}));
  const fs::path& dir = scanned.dir.path();
  const Table table = readTable(dir / "EROS.scan.csv");
  ASSERT_GT(table.rows.size(), 100u);

  std::vector<std::string> byDsp = table.rows, shuffled = table.rows, reversed = table.rows;
  std::stable_sort(byDsp.begin(), byDsp.end(),
                   [](const std::string& a, const std::string& b) { return dspOf(a) < dspOf(b); });
  // A fixed permutation: every 7th row, then the rest from the next start (7 and the count are
  // coprime here, or the rows repeat).
  shuffled.clear();
  for (std::size_t start = 0; start < 7; ++start)
    for (std::size_t i = start; i < table.rows.size(); i += 7) shuffled.push_back(table.rows[i]);
  ASSERT_EQ(shuffled.size(), table.rows.size());
  std::reverse(reversed.begin(), reversed.end());

  for (const auto& [name, rows] : {std::pair{"dsp", byDsp}, std::pair{"shuffled", shuffled},
                                   std::pair{"reversed", reversed}}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(name) + ".scan.csv";
    writeFile(dir / file, joined(table.comments) + kHeader + "\n" + joined(rows));
    const RunResult plot = runLcplot(dir, {file, "--minima", "4", "-o", std::string(name) + ".svg"});
    ASSERT_EQ(plot.status, 0) << plot.stderrText;
    EXPECT_EQ(minimaTable(plot.stdoutText), scanned.minima) << plot.stdoutText;
  }

  // One trial period twice has no one DSP: refused, naming both rows (records 3 and 5 of the
  // file: the comment line and the header come first).
  std::vector<std::string> twice = table.rows;
  twice.insert(twice.begin() + 2, table.rows[0]);
  writeFile(dir / "twice.scan.csv", joined(table.comments) + kHeader + "\n" + joined(twice));
  const RunResult refused = runLcplot(dir, {"twice.scan.csv", "-o", "twice.svg"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.stderrText,
            "lcplot: twice.scan.csv: record 5: the trial period of record 3 again: a scan holds each trial "
            "period once\n");
  EXPECT_FALSE(fs::exists(dir / "twice.svg"));
}

// The record of a table less its adopted period ("adopted-h=P adopted-order=K "), which the
// tests of the adopted period check.
std::string withoutAdopted(std::string record) {
  const std::size_t at = record.find(" adopted-h=");
  if (at == std::string::npos) return record;
  const std::size_t order = record.find(" adopted-order=", at);
  const std::size_t end = order == std::string::npos ? std::string::npos : record.find(' ', order + 1);
  return record.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(TableRecord, TheMinimaAreRefinedWithTheTablesObservationsOrderAndZeroPoints) {
  // The observer's file of Eros (9 light curves) scanned at order 3; EROS.V beside it holds the
  // same night in 2 light curves, and other minima.
  Scanned scanned;
  ASSERT_NO_FATAL_FAILURE(scanEros(scanned, "EROS.raw.txt", {"--order", "3"}));
  const fs::path& dir = scanned.dir.path();
  fs::copy_file(kRealData / "EROS.V", dir / "EROS.V");
  const Table table = readTable(dir / "EROS.scan.csv");
  ASSERT_EQ(table.comments.size(), 1u);
  ASSERT_EQ(withoutAdopted(table.comments[0]), "# lcscan order=3 zero-points=curves night-gap-h=8 input=EROS.raw.txt");

  const RunResult plot = runLcplot(dir, {"EROS.scan.csv", "--minima", "4", "-o", "p.svg"});
  ASSERT_EQ(plot.status, 0) << plot.stderrText;
  EXPECT_EQ(minimaTable(plot.stdoutText), scanned.minima) << plot.stdoutText;
  EXPECT_NE(plot.stdoutText.find("Deepest minima of EROS.scan.csv at order 3, best first,\n"
                                 "refined by fits to EROS.raw.txt: 215 observations, 9 zero points (curves),\n"
                                 "200 degrees of freedom.\n"),
            std::string::npos)
      << plot.stdoutText;
  bool legend = false;
  for (const SvgText& text : svgTexts(readFile(dir / "p.svg"))) legend = legend || text.text.rfind("order 3: 2-", 0) == 0;
  EXPECT_TRUE(legend) << "the curve named by the table's order";

  // The table moved into a folder of its own with its observations: the record names them from
  // the table's folder.
  fs::create_directory(dir / "moved");
  fs::copy_file(dir / "EROS.scan.csv", dir / "moved" / "EROS.scan.csv");
  fs::copy_file(dir / "EROS.raw.txt", dir / "moved" / "EROS.raw.txt");
  const RunResult moved = runLcplot(dir, {"moved/EROS.scan.csv", "--minima", "4", "-o", "m.svg"});
  ASSERT_EQ(moved.status, 0) << moved.stderrText;
  EXPECT_EQ(minimaTable(moved.stdoutText), scanned.minima) << moved.stdoutText;
  EXPECT_NE(moved.stdoutText.find("refined by fits to moved/EROS.raw.txt: "), std::string::npos) << moved.stdoutText;

  // Another order than the table's would refine fits that are not the scan's: refused.
  const RunResult order4 = runLcplot(dir, {"EROS.scan.csv", "--order", "4", "-o", "o.svg"});
  EXPECT_EQ(order4.status, 2);
  EXPECT_EQ(order4.stderrText,
            "lcplot: --order 4: EROS.scan.csv holds a scan at order 3, whose minima are those of its own fits "
            "(lcplot --help shows the options)\n");
  EXPECT_FALSE(fs::exists(dir / "o.svg"));

  // The recorded observations gone: the scan's own points, the file tried named.
  fs::remove(dir / "moved" / "EROS.raw.txt");
  const RunResult gone = runLcplot(dir, {"moved/EROS.scan.csv", "-o", "g.svg"});
  ASSERT_EQ(gone.status, 0) << gone.stderrText;
  EXPECT_EQ(splitLines(gone.stdoutText)[0],
            "note: cannot open moved/EROS.raw.txt: No such file or directory; the table has no 1-sigma column");
  EXPECT_NE(gone.stdoutText.find("from the scan's own points: no fit, no uncertainty, no PE and no relations;\n"
                                "moved/EROS.raw.txt cannot be read.\n"),
            std::string::npos)
      << gone.stdoutText;
  EXPECT_EQ(gone.stdoutText.find("refined by fits"), std::string::npos);
}

TEST(TableRecord, AnObserversFileIsReadAsLcscanReadIt) {
  // A CSV of five bands with bad rows: lcscan read it with --band and --skip-bad, and so must the
  // refinement (without them the file does not read, or reads as one light curve).
  TempDir dir;
  fs::copy_file(kRealData / "RRL21992.raw.csv", dir.path() / "RRL21992.raw.csv");
  const RunResult scan = runLcscan(dir.path(), {"RRL21992.raw.csv", "--periods", "14:16", "--no-compare", "--minima",
                                                "3", "--band", "band=u,g,r,i,z", "--skip-bad"});
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  const std::vector<std::string> expected = minimaTable(scan.stdoutText);
  ASSERT_EQ(expected.size(), 4u) << scan.stdoutText;
  const RunResult plot = runLcplot(dir.path(), {"RRL21992.scan.csv", "--minima", "3", "-o", "p.svg"});
  ASSERT_EQ(plot.status, 0) << plot.stderrText;
  EXPECT_EQ(minimaTable(plot.stdoutText), expected) << plot.stdoutText;
  EXPECT_NE(plot.stdoutText.find("refined by fits to RRL21992.raw.csv: "), std::string::npos) << plot.stdoutText;
}

TEST(TableRecord, ATableWithoutOneIsRefinedOnlyWithTheObservationsNamed) {
  // A table of an earlier lcscan: no record. EROS.V beside it is not its data.
  Scanned scanned;
  ASSERT_NO_FATAL_FAILURE(scanEros(scanned, "EROS.raw.txt", {"--order", "3"}));
  const fs::path& dir = scanned.dir.path();
  fs::copy_file(kRealData / "EROS.V", dir / "EROS.V");
  const Table table = readTable(dir / "EROS.scan.csv");
  writeFile(dir / "EROS.scan.csv", std::string(kHeader) + "\n" + joined(table.rows));

  const RunResult bare = runLcplot(dir, {"EROS.scan.csv", "--minima", "4", "-o", "p.svg"});
  ASSERT_EQ(bare.status, 0) << bare.stderrText;
  EXPECT_EQ(bare.stdoutText.find("EROS.V"), std::string::npos) << bare.stdoutText;
  EXPECT_EQ(bare.stdoutText.find("refined by fits"), std::string::npos) << bare.stdoutText;
  EXPECT_EQ(splitLines(bare.stdoutText)[0],
            "note: EROS.scan.csv does not record the order of its scan: order 4 is taken (--order K for another)");
  EXPECT_NE(bare.stdoutText.find("from the scan's own points: no fit, no uncertainty, no PE and no relations;\n"
                                 "EROS.scan.csv records no observations (a table of an earlier lcscan): "
                                 "--observations FILE gives them.\n"),
            std::string::npos)
      << bare.stdoutText;
  // Its periods are the scan's own dips: the same periods as lcscan's scan column would give,
  // with no uncertainty.
  const std::vector<std::string> rows = minimaTable(bare.stdoutText);
  ASSERT_EQ(rows.size(), 5u) << bare.stdoutText;
  EXPECT_EQ(rows[1].substr(19, 14), std::string(14, ' ')) << rows[1];

  // Named on the command line, observations and order give lcscan's refined table again.
  const RunResult named =
      runLcplot(dir, {"EROS.scan.csv", "--observations", "EROS.raw.txt", "--order", "3", "--minima", "4", "-o", "n.svg"});
  ASSERT_EQ(named.status, 0) << named.stderrText;
  EXPECT_EQ(minimaTable(named.stdoutText), scanned.minima) << named.stdoutText;
  EXPECT_EQ(named.stdoutText.find("note:"), std::string::npos) << named.stdoutText;
}

TEST(TableRecord, AMalformedRecordIsRefusedNamingItsLine) {
  TempDir dir;
  const std::string rows = "4,6,7.5,0.002,fitted,1\n5,4.8,7.1,0.002,fitted,1\n6,4,7.6,0.002,fitted,1\n";
  for (const auto& [record, problem] :
       {std::pair<std::string, std::string>{"# lcscan order=three input=E.V", "the order is not a whole number above 0: \"three\""},
        {"# lcscan zero-points=sites", "zero points \"sites\" (one, curves or nights)"},
        {"# lcscan order", "\"order\" is not KEY=VALUE"}}) {
    writeFile(dir.path() / "T.scan.csv", "# a note of the user's\n" + record + "\n" + kHeader + "\n" + rows);
    const RunResult plot = runLcplot(dir.path(), {"T.scan.csv", "-o", "t.svg"});
    EXPECT_EQ(plot.status, 1) << record;
    EXPECT_EQ(plot.stderrText, "lcplot: T.scan.csv: record 2: lcscan's record of the scan: " + problem + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "t.svg"));
  }
}

}  // namespace
}  // namespace lcfit::lcplot::e2e
