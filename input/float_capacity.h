#pragma once
// How many observations 32-bit sums fit well. The fit's running sums add one term per
// observation, each rounded to float; how soon they lose the DSP depends on the magnitudes, the
// uncertainties and the signal, but in every case measured (a sinusoid of 0.1 mag with noise
// equal to its errors, magnitudes 1 to 18, errors 0.005 to 0.05, 30 days, order 1) the 32-bit
// DSP stayed within 10^-4 of the double-precision one up to 2 x 10^4 observations and was off
// by 0.4% to 6% at 3 x 10^4 to 6 x 10^4 for errors of 0.02 mag and below (by 1% from 3 x 10^5
// for 0.05). A file of more than kMostObservationsFitWell = 2^14 = 16,384 observations, half the
// smallest count that lost a per cent, is said to hold more than the arithmetic supports.

#include <cstdint>

namespace lcfit {

inline constexpr std::int64_t kMostObservationsFitWell = std::int64_t{1} << 14;

}  // namespace lcfit
