#include "analysis/false_alarm.h"

#include <algorithm>
#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <numbers>

#include "analysis/least_squares.h"

namespace lcfit::analysis {

double zeroPointChiSquare(const ObservationSet& set) {
  double sum = 0.0;
  for (const double r : magnitudesWithoutZeroPoints(set)) sum += r * r;
  return sum;
}

std::optional<AnalyticFalseAlarm> analyticFalseAlarm(const ObservationSet& set, std::int32_t order, double dsp,
                                                     double lowest, double highest) {
  const double n = set.NTOT();
  const double d = 2.0 * order;
  const double nullDof = n - set.NLC();  // N_H
  const double dof = nullDof - d;        // N_K
  if (!(dof > 1) || !(highest > lowest) || order < 1) return std::nullopt;
  const double nullChi = zeroPointChiSquare(set);
  const double chi = dsp * dsp * dof;
  if (!(nullChi > 0) || !std::isfinite(chi)) return std::nullopt;
  AnalyticFalseAlarm out;
  out.power = std::clamp(1.0 - chi / nullChi, 0.0, 1.0);
  // At one frequency z follows Beta(d / 2, N_K / 2).
  out.single = boost::math::ibetac(d / 2, dof / 2, out.power);
  // The effective time span: sqrt(4 pi) times the weighted spread of the times, and for K
  // harmonics the root mean square of the harmonic numbers (the k-th harmonic's phase moves k
  // times as fast with the frequency).
  double weights = 0.0, mean = 0.0, square = 0.0;
  for (const Observation& obs : set.observations) {
    const double w = 1.0 / (double(obs.uncertainty) * obs.uncertainty);
    weights += w;
    mean += w * obs.centredTime;
    square += w * obs.centredTime * obs.centredTime;
  }
  mean /= weights;
  const double spread = std::max(0.0, square / weights - mean * mean);
  const double harmonics = std::sqrt((order + 1.0) * (2.0 * order + 1.0) / 6.0);
  const double w = (highest - lowest) * std::sqrt(4 * std::numbers::pi * spread) * harmonics;
  const double gamma = std::sqrt(2.0 / nullDof) * std::exp(std::lgamma(nullDof / 2) - std::lgamma((nullDof - 1) / 2));
  out.upcrossings = w * gamma * std::pow(1.0 - out.power, (dof - 1) / 2) *
                    std::pow(nullDof * out.power / 2, (d - 1) / 2) / std::exp(std::lgamma(d / 2));
  // 1 - (1 - single) exp(-tau), without losing a small probability to the subtraction.
  out.probability = -std::expm1(std::log1p(-out.single) - out.upcrossings);
  return out;
}

}  // namespace lcfit::analysis
