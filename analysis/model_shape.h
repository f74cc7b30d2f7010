#pragma once
// The fitted light curve over one cycle, read from the model rather than the data: its
// peak-to-peak amplitude with the uncertainty the fit's covariance gives it, the time of minimum
// light, and how many maxima a cycle holds.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "input/observation_set.h"

namespace lcfit::analysis {

// The harmonic part of a fit: sine and cosine of each harmonic (magnitudes), in the engine's
// order (s1, c1, s2, c2, ...).
struct Harmonics {
  std::vector<double> terms;
  std::int32_t order() const { return static_cast<std::int32_t>(terms.size() / 2); }
  double at(double angle) const;  // the model less its zero point, angle in radians
};

// The covariance of the harmonic coefficients of a fit at `periodHours` (observations weighted by
// 1 / uncertainty, a zero point per light curve of `set` taken out), scaled by dsp^2 so that the
// data set the noise: row-major 2K x 2K; nothing where the harmonic columns are not independent.
std::optional<std::vector<double>> harmonicCovariance(const ObservationSet& set, double periodHours,
                                                      std::int32_t order, double dsp);

// Where a cycle's curve is faintest and brightest (radians of phase) and its maxima, counted
// after ripples below a tenth of the peak-to-peak amplitude are smoothed away (a light curve with
// one hump and the ringing of its higher harmonics still has one maximum).
struct CycleExtremes {
  double faintest = 0.0;
  double brightest = 0.0;
  double amplitude = 0.0;  // mag, faintest less brightest
  std::int32_t maxima = 0;
};
CycleExtremes cycleExtremes(const Harmonics& harmonics);

struct ModelShape {
  bool fitted = false;
  double amplitude = 0.0;  // mag, peak to peak
  std::optional<double> amplitudeSigma;
  double epochMinimumLight = 0.0;  // days, as the input's times: the faintest point of the model
  std::int32_t maxima = 0;         // per cycle
  Harmonics harmonics;
};

// The exact fit at `periodHours` and `order` and its shape. The epoch is the faintest point of
// the cycle nearest the weighted mean time, where it is least correlated with the period.
ModelShape modelShape(const ObservationSet& set, double periodHours, std::int32_t order);

// The harmonics of a fit's coefficients (the zero points first, one per light curve).
Harmonics harmonicsOf(std::span<const float> coefficients, std::int32_t zeroPoints, std::int32_t order);

}  // namespace lcfit::analysis
