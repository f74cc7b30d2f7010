#include "fit/harmonic.h"

#include <cmath>

#include "records/rounding.h"

namespace lcfit {

float harmonicAngle(std::int64_t k, float phaseAngle) { return rounded::product(k, phaseAngle); }

SineCosine storedSineCosine(float angle) {
  const rounded::Extended theta = rounded::widen(angle);
  return {static_cast<float>(std::sin(theta)), static_cast<float>(std::cos(theta))};
}

SineCosine harmonicSineCosine(std::int64_t k, float phaseAngle) {
  return storedSineCosine(harmonicAngle(k, phaseAngle));
}

}  // namespace lcfit
