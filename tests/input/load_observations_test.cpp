/*
 * Feeds records held in memory to readObservations and checks the observation set it builds, the
 * echo it prints and its answer to bad data. LinesSource stands in for a file, observation() lays
 * out the fields by column, and load() runs the reader and returns the set, the screen text and
 * the result together. Expected single-precision values are computed with the same roundings as
 * the reader, because they are compared exactly.
 */
#include "input/load_observations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "records/fatal_error.h"

namespace lcfit {
namespace {

// Serves the lines of a file held in memory, one record each.
class LinesSource final : public RecordSource {
 public:
  explicit LinesSource(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // No value marks the end of the data. Records come without a line end.
  std::optional<std::string> nextRecord() override {
    if (next_ == lines_.size()) return std::nullopt;
    return lines_[next_++];
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// An observation record: time in columns 11-21, magnitude 29-34, uncertainty 35-39.
std::string observation(const char* time, const char* magnitude, const char* uncertainty) {
  // Columns 1 to 10. The resize below fills up to column 28 whatever the length of the time, so
  // the magnitude starts in column 29; it must be six characters long for the uncertainty to start
  // in column 35.
  std::string line(10, ' ');
  line[0] = 'V';
  line.append(time);
  line.resize(28, ' ');
  line += magnitude;
  line += uncertainty;
  return line;
}

// Title in columns 1-9, label 10-21, ignored 22-35, phase text 36-41.
const std::string kHeader = "Title1234" "NIGHT-ONE-AB" + std::string(14, 'x') + "PHASE1 rest";

struct Loaded {
  ObservationSet set;
  std::string screen;
  bool any;
};

Loaded load(std::vector<std::string> lines) {
  std::ostringstream out;
  ConsoleSink console(out);
  LinesSource source(std::move(lines));
  Loaded loaded;
  // The echo goes to out during this call, so the screen text is taken after it.
  loaded.any = readObservations(source, console, loaded.set);
  loaded.screen = out.str();
  return loaded;
}

// The results follow NINT(mean + 0.5) - 0.5. For 100.9 that is NINT(101.4) = 101, less 0.5; for
// 101.0, NINT(101.5) rounds up to 102 and gives 101.5.
TEST(ReferenceEpoch, EndsInOneHalfWithinHalfADayOfTheMean) {
  EXPECT_EQ(referenceEpoch(100.325), 100.5);
  EXPECT_EQ(referenceEpoch(100.9), 100.5);
  EXPECT_EQ(referenceEpoch(101.0), 101.5);
  EXPECT_EQ(referenceEpoch(-0.2), -0.5);  // NINT(0.3) = 0
}

TEST(ReadObservations, TwoObservationsWithEqualWeightsGiveTheMeanEpoch) {
  const Loaded loaded = load({observation("100.30000", " 9.000", "0.010"),
                              observation("100.35000", " 9.100", "0.010")});
  ASSERT_TRUE(loaded.any);
  // The mean is 100.325, which gives the epoch 100.5.
  EXPECT_EQ(loaded.set.T0, 100.5);
  EXPECT_DOUBLE_EQ(loaded.set.observations[0].centredTime, 100.3 - 100.5);
  // sqrt(1 / (2 x 1/0.01^2)) with every step in 32 bits as stored.
  const float weight = static_cast<float>(1.0L / (static_cast<long double>(0.01f) * 0.01f));
  const float sum = static_cast<float>(static_cast<long double>(weight) + weight);
  // About 0.00707. The comparison is exact, so the place where each step is rounded to float
  // matters.
  EXPECT_EQ(loaded.set.weightedMeanError, static_cast<float>(std::sqrt(1.0L / sum)));
}

TEST(ReadObservations, GroupsLightCurvesByHeadersAndEchoesEveryRecord) {
  const Loaded loaded = load({
      observation("10.00000", " 9.000", "0.010"),  // before any header: curve 1, blank label
      kHeader,
      observation("10.10000", " 9.100", "0.000"),  // uncertainty 0 -> 0.01
      "X skipped record",
      observation("10.20000", " 9.200", "-.010"),  // negative -> 0.01
      "",                                           // a blank line is a header
      "vlowercase is a header too",
      observation("10.30000", " 9.300", "  12"),    // 12 in columns 37-38 -> 0.120
      observation("10.40000", " 9.400", "   12"),   // 12 in columns 38-39 -> 0.012
      "* end of data",
      observation("10.50000", " 9.500", "0.010"),  // never read
  });
  ASSERT_TRUE(loaded.any);
  const ObservationSet& set = loaded.set;
  // The blank header and the one after it have no observation between them and start one curve
  // together, so four groups of records before the end give three curves.
  ASSERT_EQ(set.NLC(), 3);
  ASSERT_EQ(set.NTOT(), 5);
  EXPECT_EQ(set.lightCurves[0].count, 1);
  EXPECT_EQ(set.lightCurves[0].label, std::string(12, ' '));
  EXPECT_EQ(set.lightCurves[1].count, 2);
  EXPECT_EQ(set.lightCurves[1].label, "NIGHT-ONE-AB");
  EXPECT_EQ(set.lightCurves[1].phaseText, "PHASE1");
  EXPECT_EQ(set.lightCurves[2].count, 2);
  // Columns 10 to 21 of the later of the two headers, which replaces the blank label.
  EXPECT_EQ(set.lightCurves[2].label, "e is a heade");
  // The last header read gives the title, not the first.
  EXPECT_EQ(set.title, "vlowercas");
  EXPECT_EQ(set.observations[1].uncertainty, 0.01f);
  EXPECT_EQ(set.observations[2].uncertainty, 0.01f);
  // The missing fifth character counts as a zero: the digits 120 with three implied decimals are
  // 0.120. One column further right, 12 is 0.012.
  EXPECT_EQ(set.observations[3].uncertainty, 0.12f);
  EXPECT_EQ(set.observations[4].uncertainty, 0.012f);
  EXPECT_EQ(set.observations[3].weightedMagnitude,
            static_cast<float>(static_cast<long double>(9.3f) / 0.12f));

  auto padded = [](std::string text) {
    text.resize(80, ' ');
    return text + "\n";
  };
  // Observations are echoed from their values, with the replaced uncertainty .010 in place of
  // 0.000 and -.010. Other records are echoed as text filled to 80 columns, the closing *
  // included.
  const std::string expected =
      std::string("   10.00000  9.000 .010\n") + padded(kHeader) +
      "   10.10000  9.100 .010\n" + padded("X skipped record") + "   10.20000  9.200 .010\n" +
      padded("") + padded("vlowercase is a header too") + "   10.30000  9.300 .120\n" +
      "   10.40000  9.400 .012\n" + padded("* end of data");
  EXPECT_EQ(loaded.screen, expected);
}

TEST(ReadObservations, AFileWithoutObservationsIsReportedEmpty) {
  const Loaded loaded = load({"HEADER ONLY", "X"});
  EXPECT_FALSE(loaded.any);
  EXPECT_EQ(loaded.set.NTOT(), 0);
}

TEST(ReadObservations, AMalformedNumberEndsTheRunWithTheRuntimeReport) {
  try {
    // The header counts as a record, so the bad time is in record 3.
    load({"HEADER", observation("10.00000", " 9.000", "0.010"),
          observation("10.0000x", " 9.000", "0.010")});
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.errorNumber(), 1236);
    EXPECT_STREQ(error.what(), "Operation error in runtime");
    EXPECT_EQ(error.location(), "at record 3");
  }
}

}  // namespace
}  // namespace lcfit
