#pragma once
// Observation sets of made-up stars with known periods, read through the same records as a file.

#include <cmath>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "analysis/grid.h"
#include "import/imported_set.h"
#include "import/observation_input.h"
#include "input/observation_set.h"

namespace lcfit::analysis::testing {

// `nights` nights chosen from `spanDays` days, `perNight` observations each within 0.3 d of the
// night's start, magnitude = shape(phase) + Gaussian noise, uncertainty 0.010, one light curve.
inline ObservationSet syntheticStar(double periodHours, const std::function<double(double)>& shape, int nights,
                                    int perNight, int spanDays, double noise, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> day(0, spanDays - 1);
  std::uniform_real_distribution<double> within(0.0, 0.3);
  std::normal_distribution<double> scatter(0.0, noise);
  std::vector<int> chosen;
  while (static_cast<int>(chosen.size()) < nights) {
    const int d = day(random);
    if (std::find(chosen.begin(), chosen.end(), d) == chosen.end()) chosen.push_back(d);
  }
  std::sort(chosen.begin(), chosen.end());
  import::ImportedCurve curve;
  curve.label = "SYNTHETIC";
  for (const int d : chosen) {
    std::vector<double> times;
    for (int k = 0; k < perNight; ++k) times.push_back(55000.3 + d + within(random));
    std::sort(times.begin(), times.end());
    for (const double t : times) {
      const double phase = std::fmod((t - 55000.0) * 24.0 / periodHours, 1.0);
      curve.observations.push_back({.time = t, .magnitude = shape(phase) + scatter(random), .uncertainty = 0.010});
    }
  }
  import::ImportedSet set;
  set.title = "SYNTH";
  set.curves.push_back(std::move(curve));
  return import::observationSetFrom(set);
}

// Observations at the given times (days), magnitude(t) + Gaussian noise, uncertainty 0.010, one
// light curve.
inline ObservationSet starAt(const std::vector<double>& times, const std::function<double(double)>& magnitude,
                             double noise, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> scatter(0.0, noise);
  import::ImportedCurve curve;
  curve.label = "SYNTHETIC";
  for (const double t : times)
    curve.observations.push_back({.time = t, .magnitude = magnitude(t) + scatter(random), .uncertainty = 0.010});
  import::ImportedSet set;
  set.title = "SYNTH";
  set.curves.push_back(std::move(curve));
  return import::observationSetFrom(set);
}

inline GridRequest gridOf(double shortest, double longest, std::int32_t order, double oversample = 10.0,
                          std::optional<double> step = std::nullopt) {
  GridRequest request;
  request.shortestPeriod = shortest;
  request.longestPeriod = longest;
  request.order = order;
  request.oversample = oversample;
  request.periodStep = step;
  return request;
}

inline double sinusoid(double phase) { return 12.0 + 0.2 * std::sin(2 * M_PI * phase); }

// Two eclipses of unequal depth, half an orbit apart.
inline double eclipsingBinary(double phase) {
  auto eclipse = [phase](double centre, double depth) {
    double distance = std::abs(phase - centre);
    distance = std::min(distance, 1.0 - distance);
    return depth * std::exp(-0.5 * (distance / 0.1) * (distance / 0.1));
  };
  return 12.0 + eclipse(0.0, 0.5) + eclipse(0.5, 0.4);
}

// Two equal minima a cycle (a contact binary of equal components): the light varies at half the
// orbital period.
inline double equalMinima(double phase) { return 12.0 + 0.25 * (1.0 - std::cos(4 * M_PI * phase)); }

// An RR Lyrae-like pulsator: a fast rise and a slow decline, one maximum a cycle.
inline double pulsator(double phase) {
  double m = 12.0;
  const double amplitudes[] = {0.30, 0.15, 0.10, 0.05};
  for (int k = 1; k <= 4; ++k) m -= amplitudes[k - 1] * std::sin(2 * M_PI * k * phase) / 1.0;
  return m;
}

}  // namespace lcfit::analysis::testing
