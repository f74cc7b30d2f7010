// The pieces of the periodogram picture that decide what a reader sees: tick labels that tell
// every tick apart, lines of any length drawn with every dip kept, labels that never overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lcplot/axis_ticks.h"
#include "analysis/decimate.h"
#include "lcplot/label_layout.h"

namespace lcfit::lcplot {
namespace {

void expectDistinctInside(const std::vector<Tick>& ticks, double low, double high) {
  ASSERT_GE(ticks.size(), 2u) << low << ":" << high;
  std::set<std::string> labels;
  for (const Tick& tick : ticks) {
    EXPECT_TRUE(labels.insert(tick.label).second) << tick.label << " twice on " << low << ":" << high;
    EXPECT_GE(tick.value, low - 1e-9 * std::abs(low));
    EXPECT_LE(tick.value, high + 1e-9 * std::abs(high));
    // The label reads back as the tick's value to the label's own precision.
    const std::size_t point = tick.label.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(tick.label.size() - point - 1);
    EXPECT_NEAR(std::stod(tick.label), tick.value, 0.5 * std::pow(10.0, -decimals) + 1e-12) << tick.label;
  }
}

TEST(AxisTicks, EveryLabelDifferentOnWideAndFineRanges) {
  const double ranges[][2] = {{0, 300},         {2.58, 2.5812},      {5.2575, 5.2590},  {91.12902, 91.12905},
                              {299.9, 300.0},   {1e-3, 2e-3},        {0.1, 0.100001},   {15.0211, 15.02111},
                              {7.15331, 7.1534}, {1000.0, 1000.00002}};
  for (const auto& range : ranges) {
    for (const int target : {2, 5, 8}) expectDistinctInside(linearTicks(range[0], range[1], target), range[0], range[1]);
  }
  // Rounded to the step alone, the labels of 2.58 .. 2.5812 would repeat.
  const std::vector<std::string> labels = distinctLabels({2.5801, 2.5802, 2.5803}, 3);
  EXPECT_EQ(labels, (std::vector<std::string>{"2.5801", "2.5802", "2.5803"}));
}

TEST(AxisTicks, LogarithmicAxes) {
  const std::vector<Tick> wide = logTicks(1.0, 300.0, 8);
  std::vector<std::string> labels;
  for (const Tick& tick : wide) labels.push_back(tick.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "5", "10", "20", "50", "100", "200"}));
  const std::vector<Tick> frequency = logTicks(0.08, 24.0, 8);
  EXPECT_EQ(frequency.front().label, "0.1");
  // Within one decade with fewer than three round values: linear ticks, still distinct.
  expectDistinctInside(logTicks(5.2, 5.3, 6), 5.2, 5.3);
}

TEST(Decimate, EveryDipAndPeakKeptWithAFewPointsPerColumn) {
  // A million points of noise with one narrow dip and one narrow peak, a column 500 points wide.
  const std::size_t n = 1'000'000;
  std::vector<double> x(n), y(n);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(10.0, 11.0);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = 1.0 + 299.0 * static_cast<double>(i) / (n - 1);
    y[i] = noise(random);
  }
  y[123457] = 2.0;
  y[876543] = 30.0;
  const analysis::LinePoints line = analysis::decimateLine(x, y, 1.0, 300.0, 2000);
  EXPECT_LE(line.x.size(), 4u * 2000u);
  EXPECT_EQ(*std::min_element(line.y.begin(), line.y.end()), 2.0);
  EXPECT_EQ(*std::max_element(line.y.begin(), line.y.end()), 30.0);
  EXPECT_EQ(line.x.front(), x.front());
  EXPECT_EQ(line.x.back(), x.back());
  EXPECT_TRUE(std::is_sorted(line.x.begin(), line.x.end())) << "the points stay in the line's order";
  // No dip or peak lost anywhere: within one column's width of every point a drawn point lies
  // at least as low, and one at least as high.
  const double column = 299.0 / 2000;
  std::size_t from = 0;
  for (std::size_t i = 0; i < n; i += 97) {
    while (line.x[from] < x[i] - column) ++from;
    double lowest = INFINITY, highest = -INFINITY;
    for (std::size_t k = from; k < line.x.size() && line.x[k] <= x[i] + column; ++k) {
      lowest = std::min(lowest, line.y[k]);
      highest = std::max(highest, line.y[k]);
    }
    ASSERT_LE(lowest, y[i]) << i;
    ASSERT_GE(highest, y[i]) << i;
  }
}

