#pragma once
// The phase angles of the observations at a trial period, for the design matrix: every angle is
// phaseAngle(t, P) (fit/fit_once.h), on the path fastPathEnabled() chooses.

#include <cstddef>
#include <span>

namespace lcfit {

// out(i) = phaseAngle(centredTimes(i), periodDays).
void phaseAngles(std::span<const double> centredTimes, double periodDays, std::span<float> out);

namespace fast {
// The same from double vector lanes, recomputing on the reference path the few angles that
// double cannot decide; returns how many. Requires fastKernelsSupported().
std::size_t phaseAngles(std::span<const double> centredTimes, double periodDays, std::span<float> out);
}  // namespace fast

}  // namespace lcfit
