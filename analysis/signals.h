#pragma once
// Several periodic signals in one light curve (multi-mode pulsators, a binary asteroid's rotation
// and mutual events): each found by the scan of what the earlier ones leave (prewhitening, the
// zero points refitted every time), kept while it stands four times above the residuals' noise
// near its frequency, and then all fitted together, with the zero points shared and the periods
// refined with the amplitudes (least squares in the frequencies too).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "input/observation_set.h"

namespace lcfit::analysis {

// A signal stops the search below this signal-to-noise ratio.
inline constexpr double kSignalToNoiseStop = 4.0;
// The width (cycles a day) of the window around a signal in which the noise is measured.
inline constexpr double kNoiseWindowCycles = 1.0;

struct Signal {
  double period = 0.0;  // hours
  double frequency = 0.0;  // per day
  std::optional<double> sigma;  // hours, from the joint fit's covariance
  std::optional<double> frequencySigma;  // per day
  std::int32_t order = 0;
  double amplitude = 0.0;  // mag, peak to peak of this signal's part of the joint model
  std::optional<double> amplitudeSigma;
  double epochMinimumLight = 0.0;  // days: this signal's faintest point, nearest the mean time
  // The semi-amplitude of the signal's strongest harmonic (the highest of one-harmonic fits to
  // what the earlier signals leave at each of its harmonics' frequencies) over the mean semi-amplitude of one-harmonic fits to the
  // residuals of all signals at frequencies spread over a window of kNoiseWindowCycles around
  // that harmonic's frequency. The strongest, not the fundamental: a double wave (a rotating
  // asteroid) has almost nothing in its fundamental.
  double snr = 0.0;
  std::int32_t strongestHarmonic = 1;
  std::int32_t noiseFrequencies = 0;  // frequencies the noise was measured at
  std::string combination;  // "f1+f2", "2f1-f2", "2f1", ...: within 2 sigma; "" for none
  std::vector<double> harmonics;  // s1, c1, s2, c2, ... of the joint fit (times from the mean time)
};

struct SignalsResult {
  std::int32_t requested = 0;
  std::vector<Signal> signals;
  std::string stop;  // why the search stopped before `requested`, "" when it did not
  std::int32_t iterations = 0;  // of the last joint fit
  bool converged = false;
  double dsp = 0.0;  // of the last joint fit: sqrt(chi-square / degrees of freedom)
  std::int32_t degreesOfFreedom = 0;
};

// The joint fit of signals at `frequencies` (per day) with their orders: the zero points of
// `set`'s light curves, every harmonic, and the frequencies refined together (Gauss-Newton).
struct JointFit {
  bool fitted = false;
  std::vector<double> frequencies;
  std::vector<double> coefficients;  // each signal's s1, c1, ..., in order
  std::vector<double> covariance;    // row-major over the coefficients then the frequencies
  std::vector<double> model;         // the signals' sum at each observation (no zero points)
  // Each signal's part of `model`, signal by signal: what the others leave when it is taken out.
  std::vector<std::vector<double>> signalModels;
  double chiSquare = 0.0;
  std::int32_t degreesOfFreedom = 0;
  std::int32_t iterations = 0;
  bool converged = false;
  double meanTime = 0.0;  // days from T0: the time origin of the harmonics
};
JointFit jointFit(const ObservationSet& set, std::span<const double> frequencies, std::span<const std::int32_t> orders,
                  bool refineFrequencies = true);

// The same observations with `model` taken from the magnitudes (through the observation records
// as every input goes), in the same light curves.
ObservationSet withoutModel(const ObservationSet& set, std::span<const double> model);

// "2f1-f2" where `frequency` lies within 2 sigma of a sum of up to two earlier ones with
// coefficients up to 2 in size; "" for none.
std::string combinationOf(std::span<const Signal> earlier, double frequency, double sigma);

// Up to `count` signals; the first at `firstPeriod` and `firstOrder` (the adopted period), the
// others the deepest minima of scans of the residuals over `grid` (hours) at `order`. `set` is
// grouped as the search fits it.
SignalsResult findSignals(const ObservationSet& set, std::span<const double> grid, double firstPeriod,
                          std::int32_t firstOrder, std::int32_t order, std::int32_t count, double baselineDays,
                          std::int32_t workers);

}  // namespace lcfit::analysis
