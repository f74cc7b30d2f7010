#pragma once
// Several signals fitted together (lcscan --signals, or lcplot --fold P1,P2,...) and drawn signal
// by signal: each folded on its own period with the others taken out, one phase panel each.

#include <span>
#include <string>
#include <vector>

#include "input/observation_set.h"
#include "lcplot/fold.h"
#include "lcplot/picture.h"
#include "lcplot/scan_file.h"

namespace lcfit::lcplot {

struct SignalFold {
  MarkedPeriod signal;
  // The observations less the other signals' parts of the joint fit (the zero points shared, at
  // the signals' periods as given), fitted at this signal's period and order by the dialogue's
  // engine: its harmonics and the zero points are those of the joint fit, to 32-bit precision.
  ObservationSet observations;
  Fold fold;
};

// Throws InputError naming `name` when the signals cannot be fitted together (too few
// observations, columns that are not independent) or one of them cannot be folded.
std::vector<SignalFold> foldSignals(const std::string& name, const ObservationSet& set,
                                    std::span<const MarkedPeriod> signals);

// One page, a phase panel (with its residuals) per signal, top to bottom; each panel's title
// names the signal ("STAR   f2 of 3: P = 8.216302 h, 4 harmonics, the others taken out").
void drawSignalFolds(const std::string& output, PictureFormat format, std::span<const SignalFold> folds,
                     const std::string& sourceName);

}  // namespace lcfit::lcplot
