#include "analysis/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "records/rounding.h"

namespace lcfit::analysis {

double baselineDays(const ObservationSet& set) {
  if (set.observations.empty()) return 0.0;
  const auto [first, last] = std::minmax_element(
      set.observations.begin(), set.observations.end(),
      [](const Observation& a, const Observation& b) { return a.time < b.time; });
  return last->time - first->time;
}

std::optional<std::string> checkGrid(const GridRequest& request, double baseline) {
  if (!(request.shortestPeriod > 0.0) || !std::isfinite(request.shortestPeriod))
    return "the shortest period must be above 0";
  if (!std::isfinite(request.longestPeriod) || !(request.shortestPeriod < request.longestPeriod))
    return "the shortest period must be below the longest";
  if (request.order < 0) return "the order must be 0 or more";
  if (request.periodStep) {
    if (!(*request.periodStep > 0.0) || !std::isfinite(*request.periodStep))
      return "the period step must be above 0";
    return std::nullopt;
  }
  if (!(request.oversample > 0.0) || !std::isfinite(request.oversample))
    return "the oversampling must be above 0";
  if (!(baseline > 0.0)) return "the observations span no time: give an even period step (--step)";
  return std::nullopt;
}

namespace {

// A double's count to 64 bits without the undefined conversion of one beyond them.
std::int64_t savedCount(double count) {
  constexpr double limit = 9.2e18;  // below 2^63, so the conversion of anything under it is exact
  if (!(count < limit)) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(count);
}

}  // namespace

std::string trialCountText(const GridShape& shape) {
  if (shape.count < 1e15) return std::to_string(shape.trials);
  if (!std::isfinite(shape.count)) return "more than 10^308";
  char text[40];
  std::snprintf(text, sizeof text, "about %.2g", shape.count);
  return text;
}

GridShape gridShape(const GridRequest& request, double baseline) {
  GridShape shape;
  if (request.periodStep) {
    shape.evenInFrequency = false;
    shape.periodStep = *request.periodStep;
    shape.count = std::floor((request.longestPeriod - request.shortestPeriod) / shape.periodStep * (1 + 1e-12)) + 1;
    shape.trials = savedCount(shape.count);
    return shape;
  }
  const double harmonics = std::max<std::int32_t>(request.order, 1);
  shape.frequencyStep = 1.0 / (request.oversample * harmonics * baseline);
  const double highest = 24.0 / request.shortestPeriod;
  const double lowest = 24.0 / request.longestPeriod;
  // The relative allowance keeps a grid that ends on the longest period from losing it to the
  // rounding of the division.
  shape.count = std::floor((highest - lowest) / shape.frequencyStep * (1 + 1e-12)) + 1;
  // A step that underflows to zero (an oversampling of 10^308) gives an infinite count; a NaN
  // would pass every comparison with a limit, so it counts as infinite too.
  if (std::isnan(shape.count)) shape.count = std::numeric_limits<double>::infinity();
  shape.trials = savedCount(shape.count);
  return shape;
}

std::vector<double> makeGrid(const GridRequest& request, double baseline) {
  const GridShape shape = gridShape(request, baseline);
  std::vector<double> periods(static_cast<std::size_t>(shape.trials));
  const double highest = 24.0 / request.shortestPeriod;
  const double lowest = 24.0 / request.longestPeriod;
  double period = request.shortestPeriod;
  for (std::int64_t i = 0; i < shape.trials; ++i) {
    if (shape.evenInFrequency) {
      // The count's allowance may take the last frequency a hair below the lowest (or, for a
      // range of many decades, to zero): that trial is the longest period.
      const double frequency = highest - static_cast<double>(i) * shape.frequencyStep;
      period = i == 0 ? request.shortestPeriod
                      : frequency > lowest ? std::min(24.0 / frequency, request.longestPeriod) : request.longestPeriod;
    } else if (i > 0) {
      // The dialogue's advance of a plain scan, so that the trials are the periods its run with
      // this start and increment fits, to the last bit. Over a long grid the sums' roundings
      // may carry the last one a little past the longest period; it stays, so that the grid
      // holds the trials its count says (the requested end included).
      period = rounded::sum<double>(period, shape.periodStep);
    }
    periods[static_cast<std::size_t>(i)] = period;
  }
  return periods;
}

}  // namespace lcfit::analysis
