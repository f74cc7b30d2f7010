#pragma once
// The full period or its half. A model at 2P with 2K harmonics holds the model at P with K (its
// even harmonics), so whether the odd harmonics of 2P are real is a nested F-test; so is P with K
// against P/2 with K/2 (rounded down). The search adopts the period the tests support and says
// why. Odd harmonics count only where they stay significant with a zero point per night as well:
// night-to-night offsets of survey photometry, falling unevenly on the two halves of a doubled
// cycle, mimic them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/grouping.h"
#include "analysis/model_comparison.h"
#include "analysis/model_shape.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

// Odd harmonics are significant where the F-test probability is below this and the BIC prefers
// the model that has them, with every set of zero points tested.
inline constexpr double kOddHarmonicsThreshold = 0.001;

// One period and order, refined (its minimum at that order) and fitted.
struct PeriodModel {
  double period = 0.0;  // hours
  std::string periodText;
  std::optional<double> sigma;
  std::int32_t order = 0;
  bool fitted = false;
  float dsp = 0.0f;
};

// The F-test of one nested pair with one set of zero points.
struct NestedFTest {
  Grouping grouping = Grouping::LightCurves;
  ModelFit simple;
  ModelFit complex;
  std::optional<double> probability;  // nothing: not made (a model without a fit)
};

// The odd harmonics of `complex`'s period against the `simple` model.
struct OddHarmonicsTest {
  std::string name;  // "2P" (2P with 2K against P with K) or "P" (P with K against P/2 with K/2)
  PeriodModel simple;
  PeriodModel complex;
  std::vector<NestedFTest> tests;  // the search's zero points, then one per night where different
  bool made = false;               // at least one test made
  bool significant = false;        // made, and significant in every test made
};

struct AdoptedPeriod {
  PeriodModel model;
  std::string relation;  // "P" (the best minimum), "2P" or "P/2"
  std::string reason;
  std::string settingsLine;
};

struct PeriodChoice {
  OddHarmonicsTest doubled;  // are the odd harmonics of 2P significant?
  OddHarmonicsTest halved;   // are those of P?
  std::int32_t maxima = 0;   // of the best minimum's model in a cycle
  bool doublePeaked = false; // the convention asked for
  AdoptedPeriod adopted;
};

struct PeriodChoiceRequest {
  PeriodModel best;  // the best minimum, refined
  Grouping grouping = Grouping::LightCurves;
  double nightGapHours = 8.0;
  double baselineDays = 0.0;
  bool doublePeaked = false;
  std::int32_t workers = 1;
};

// `input` is the search's input (before its grouping).
PeriodChoice choosePeriod(const ObservationSet& input, const PeriodChoiceRequest& request);

}  // namespace lcfit::analysis
