#pragma once
// Small observation sets and helpers shared by the output tests.

#include <sstream>
#include <string>
#include <vector>

#include "fit/fit_solution.h"
#include "input/observation_set.h"
#include "output/reported_fit.h"

namespace lcfit::testing {

inline std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

inline Observation observationAt(double T0, double centredTime, float magnitude, float sigma) {
  Observation observation;
  observation.time = T0 + centredTime;
  observation.centredTime = centredTime;
  observation.magnitude = magnitude;
  observation.uncertainty = sigma;
  observation.weightedMagnitude = magnitude / sigma;
  return observation;
}

inline LightCurve lightCurve(std::int32_t count, const std::string& label,
                             const std::string& phaseText) {
  LightCurve curve;
  curve.count = count;
  curve.label = padded(label, 12);
  curve.phaseText = padded(phaseText, 6);
  return curve;
}

// Splits console output into its lines (the text after the last "\n" is dropped when empty).
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Two light curves fitted with order 1 at 24 hours (P_d = 1 day, so centred times are phases):
// c = Z1 12, Z2 13, a1 0, b1 0.5, so that H(phi) = 0.5 cos(phi).
//   light curve 1 "FIRST", sigma 0.25: tau 0 (m 12.75), 0.5 (m 11.25), -0.75 (m 12.0)
//   light curve 2 "SECOND", sigma 0.5: tau 0.25 (m 13.5), 2.0 (m 13.0)
struct TwoCurveFit {
  ObservationSet set;
  FitSolution solution;
  ReportedFit fit{1, 24.0};
};

inline TwoCurveFit twoCurveFit() {
  TwoCurveFit data;
  ObservationSet& set = data.set;
  set.T0 = 55000.5;
  set.title = padded("RR LYR", 9);
  set.observations = {
      observationAt(set.T0, 0.0, 12.75f, 0.25f),  observationAt(set.T0, 0.5, 11.25f, 0.25f),
      observationAt(set.T0, -0.75, 12.0f, 0.25f), observationAt(set.T0, 0.25, 13.5f, 0.5f),
      observationAt(set.T0, 2.0, 13.0f, 0.5f)};
  set.lightCurves = {lightCurve(3, "FIRST", "PH1"), lightCurve(2, "SECOND", "PH2")};
  set.weightedMeanError = 0.1f;

  FitSolution& solution = data.solution;
  solution.coefficients = {12.0f, 13.0f, 0.0f, 0.5f};
  solution.parameterCount = 4;
  solution.degreesOfFreedom = 1.0f;  // NTOT 5 - 4 parameters
  solution.DSP = 1.5f;
  solution.PE = 0.25f;
  solution.valid = true;
  return data;
}

}  // namespace lcfit::testing
