// The result and summary files read back with the shared layouts, block by block in the order
// that output/output_layouts.h describes: what a reader of the files (the plotter) relies on.

#include "output/output_layouts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/output_pass.h"
#include "output_test_support.h"
#include "records/layout.h"
#include "tests/records/record_test_support.h"

namespace lcfit {
namespace {

using Lines = std::vector<std::string>;

// Reads the lines of one block with its layout; the source counts what the layout consumed.
ReadOutcome readBlock(const Lines& block, std::string_view layout, std::span<const Target> targets,
                      std::size_t& consumed) {
  testing::LinesSource source(block);
  const ReadOutcome outcome = readRecords(source, parseLayout(layout), targets);
  // Set whatever the outcome, so a caller can compare it with the block size and notice a layout
  // that reads fewer lines than the block holds.
  consumed = source.taken();
  return outcome;
}

struct DataPoint {
  float phaseTime = 0.0f;
  float relativeMagnitude = 0.0f;
  float uncertainty = 0.0f;
  // Compares the floats exactly. That works here because the expected values, such as .25, .75 and
  // 24, have exact binary forms.
  bool operator==(const DataPoint&) const = default;
};

// The two-curve fit of output_test_support.h, written by the output pass and read back by the
// block order of kResultFileBlocks.
class ResultFileReadBack : public ::testing::Test {
 protected:
  // Runs the whole output pass before each test body. The console text is dropped; the two memory
  // sinks keep the records to be read back.
  ResultFileReadBack() {
    std::ostringstream consoleText;
    ConsoleSink console(consoleText);
    writeOutputPass(console, resultFile, summaryFile, data.set, data.solution, data.fit);
  }

  // The lines from `next` up to (not including) the first one for which `ends` holds.
  template <typename Ends>
  Lines takeUntil(Ends ends) {
    Lines block;
    // The line that ends the block is not consumed, so the next read starts on it. The block is
    // empty when that line comes at once, and the end of the file also ends it.
    while (next < resultFile.records.size() && !ends(resultFile.records[next])) {
      block.push_back(resultFile.records[next++]);
    }
    return block;
  }

  Lines take(std::size_t count) {
    // Limited to the lines that are left, so a file that is too short gives a short block, which
    // the checks of the caller report, instead of a read past the end.
    const std::size_t end = std::min(next + count, resultFile.records.size());
    Lines block(resultFile.records.begin() + static_cast<std::ptrdiff_t>(next),
                resultFile.records.begin() + static_cast<std::ptrdiff_t>(end));
    next = end;
    return block;
  }

