// Cutting a scan into runs and points: scan records, their periods rounded to five decimals,
// and the scans of a table.
#include "lcplot/periodogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/case_names.h"

namespace lcfit::lcplot {
namespace {

// Builds `count` evenly spaced records whose DSP rises by 0.1 each. The last period is from +
// (count - 1) * step: linear(5.2, 0.01, 10) ends at 5.29, so a scan from 5.3 with the same step
// carries on without a gap.
std::vector<ScanRecord> linear(double from, double step, int count, double dspAt = 0.0) {
  std::vector<ScanRecord> records;
  for (int i = 0; i < count; ++i) {
    const double period = std::round((from + i * step) * 1e5) / 1e5;  // as the file holds it
    records.push_back({period, 10.0 + dspAt + i * 0.1});
  }
  return records;
}

// Keeps the order and any repeated periods, since the sequence of the records is what splitRuns is
// tested on.
std::vector<ScanRecord> joined(std::initializer_list<std::vector<ScanRecord>> parts) {
  std::vector<ScanRecord> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// `runSizes` lists the records of each run in file order, and `points` counts the records outside
// every run. In each case below the two add up to the number of records.
struct SplitCase {
  std::string name;
  std::vector<ScanRecord> records;
  std::vector<std::size_t> runSizes;
  std::size_t points;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SplitCase; failures then print the name.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitRuns : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRuns, RunsAndPoints) {
  const SplitCase& c = GetParam();
  const Periodogram periodogram = splitRuns(c.records);
  std::vector<std::size_t> sizes;
  for (const lcplot::Run& run : periodogram.runs) sizes.push_back(run.records.size());
  // Comparing the vectors checks the number of runs, their order and their lengths at once.
  EXPECT_EQ(sizes, c.runSizes);
  EXPECT_EQ(periodogram.points.size(), c.points);
}

// Order stepping: fits repeated at one period.
std::vector<ScanRecord> stepping(double period, int count) {
  std::vector<ScanRecord> records;
  // The period is exactly the same in every record; only the DSP falls, by 0.1 a fit.
  for (int i = 0; i < count; ++i) records.push_back({period, 5.0 - i * 0.1});
  return records;
}

// A ratio scan whose increment grows by 1 + 2 d / P after every fit.
std::vector<ScanRecord> ratio(double from, double increment, int count) {
  std::vector<ScanRecord> records;
  // The factor is fixed by the first increment: 3.0 and 0.02 give 1.01333, so the second period is
  // 3.02027. A negative increment gives a factor below 1, and the steps shrink on the way down.
  const double r = 1 + 2 * increment / from;
  double period = from;
  for (int i = 0; i < count; ++i) {
    // Only the stored period is rounded; the running one keeps its full precision, so rounding
    // errors do not add up.
    records.push_back({std::round(period * 1e5) / 1e5, 3.0});
    increment *= r;
    period += increment;
  }
  return records;
}

// The step decides where a run ends. In the finer step case 5.30 is still one coarse step after
// 5.29 and joins the first run, which leaves 11 and 9 records. Fits repeated at one period become
// points, even at 5.29, where the scan before them ended: its run stays at 10 and all three
// repeats are points.
INSTANTIATE_TEST_SUITE_P(
    Scans, SplitRuns,
    ::testing::Values(
        SplitCase{"one linear scan", linear(5.2, 0.01, 10), {10}, 0},
        SplitCase{"second scan starts lower",
                  joined({linear(5.2, 0.01, 10), linear(5.0, 0.01, 10)}),
                  {10, 10},
                  0},
        SplitCase{
            "scan_turns_back", joined({linear(5.2, 0.01, 10), linear(5.5, -0.01, 6)}), {10, 6}, 0},
        SplitCase{"continued scan is one run",
                  joined({linear(5.2, 0.01, 10), linear(5.3, 0.01, 10)}),
                  {20},
                  0},
        SplitCase{"finer step starts a run",
                  joined({linear(5.2, 0.01, 10), linear(5.3, 0.001, 10)}),
                  {11, 9},
                  0},
        SplitCase{"ratio scan is one run", ratio(3.0, 0.02, 40), {40}, 0},
        SplitCase{"ratio scan downwards", ratio(8.0, -0.05, 20), {20}, 0},
        SplitCase{"order stepping after a scan",
                  joined({linear(5.2, 0.01, 10), stepping(5.27, 5), linear(5.0, 0.01, 4)}),
                  {10, 4},
                  5},
        SplitCase{"order stepping at the last period",
                  joined({linear(5.2, 0.01, 10), stepping(5.29, 3)}),
                  {10},
                  3},
        SplitCase{"stepping then scan elsewhere",
                  joined({stepping(6.0, 3), linear(5.0, 0.01, 5)}),
                  {5},
                  3}),
    ::lcfit::testing::CaseName());

// A scan with a step finer than the five decimals of the scan file: the periods repeat.
std::vector<ScanRecord> rounded(double from, double step, int count) {
  // With a step of 1e-6 about ten neighbours share a period: from 5.2, records 0 to 4 hold 5.20000
  // and records 6 to 14 hold 5.20001. Their DSP differs by at most 0.00001 from one to the next,
  // against 0.1 in stepping().
  std::vector<ScanRecord> records;
  for (int i = 0; i < count; ++i)
    records.push_back({std::round((from + i * step) * 1e5) / 1e5, 7.0 + 1e-3 * std::sin(i * 0.01)});
  return records;
}

// Here equal periods come from rounding and must stay in their run, while the four equal ones at
// 6.0 still become points. In the last case the fine scan starts at 5.25, below the coarse scan's
// end at 5.29, and so forms a second run.
INSTANTIATE_TEST_SUITE_P(
    RepeatedByRounding, SplitRuns,
    ::testing::Values(
        SplitCase{"step of a millionth of an hour", rounded(5.2, 1e-6, 500), {500}, 0},
        SplitCase{"step of four millionths, downwards", rounded(5.3, -4e-6, 300), {300}, 0},
        SplitCase{"ratio scan growing from a millionth", ratio(1.0, 1e-6, 4000), {4000}, 0},
        SplitCase{"fine scan then order stepping elsewhere",
                  joined({rounded(5.2, 2e-6, 100), stepping(6.0, 4)}),
                  {100},
                  4},
        SplitCase{"fine scan after a coarse one",
                  joined({linear(4.8, 0.01, 50), rounded(5.25, 2e-6, 100)}),
                  {50, 100},
                  0}),
    ::lcfit::testing::CaseName());

TEST(ScanTable, EachOrderItsOwnRunWithoutTheTrialsThatHadNoFit) {
  std::vector<TableScan> scans(2);
  scans[0].order = 4;
  scans[1].order = 6;
  for (int i = 0; i < 10; ++i) {
    // NaN marks a trial without a fit; the order 4 scan has one at 2.3 h, the order 6 scan has
    // none.
    scans[0].records.push_back({2.0 + i * 0.1, i == 3 ? std::nan("") : 5.0 + i});
    scans[1].records.push_back({2.0 + i * 0.1, 4.0 + i});
  }
  const Periodogram periodogram = fromTable(scans);
  // An assertion that ends the test, because the lines below index both runs.
  ASSERT_EQ(periodogram.runs.size(), 2u);
  EXPECT_EQ(periodogram.runs[0].order, 4);
  EXPECT_EQ(periodogram.runs[0].records.size(), 9u);
  EXPECT_EQ(periodogram.runs[1].order, 6);
  EXPECT_EQ(periodogram.runs[1].records.size(), 10u);
  EXPECT_TRUE(periodogram.points.empty());

  // A range keeps the runs' records inside it, a run cut to one record becomes a point.
  const Periodogram part = within(periodogram, 2.25, 2.55);
  // The limits lie midway between trial periods, so rounding in 2.0 + i * 0.1 cannot move a record
  // across them. Inside are 2.3, 2.4 and 2.5.
  ASSERT_EQ(part.runs.size(), 2u);
  EXPECT_EQ(part.runs[0].records.size(), 2u);  // 2.3 had no fit
  EXPECT_EQ(part.runs[1].records.size(), 3u);
  // Only 2.3 is left: nothing of order 4, and one record of order 6 with DSP 4.0 + 3 = 7.0.
  const Periodogram one = within(periodogram, 2.25, 2.35);
  EXPECT_TRUE(one.runs.empty());
  ASSERT_EQ(one.points.size(), 1u);  // order 6 at 2.3 h
  EXPECT_EQ(one.points[0].dsp, 7.0);
}

}  // namespace
}  // namespace lcfit::lcplot