TEST(LabelLayout, CrowdedLabelsNeverOverlapEachOtherTheMarksOrTheFrame) {
  const Box frame{0, 150, 0, 100};
  std::vector<LabelRequest> labels;
  std::vector<Box> marks;
  // Ten minima within a few millimetres of each other, and one near each edge.
  for (int i = 0; i < 10; ++i) labels.push_back({60.0 + i * 1.5, 20.0 + (i % 3), 30.0, 4.0, 3.0, true});
  labels.push_back({1.0, 2.0, 30.0, 4.0, 3.0, true});
  labels.push_back({149.0, 99.0, 30.0, 4.0, 3.0, true});
  for (const LabelRequest& label : labels) marks.push_back({label.x - 2, label.x + 2, label.y - 2, label.y + 2});
  const auto placed = placeLabels(labels, frame, marks);
  ASSERT_EQ(placed.size(), labels.size());
  std::vector<Box> boxes;
  for (const auto& label : placed) {
    if (!label) continue;
    EXPECT_TRUE(label->box.inside(frame));
    for (const Box& mark : marks) EXPECT_FALSE(label->box.overlaps(mark));
    for (const Box& other : boxes) EXPECT_FALSE(label->box.overlaps(other));
    boxes.push_back(label->box);
  }
  EXPECT_TRUE(placed[0].has_value() && !placed[0]->shortForm) << "the best minimum keeps its full label";
  EXPECT_GE(boxes.size(), 8u);
}

TEST(LabelLayout, ALabelWiderThanTheFrameGetsItsShortFormOrNoPlace) {
  const Box frame{0, 40, 0, 100};
  const std::vector<LabelRequest> labels{{20.0, 50.0, 45.0, 4.0, 3.0, true}, {20.0, 80.0, 45.0, 4.0, 0.0, true}};
  const auto placed = placeLabels(labels, frame, {});
  ASSERT_EQ(placed.size(), 2u);
  ASSERT_TRUE(placed[0].has_value());
  EXPECT_TRUE(placed[0]->shortForm);
  EXPECT_TRUE(placed[0]->box.inside(frame));
  EXPECT_FALSE(placed[1].has_value());
}

TEST(LabelLayout, LabelsKeepClearOfTheCurvesWhereThereIsRoomAndAreNeverLostForThem) {
  const Box frame{0, 150, 0, 100};
  const LabelRequest label{75.0, 50.0, 30.0, 4.0, 3.0, true};
  const std::vector<Box> mark{{73.0, 77.0, 50.0, 54.0}};
  // A spike through the place under the mark: the label moves beside it.
  const std::vector<Box> spike{{74.5, 75.5, 10.0, 50.0}};
  const auto moved = placeLabels(std::span(&label, 1), frame, mark, spike);
  ASSERT_TRUE(moved[0].has_value());
  EXPECT_FALSE(moved[0]->shortForm);
  EXPECT_FALSE(moved[0]->box.overlaps(spike[0]));
  EXPECT_FALSE(moved[0]->box.overlaps(mark[0]));
  EXPECT_TRUE(moved[0]->box.inside(frame));
  // Curves over the whole frame: the label still goes where it would have gone without them,
  // in full, and keeps off the mark.
  const std::vector<Box> everywhere{{0.0, 150.0, 0.0, 100.0}};
  const auto over = placeLabels(std::span(&label, 1), frame, mark, everywhere);
  const auto without = placeLabels(std::span(&label, 1), frame, mark);
  ASSERT_TRUE(over[0].has_value() && without[0].has_value());
  EXPECT_FALSE(over[0]->shortForm);
  EXPECT_EQ(over[0]->box.left, without[0]->box.left);
  EXPECT_EQ(over[0]->box.top, without[0]->box.top);
  EXPECT_FALSE(over[0]->box.overlaps(mark[0]));
}

TEST(LabelLayout, ALabelAskedToStayClearOfTheCurvesIsNeverPutOverThem) {
  // An alias name at the top of the frame: with room above the curves it goes there; with the
  // curves up to the top it gets no place at all (the legend names it instead).
  const Box frame{0, 150, 0, 100};
  LabelRequest label{75.0, 100.0, 30.0, 4.0, 0.0, true};
  label.clearOfCurves = true;
  const std::vector<Box> low{{0.0, 150.0, 0.0, 80.0}};
  const auto above = placeLabels(std::span(&label, 1), frame, {}, low);
  ASSERT_TRUE(above[0].has_value());
  EXPECT_FALSE(above[0]->box.overlaps(low[0]));
  const std::vector<Box> everywhere{{0.0, 150.0, 0.0, 100.0}};
  EXPECT_FALSE(placeLabels(std::span(&label, 1), frame, {}, everywhere)[0].has_value());
  label.clearOfCurves = false;
  EXPECT_TRUE(placeLabels(std::span(&label, 1), frame, {}, everywhere)[0].has_value());
}

}  // namespace
}  // namespace lcfit::lcplot