  testing::TwoCurveFit data = testing::twoCurveFit();
  MemorySink resultFile;
  MemorySink summaryFile;
  // Index of the first record not yet read. take and takeUntil only move it forward, so blocks
  // must be taken in file order.
  std::size_t next = 0;
};

bool startsWith(const std::string& line, char c) { return !line.empty() && line[0] == c; }

TEST_F(ResultFileReadBack, EveryBlockReadsBackWithItsLayout) {
  std::vector<std::int32_t> blockNumbers;
  std::vector<std::string> labels;
  std::vector<std::vector<DataPoint>> dataLines;
  std::size_t consumed = 0;
  std::int32_t curvesLeft = data.set.NLC();

  for (std::size_t b = 0; b < std::size(kResultFileBlocks); ++b) {
    const ResultBlockShape& shape = kResultFileBlocks[b];
    const int repeats = shape.perLightCurve ? data.set.NLC() : 1;
    // In the file, each header is followed by the data lines of its own light curve. Going through
    // the table row by row would look for all headers first, so the header case reads both blocks
    // and the row for the data lines is skipped here.
    if (shape.perLightCurve && shape.block != ResultBlock::BlockHeader) continue;  // read below
    for (int r = 0; r < repeats; ++r) {
      switch (shape.block) {
        case ResultBlock::SolutionRecord: {
          Lines block = take(2);
          // The number of coefficient lines is not fixed, so they are recognised by their leading
          // F. Here the four coefficients fit on one, which makes three lines with the two before
          // it.
          const Lines coefficientLines = takeUntil([](const std::string& l) { return !startsWith(l, 'F'); });
          block.insert(block.end(), coefficientLines.begin(), coefficientLines.end());
          std::int32_t NLC = 0, NTOT = 0, order = 0;
          double T0 = 0.0, period = 0.0;
          float DSP = 0.0f, PE = 0.0f;
          std::vector<float> coefficients(static_cast<std::size_t>(data.solution.parameterCount));
          Targets targets{&NLC, &NTOT, &order, &T0, &period, &DSP, &PE};
          // The targets point into the vector, which therefore has its full size before the first
          // pointer is taken and must not grow afterwards.
          for (float& c : coefficients) targets.push_back(&c);
          ASSERT_EQ(readBlock(block, shape.layout, targets, consumed), ReadOutcome::Done);
          EXPECT_EQ(consumed, 3u);
          EXPECT_EQ(NLC, 2);
          EXPECT_EQ(NTOT, 5);
          EXPECT_EQ(order, 1);
          EXPECT_EQ(T0, 55000.5);
          EXPECT_EQ(period, 24.0);
          EXPECT_EQ(DSP, 1.5f);
          EXPECT_EQ(PE, 0.25f);
          EXPECT_EQ(coefficients, (std::vector<float>{12.0f, 13.0f, 0.0f, 0.5f}));
          break;
        }
        case ResultBlock::PlotHeader: {
          // Looks at the line before taking it: a slash here shows that the solution record ended
          // where expected.
          ASSERT_TRUE(startsWith(resultFile.records[next], '/'));
          std::int32_t order = 0;
          const Target targets[] = {&order};
          ASSERT_EQ(readBlock(take(static_cast<std::size_t>(shape.lines)), shape.layout, targets, consumed),
                    ReadOutcome::Done);
          EXPECT_EQ(consumed, static_cast<std::size_t>(shape.lines));
          EXPECT_EQ(order, 1);
          break;
        }
        case ResultBlock::ModelCurve: {
          const Lines block = takeUntil([](const std::string& l) { return startsWith(l, '/'); });
          // The curve lines do not start with a slash, so the block runs up to the first header.
          // Its length must then agree with the count in the table.
          ASSERT_EQ(block.size(), static_cast<std::size_t>(shape.lines));
          std::vector<float> values(2 * block.size());
          Targets targets;
          for (float& v : values) targets.push_back(&v);
          ASSERT_EQ(readBlock(block, shape.layout, targets, consumed), ReadOutcome::Done);
          EXPECT_EQ(consumed, block.size());
          // H(0) = b1 = .5; the last phase time is 220 steps of .12 h, summed in 32 bits.
          EXPECT_EQ(values[0], 0.0f);
          EXPECT_EQ(values[1], 0.5f);
          EXPECT_EQ(values[2 * 220], 26.4001f);
          break;
        }
        case ResultBlock::BlockHeader: {
          std::int32_t number = 0;
          std::string label(12, ' ');
          const Target targets[] = {&number, &label};
          ASSERT_EQ(readBlock(take(static_cast<std::size_t>(shape.lines)), shape.layout, targets, consumed),
                    ReadOutcome::Done);
          EXPECT_EQ(consumed, static_cast<std::size_t>(shape.lines));
          blockNumbers.push_back(number);
          labels.push_back(label);

          // The next block of the table, the data lines of the same light curve.
          const ResultBlockShape& dataShape = kResultFileBlocks[b + 1];
          // Reading b + 1 relies on the table listing the data lines directly after the header;
          // this stops the test if that order changes.
          ASSERT_EQ(dataShape.block, ResultBlock::DataLines);
          // The number of data lines has to be found from the next slash line. It can exceed the
          // number of observations, because a point at phase 0 is repeated at 24: light curve 2
          // has two observations but three lines.
          const Lines block = takeUntil([](const std::string& l) { return startsWith(l, '/'); });
          std::vector<DataPoint> points(block.size());
          Targets pointTargets;
          for (DataPoint& p : points) {
            // Three targets per line, in the order of the columns. points already has its final
            // size, so these addresses stay valid.
            pointTargets.insert(pointTargets.end(), {&p.phaseTime, &p.relativeMagnitude, &p.uncertainty});
          }
          ASSERT_EQ(readBlock(block, dataShape.layout, pointTargets, consumed), ReadOutcome::Done);
          EXPECT_EQ(consumed, block.size());
          dataLines.push_back(points);
          --curvesLeft;
          break;
        }
        case ResultBlock::DataLines:
          // Nothing is left to do, as these lines were taken together with their header.
          break;
        case ResultBlock::PlotTrailer: {
          double T0 = 0.0;
          std::string title(9, ' ');
          float periodHours = 0.0f;
          const Target targets[] = {&T0, &title, &periodHours};
          const Lines block = take(static_cast<std::size_t>(shape.lines));
          // take may return fewer lines at the end of the file, so a cut trailer is caught here
          // before its values are read.
          ASSERT_EQ(block.size(), static_cast<std::size_t>(shape.lines));
          ASSERT_EQ(readBlock(block, shape.layout, targets, consumed), ReadOutcome::Done);
          // The line in the file shows 2455000.5; the value read back is T0 as the observation set
          // holds it, without the leading 24.
          EXPECT_EQ(T0, 55000.5);
          EXPECT_EQ(title, testing::padded("RR LYR", 9));
          EXPECT_EQ(periodHours, 24.0f);
          break;
        }
      }
    }
  }
  // Every record must have been taken by one of the blocks, with nothing left over.
  EXPECT_EQ(next, resultFile.records.size()) << "lines after the plot trailer";
  EXPECT_EQ(curvesLeft, 0);
  // The numbers follow the position in the file, not the light curve: light curve 2 comes first
  // with number 2, and light curve 1 follows with number 3.
  EXPECT_EQ(blockNumbers, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(labels, (std::vector<std::string>{testing::padded("SECOND", 12), testing::padded("FIRST", 12)}));
  // Light curve 2 first: tau .25 (x 6, y .5), tau 2 (x 0, y 0, repeated at 24); then light
  // curve 1: tau 0 (x 0, y .75, repeated), tau .5 (x 12, y -.75), tau -.75 (x 6, y 0).
  const std::vector<std::vector<DataPoint>> expected{
      {{6.0f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f}, {24.0f, 0.0f, 0.5f}},
      {{0.0f, 0.75f, 0.25f}, {24.0f, 0.75f, 0.25f}, {12.0f, -0.75f, 0.25f}, {6.0f, 0.0f, 0.25f}}};
  // x is the phase times 24 hours: tau -.75 wraps to phase .25 and gives 6. y is the magnitude
  // less the zero point of its curve, as in 11.25 - 12 = -.75. The comparison covers the order of
  // the points as well.
  EXPECT_EQ(dataLines, expected);
}

TEST_F(ResultFileReadBack, SummaryFileReadsBackLastLightCurveFirst) {
  ASSERT_EQ(summaryFile.records.size(), 2u);
  // PE of light curve 2: 3.1622777 / sqrt 8 = 1.1180340, of light curve 1: .3227486 (three
  // decimals in the file).
  const float expectedPE[] = {1.118f, 0.323f};
  const float expectedZeroPoint[] = {13.0f, 12.0f};
  const char* const expectedLabel[] = {"SECOND", "FIRST"};
  const char* const expectedPhase[] = {"PH2", "PH1"};
  // One source serves both passes of the loop, so the second read goes on where the first stopped.
  // This only works if the layout consumes exactly one line per light curve.
  testing::LinesSource source(summaryFile.records);
  for (std::size_t line = 0; line < 2; ++line) {
    std::string phaseText(6, ' ');
    std::string label(12, ' ');
    float zeroPoint = 0.0f;
    float PE = 0.0f;
    const Target targets[] = {&phaseText, &zeroPoint, &PE, &label};
    ASSERT_EQ(readRecords(source, parseLayout(kSummaryFileLayout), targets), ReadOutcome::Done);
    EXPECT_EQ(phaseText, testing::padded(expectedPhase[line], 6));
    EXPECT_EQ(zeroPoint, expectedZeroPoint[line]);
    // The file keeps three decimals, so the expected values are the rounded ones; comparing with
    // 1.1180340 would fail.
    EXPECT_EQ(PE, expectedPE[line]);
    EXPECT_EQ(label, testing::padded(expectedLabel[line], 12));
  }
}

}  // namespace
}  // namespace lcfit
