/*
 * One period is fitted with several orders and several zero-point groupings, and the fits are
 * ranked. compareModels builds both lists through fitModelAt, then runs the F-tests along each
 * list and picks its lowest BIC. The tests look backwards in a list, so models have to be added
 * from simple to complex. A model that could not be fitted keeps fitted false and is passed over
 * by both the tests and the choice.
 */
#include "analysis/model_comparison.h"

#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <limits>

#include "analysis/parameter_count.h"
#include "analysis/period_scan.h"

namespace lcfit::analysis {

ModelFit fitModelAt(const ObservationSet& set, double period, std::int32_t order, Grouping grouping) {
  ModelFit model;
  model.order = order;
  model.grouping = grouping;
  model.zeroPoints = set.NLC();
  model.parameters = static_cast<std::int32_t>(parameterCount(set.NLC(), order));
  model.degreesOfFreedom = static_cast<std::int32_t>(degreesOfFreedom(set, order));
  // The counts are filled in before this exit, so even an unfitted model reports its parameters
  // and degrees of freedom.
  if (!enoughObservations(set, order)) return model;
  const TrialFit fit = fitAt(set, period, order);
  if (fit.status != 0 || fit.tablesTooLarge) return model;
  model.fitted = true;
  model.dsp = fit.DSP;
  const double dsp = fit.DSP;
  model.chiSquare = dsp * dsp * model.degreesOfFreedom;
  const double n = set.NTOT();
  // The floor keeps the logarithm finite when the residuals are exactly zero.
  model.bic = n * std::log(std::max(model.chiSquare, std::numeric_limits<double>::min()) / n) +
              model.parameters * std::log(n);
  return model;
}

std::optional<double> nestedFTest(const ModelFit& simple, const ModelFit& complex) {
  // Equal parameter counts are refused too, since d1 would be zero.
  if (!simple.fitted || !complex.fitted || simple.parameters >= complex.parameters) return std::nullopt;
  const double d1 = complex.parameters - simple.parameters;
  const double d2 = complex.degreesOfFreedom;
  // With chi-squares 120 and 90, two more parameters and 30 degrees of freedom left, f = (30 / 2)
  // / (90 / 30) = 5.
  const double f = ((simple.chiSquare - complex.chiSquare) / d1) / (complex.chiSquare / d2);
  return fTestProbability(f, d1, d2);
}

namespace {

// Each model against the last fitted one before it that has fewer parameters.
void addFTests(std::vector<ModelFit>& models) {
  for (std::size_t i = 1; i < models.size(); ++i) {
    ModelFit& complex = models[i];
    if (!complex.fitted) continue;
    // Walks back from i - 1. A grouping that adds no parameters to its neighbour is passed over,
    // and one with no simpler fitted model before it keeps falseAlarm empty.
    for (std::size_t j = i; j-- > 0;) {
      const ModelFit& simple = models[j];
      if (!simple.fitted || simple.parameters >= complex.parameters) continue;
      complex.falseAlarm = nestedFTest(simple, complex);
      break;
    }
  }
}

const ModelFit* lowestBic(const std::vector<ModelFit>& models) {
  const ModelFit* best = nullptr;
  // The strict comparison keeps the earlier model on a tie.
  for (const ModelFit& model : models)
    if (model.fitted && (!best || model.bic < best->bic)) best = &model;
  return best;
}

}  // namespace

double fTestProbability(double f, double d1, double d2) {
  if (!(d1 > 0) || !(d2 > 0)) return std::numeric_limits<double>::quiet_NaN();
  // Catches a complex model that fits no better, and also NaN, as from 0 / 0 when both chi-squares
  // are zero.
  if (!(f > 0)) return 1.0;
  if (!std::isfinite(f)) return 0.0;
  // The complement is computed directly, because 1 - cdf would round very small probabilities to
  // zero.
  return boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<double>(d1, d2), f));
}

Comparison compareModels(const ObservationSet& set, double period, std::int32_t order, Grouping grouping,
                         double nightGapHours) {
  Comparison comparison;
  comparison.period = period;
  const ObservationSet chosen = regrouped(set, grouping, nightGapHours);
  // Order 5 tries 3 to 7, and order 1 tries 1 to 3. The loop ends at the first order with too few
  // observations.
  for (std::int32_t k = std::max(1, order - 2); k <= order + 2; ++k) {
    if (!enoughObservations(chosen, k)) break;
    comparison.orders.push_back(fitModelAt(chosen, period, k, grouping));
  }
  for (const Grouping g : {Grouping::One, Grouping::LightCurves, Grouping::Nights}) {
    comparison.groupings.push_back(fitModelAt(regrouped(set, g, nightGapHours), period, order, g));
  }
  addFTests(comparison.orders);
  addFTests(comparison.groupings);
  // The order and the grouping are chosen separately, each with the other held at the caller's
  // value; with nothing fitted the defaults stay.
  if (const ModelFit* best = lowestBic(comparison.orders)) comparison.supportedOrder = best->order;
  if (const ModelFit* best = lowestBic(comparison.groupings)) comparison.supportedGrouping = best->grouping;
  return comparison;
}

}  // namespace lcfit::analysis
