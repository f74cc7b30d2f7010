#pragma once
// Which model the data support at one period: the Fourier orders around the chosen one, and
// the zero-point groupings, each fitted exactly as a scan fits it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/grouping.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct ModelFit {
  std::int32_t order = 0;
  Grouping grouping = Grouping::LightCurves;
  std::int32_t zeroPoints = 0;
  std::int32_t parameters = 0;
  std::int32_t degreesOfFreedom = 0;
  bool fitted = false;
  float dsp = 0.0f;
  double chiSquare = 0.0;  // DSP^2 x degrees of freedom: the weighted residual sum of squares
  // n ln(chi^2 / n) + k ln n: the scale of the uncertainties is left to the data.
  double bic = 0.0;
  // The F-test against the simpler model before it in its list: the probability of an
  // improvement this large by chance. Nothing for the first of a list.
  std::optional<double> falseAlarm;
};

struct Comparison {
  double period = 0.0;  // hours
  std::vector<ModelFit> orders;     // at the chosen grouping, orders around the chosen one
  std::vector<ModelFit> groupings;  // at the chosen order: one, the light curves, nights
  std::int32_t supportedOrder = 0;  // the lowest BIC of the orders
  Grouping supportedGrouping = Grouping::LightCurves;
};

// One model fitted exactly as a scan fits it, with its chi-square and BIC (the F-test left empty).
// Order 0 is the zero points alone.
ModelFit fitModelAt(const ObservationSet& set, double period, std::int32_t order, Grouping grouping);

// The F-test of `complex` against `simple` (fewer parameters, nested in it): the probability of
// an improvement this large by chance; nothing when either is not fitted.
std::optional<double> nestedFTest(const ModelFit& simple, const ModelFit& complex);

// Orders from max(1, order - 2) to order + 2 (where there are degrees of freedom left) and the
// three groupings (nights split at nightGapHours).
Comparison compareModels(const ObservationSet& set, double period, std::int32_t order, Grouping grouping,
                         double nightGapHours);

// The probability that F(d1, d2) exceeds f.
double fTestProbability(double f, double d1, double d2);

}  // namespace lcfit::analysis
