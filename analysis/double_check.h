#pragma once
// Every fit the analysis reports, evaluated again in double precision: the same model (a zero
// point per light curve plus the Fourier series in the phase of the period, weighted by
// 1 / uncertainty) from the same stored values, solved by Eigen's column-pivoting Householder QR.
// Where the 32-bit fit and this one disagree beyond what 32-bit rounding allows, the double
// values are the ones reported (see precisionBound).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/period_scan.h"
#include "fit/fit_once.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct DoubleFit {
  bool determined = false;  // full rank in double precision
  std::int32_t rank = 0;
  double chiSquare = 0.0;  // the weighted residual sum of squares
  double dsp = 0.0;        // sqrt(chiSquare / degrees of freedom)
  double pe = 0.0;         // dsp x the weighted mean error
  // The zero points, then sine and cosine of each harmonic, as the 32-bit fit orders them.
  std::vector<double> coefficients;
  // ||b|| / ||r||: how far the fit's right-hand side stands above its residual (the cancellation
  // that 32-bit sums of the weighted magnitudes must survive), and the condition estimate
  // |R(1,1)| / |R(N,N)| of the pivoted triangle.
  double rhsOverResidual = 0.0;
  double condition = 0.0;
};

DoubleFit fitInDouble(const ObservationSet& set, double periodHours, std::int32_t order);

// The largest relative difference of the 32-bit DSP from the double one that rounding explains:
// 4 u (1 + kappa) ||b|| / ||r||, with u = 2^-24, b the weighted magnitudes and r the residual.
// Storing b in 32 bits alone moves the residual by up to u ||b||, the DSP by u ||b|| / ||r|| of
// it, and the system's condition kappa amplifies a perturbation of the matrix as much (to first
// order); the factor 4 allows for the elimination's own roundings. Measured on this machine:
// the fits of the real photometry in tests/realdata (orders 1-6, periods from 2 h to the
// baseline) differ from double by at most 0.10 of this bound; a sinusoid of 0.1 mag with noise
// equal to its errors (magnitudes 1 to 18, errors 0.005 to 0.05) by at most 0.14 of it up to
// 2 x 10^4 observations, and by 19 to 1,400 times it from 3 x 10^4 (magnitude 14.5, errors
// 0.02: DSP 1.008 at 3 x 10^4, 1.337 at 10^5, against 0.999), where the sums have lost the answer.
double precisionBound(const DoubleFit& reference);

// The comparison of a 32-bit fit with the double evaluation.
struct PrecisionCheck {
  bool checked = false;          // a double fit was made (the 32-bit fit was fitted)
  bool usesDouble = false;       // the double values replace the 32-bit ones
  double bound = 0.0;            // precisionBound
  double difference = 0.0;       // |DSP32 - DSP64| / DSP64
  DoubleFit reference;
  // Why the double values are reported, or why no double fit was made where one was due (the
  // design matrix would pass kMostDoubleEntries); empty otherwise.
  std::string reason;
};

// The largest design matrix evaluated in double precision: 2^26 entries, 512 MiB, and as much
// again for the factorisation.
inline constexpr std::int64_t kMostDoubleEntries = std::int64_t{1} << 26;

// The scan's points at `periods` from double-precision fits (status 0 where determined).
std::vector<ScanPoint> scanInDouble(const ObservationSet& set, std::span<const double> periods, std::int32_t order);

PrecisionCheck checkPrecision(const ObservationSet& set, double periodHours, std::int32_t order,
                              const TrialFit& fit);

}  // namespace lcfit::analysis
