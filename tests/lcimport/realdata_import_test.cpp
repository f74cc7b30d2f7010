// The raw copies of the real photometry, converted with the options their notes imply, must
// give the observations of the shipped observation files (time, magnitude and uncertainty of
// every record as their fields hold them, and the same grouping into light curves), and a
// period scan of each converted file must find the published period.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lcimport/run_import.h"
#include "realdata_scans.h"
#include "run_binary.h"
#include "tests/case_names.h"

namespace lcfit::import {
namespace {

namespace fs = std::filesystem;
using e2e::readFile;
using e2e::TempDir;

const fs::path kRealData = LCFIT_REALDATA_DIR;

// A field's value in units of its last decimal, read independently of the program's own
// conversion: blanks before the number, an optional sign, digits with the point.
long long fieldUnits(const std::string& field, int decimals) {
  std::size_t at = field.find_first_not_of(' ');
  if (at == std::string::npos) throw std::invalid_argument("blank field");
  const bool negative = field[at] == '-';
  if (field[at] == '-' || field[at] == '+') ++at;
  long long units = 0;
  int fraction = -1;
  for (; at < field.size(); ++at) {
    if (field[at] == '.' && fraction < 0) {
      fraction = 0;
      continue;
    }
    if (field[at] < '0' || field[at] > '9') throw std::invalid_argument("field '" + field + "'");
    units = units * 10 + (field[at] - '0');
    if (fraction >= 0) ++fraction;
  }
  for (int k = fraction < 0 ? 0 : fraction; k < decimals; ++k) units *= 10;
  if (fraction > decimals) throw std::invalid_argument("too many decimals in '" + field + "'");
  return negative ? -units : units;
}

struct Record {
  long long time, magnitude, uncertainty;  // units of 1e-5 days, 1e-3 mag, 1e-3 mag
  bool operator==(const Record&) const = default;
};

// The light curves of an observation file as lcfit groups them: a header ends the current one,
// the next observation opens a new one; "X" records are passed over, "*" ends the data.
std::vector<std::vector<Record>> lightCurvesOf(const std::string& text) {
  std::vector<std::vector<Record>> curves;
  bool started = false;
  for (std::string line : e2e::splitLines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(80, ' ');
    if (line[0] == '*') break;
    if (line[0] == 'X') continue;
    if (line[0] != 'V') {
      started = false;
      continue;
    }
    if (!started) curves.emplace_back();
    started = true;
    curves.back().push_back(
        {fieldUnits(line.substr(10, 11), 5), fieldUnits(line.substr(28, 6), 3), fieldUnits(line.substr(34, 5), 3)});
  }
  return curves;
}

struct Conversion {
  std::string name;               // tests/realdata/<name>.V and the scan of realdata_scans.h
  std::string raw;                // the raw copy
  std::vector<std::string> options;
  std::vector<long long> magnitudeShift;  // per light curve, units of 1e-3 mag, that the .V adds
  std::string summaryHolds;       // a line of the summary that the note implies
};

// The options each note implies:
// - EROS: blocks grouped by site (MPCCODE), V38 then T03; full JD reduced by 2,400,000.
// - CEP0002, CEP0227: HJD - 2450000, so 50000 days added; seasons split at gaps over 60 days.
// - RRL21992: one light curve per band in the order u, g, r, i, z; the four rows flagged as
//   missing (uncertainty 99.999, magnitude about 100) skipped.
// - CERES: blocks 1, 3 and 4; the note adds 10.000 mag to block 4 (instrumental magnitudes,
//   -1.565 .. -1.497), which fit the field as they are and are written unchanged here, so the
//   comparison takes the note's shift into account.
const Conversion kConversions[] = {
    {"EROS", "EROS.raw.txt", {"--group-by", "MPCCODE", "--title", "433 Eros"}, {},
     "2 light curves, 215 observations; title '433 Eros'"},
    {"CEP0002", "CEP0002.raw.dat", {"--time-offset", "50000", "--night-gap", "1440"}, {},
     "7 light curves, 366 observations; title 'CEP0002'"},
    {"CEP0227", "CEP0227.raw.dat", {"--time-offset", "50000", "--night-gap", "1440", "--title", "CEP-0227"}, {},
     "7 light curves, 367 observations; title 'CEP-0227'"},
    {"RRL21992", "RRL21992.raw.csv", {"--band", "band=u,g,r,i,z", "--skip-bad"}, {},
     "skipped 4 lines:\n"
     "  line 217: column 3 (magerr): uncertainty 99.999 does not fit the uncertainty field (-0.999 to 9.999)\n"
     "  line 219: column 3 (magerr): uncertainty 99.999 does not fit the uncertainty field (-0.999 to 9.999)\n"
     "  line 270: column 2 (mag): magnitude 100.0 does not fit the magnitude field (-9.999 to 99.999)\n"
     "  line 337: column 2 (mag): magnitude 100.004 does not fit the magnitude field (-9.999 to 99.999)\n"},
    {"CERES", "CERES.raw.txt", {"--blocks", "1,3,4", "--title", "1 Ceres"}, {0, 0, 10000},
     "3 light curves, 969 observations; title '1 Ceres'"},
};

void PrintTo(const Conversion& conversion, std::ostream* out) { *out << conversion.name; }

struct Converted {
  int status = -1;
  std::string out, err;
};

Converted convert(const fs::path& dir, const std::string& raw, const std::vector<std::string>& options,
                  const std::string& output) {
  fs::copy_file(kRealData / raw, dir / raw);
  std::vector<std::string> arguments = {(dir / raw).string(), "-o", (dir / output).string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::ostringstream out, err;
  Converted result;
  result.status = runImport(arguments, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

class RawConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(RawConversion, GivesTheShippedObservationsAndThePublishedPeriod) {
  const Conversion& conversion = GetParam();
  TempDir dir;
  const std::string stem = conversion.name;
  const Converted run = convert(dir.path(), conversion.raw, conversion.options, stem + ".V");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find(conversion.summaryHolds), std::string::npos) << run.out;

  const std::string written = readFile(dir.path() / (stem + ".V"));
  const auto converted = lightCurvesOf(written);
  auto shipped = lightCurvesOf(readFile(kRealData / (stem + ".V")));
  for (std::size_t k = 0; k < conversion.magnitudeShift.size() && k < shipped.size(); ++k) {
    for (Record& record : shipped[k]) record.magnitude -= conversion.magnitudeShift[k];
  }
  ASSERT_EQ(converted.size(), shipped.size());
  for (std::size_t k = 0; k < shipped.size(); ++k) {
    ASSERT_EQ(converted[k].size(), shipped[k].size()) << "light curve " << k + 1;
    for (std::size_t i = 0; i < shipped[k].size(); ++i) {
      EXPECT_EQ(converted[k][i], shipped[k][i]) << "light curve " << k + 1 << ", observation " << i + 1;
    }
  }

  // Only the lcfit binary's own reading tells that the file is what it loads.
  expectScanFindsPublishedPeriod(e2e::realStar(conversion.name), dir.path(), stem);
}

INSTANTIATE_TEST_SUITE_P(Stars, RawConversion, ::testing::ValuesIn(kConversions),
                         ::lcfit::testing::CaseName());

// All five Ceres sessions (1210 observations, block 5 in another filter) convert and load.
TEST(RawConversion, EveryCeresBlockConvertsAndLoads) {
  TempDir dir;
  const Converted run = convert(dir.path(), "CERES.raw.txt", {}, "CERES.V");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("5 light curves, 1210 observations; title 'Ceres'"), std::string::npos) << run.out;
  const auto curves = lightCurvesOf(readFile(dir.path() / "CERES.V"));
  ASSERT_EQ(curves.size(), 5u);
  const std::size_t expected[] = {300, 147, 204, 465, 94};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(curves[k].size(), expected[k]) << k + 1;

  const e2e::RunResult loaded = e2e::runLcfit(dir.path(), "CERES\n");
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.stderrText, "");
  EXPECT_NE(loaded.stdoutText.find("NLC =  5   NTOT =1210\n"), std::string::npos);
}

}  // namespace
}  // namespace lcfit::import
