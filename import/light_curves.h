#pragma once
// Puts the imported light curves into the order lcfit groups them in: every light curve's
// observations in time order, split into pieces wherever the times jump by more than a gap.

#include <optional>

#include "import/imported_set.h"

namespace lcfit::import {

// Observations with equal times keep their file order. Light curves left without an
// observation are dropped (lcfit opens a light curve only with an observation). With a gap,
// each piece's label gets the whole day of its first time.
void arrangeCurves(ImportedSet& set, std::optional<double> nightGapHours);

std::size_t observationCount(const ImportedSet& set);

}  // namespace lcfit::import
