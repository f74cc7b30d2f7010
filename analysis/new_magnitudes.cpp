/*
 * Copies a set's curves into import records with replaced magnitudes and has the import code build
 * a new set from them.
 */
#include "analysis/new_magnitudes.h"

#include "import/observation_input.h"

namespace lcfit::analysis {

ObservationSet withMagnitudes(const ObservationSet& set, std::span<const double> magnitudes) {
  import::ImportedSet imported;
  imported.title = set.title;
  std::size_t i = 0;
  for (const LightCurve& curve : set.lightCurves) {
    import::ImportedCurve piece;
    piece.label = curve.label;
    piece.phaseText = curve.phaseText;
    // The index i runs on across the curves, and magnitudes is read unchecked, so it needs a value
    // for each observation.
    for (std::int32_t n = 0; n < curve.count; ++n, ++i) {
      const Observation& obs = set.observations[i];
      piece.observations.push_back(
          {.time = obs.time, .magnitude = magnitudes[i], .uncertainty = obs.uncertainty, .line = 0});
    }
    imported.curves.push_back(std::move(piece));
  }
  return import::observationSetFrom(imported);
}

}  // namespace lcfit::analysis
