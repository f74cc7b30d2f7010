#pragma once
// The periodogram picture: DSP against trial period, one line per run, order stepping as
// points, the deepest minima marked and numbered.

#include <span>
#include <string>

#include "lcplot/periodogram.h"
#include "lcplot/picture.h"

namespace lcfit::lcplot {

void drawPeriodogram(Picture& picture, const std::string& scanName, const Periodogram& periodogram,
                     std::span<const Minimum> minima);

}  // namespace lcfit::lcplot
