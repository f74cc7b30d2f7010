/*
 * Derives a fit's spare observations from its parameter count and builds the refusal text from
 * that same test, so the yes/no answer and the message agree.
 */
#include "analysis/parameter_count.h"

namespace lcfit::analysis {

std::int64_t parameterCount(std::int32_t lightCurves, std::int32_t order) {
  // Widened before doubling, so a large order cannot overflow 32 bits. One light curve at order 3
  // gives 7.
  return std::int64_t{lightCurves} + 2 * std::int64_t{order};
}

std::int64_t degreesOfFreedom(const ObservationSet& set, std::int32_t order) {
  return std::int64_t{set.NTOT()} - parameterCount(set.NLC(), order);
}

bool enoughObservations(const ObservationSet& set, std::int32_t order) { return degreesOfFreedom(set, order) >= 1; }

std::optional<std::string> tooFewObservations(const ObservationSet& set, std::int32_t order) {
  if (enoughObservations(set, order)) return std::nullopt;
  return std::to_string(set.NTOT()) + " observations are too few for " + std::to_string(set.NLC()) +
         " zero points and order " + std::to_string(order);
}

}  // namespace lcfit::analysis
