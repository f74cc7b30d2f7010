#pragma once
// Period scans of the real photometry in tests/realdata (each file with a note on its source and
// published period): the scan around the published period must find its smallest scatter there,
// and every observation record must have been loaded. Shared by the tests of the shipped files
// and of the files converted from the raw copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_binary.h"
#include "scan_records.h"

namespace lcfit::e2e {

struct RealStar {
  std::string name;
  std::string settings;   // the settings line of the scan
  std::size_t fits;       // fits in the scan
  double publishedHours;  // 0: the note gives no period this data can recover
  double toleranceHours;
  double minimumDspFrom;  // the smallest DSP lies in this range
  double minimumDspTo;
};

// Scan grids and tolerances follow each file's note (tests/realdata/<name>.txt):
// - EROS: one night of ~7 h covers about 1.3 rotations, so the note gives the period only to
//   ~0.1 h (its own scan found 5.26-5.27 h); a 0.01 h grid from 4.8 h, tolerance 0.1 h.
// - CEP0002: seven seasons over 2001-2008 make the minimum ~0.1 h wide (P^2 / baseline); the
//   note's scan found 74.8347 h on a 0.0011 h grid. A 0.003 h grid of 90 fits, tolerance
//   0.005 h (under two grid steps). The one-year aliases lie ~0.6 h away, outside the grid.
// - CEP0227: same baseline; the eclipses pull the fit and the two published values differ by
//   0.001 h; the note's scan found 91.1314 h. A 0.003 h grid, tolerance 0.005 h.
// - RRL21992: nine years of one epoch per night make the minimum ~0.003 h wide and the yearly
//   aliases ~0.026 h away; the note's scan found 15.02111 h on a 0.00004 h grid. A 0.00003 h
//   grid of 110 fits spanning the published period, tolerance 0.0001 h.
// - CERES: the note says the amplitude is a few hundredths of a magnitude under a scatter of
//   0.015-0.03 mag, every session covers less than half a rotation and a scan shows no
//   minimum near 9.07 h: no period check. The note also says the stated uncertainties are too
//   small by a factor of about 4, which the smallest DSP must show.
inline const RealStar kRealStars[] = {
    {"EROS", "4,4.8,0.01,100", 100, 5.270, 0.1, 0.0, 1e9},
    {"CEP0002", "4,74.70,0.003,90", 90, 74.83488, 0.005, 0.0, 1e9},
    {"CEP0227", "4,90.98,0.003,100", 100, 91.12903, 0.005, 0.0, 1e9},
    {"RRL21992", "4,15.0195,0.00003,110", 110, 15.021129, 0.0001, 0.0, 1e9},
    {"CERES", "2,8.5,0.01,110", 110, 0.0, 0.0, 2.5, 6.5},
};

inline void PrintTo(const RealStar& star, std::ostream* out) { *out << star.name; }

inline const RealStar& realStar(const std::string& name) {
  for (const RealStar& star : kRealStars)
    if (star.name == name) return star;
  throw std::invalid_argument("no scan for " + name);
}

// Observation records are those with "V" in column 1 before the first "*" record.
inline int countObservationRecords(const std::string& text) {
  int count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == '*') break;
    if (text[start] == 'V') ++count;
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return count;
}

// Runs the star's scan on `stem`.V in `dir` (a fresh directory holding that file) and checks
// that the file loaded whole and that the smallest DSP lies where the note says.
inline void expectScanFindsPublishedPeriod(const RealStar& star, const std::filesystem::path& dir,
                                           const std::string& stem) {
  const RunResult run = runLcfit(dir, stem + "\n" + star.settings + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stderrText, "");

  // Loaded completely: NTOT on the settings prompt (I4 after "NTOT =") is the number of
  // observation records.
  const int observations = countObservationRecords(readFile(dir / (stem + ".V")));
  char counts[32];
  std::snprintf(counts, sizeof counts, "NTOT =%4d\n", observations);
  EXPECT_NE(run.stdoutText.find(counts), std::string::npos) << counts;
  EXPECT_GT(observations, 200);

  const std::vector<ScanRecord> scan = readScanRecords(dir / (stem + ".SCN"));
  ASSERT_EQ(scan.size(), star.fits);
  ScanRecord best = scan.front();
  for (const ScanRecord& record : scan)
    if (record.dsp < best.dsp) best = record;
  EXPECT_GE(best.dsp, star.minimumDspFrom);
  EXPECT_LE(best.dsp, star.minimumDspTo);
  if (star.publishedHours > 0.0) {
    EXPECT_NEAR(best.period, star.publishedHours, star.toleranceHours)
        << "smallest DSP " << best.dsp;
    // The minimum is a real dip inside the grid, not an end of it.
    EXPECT_LT(best.dsp, scan.front().dsp);
    EXPECT_LT(best.dsp, scan.back().dsp);
  }
}

}  // namespace lcfit::e2e
