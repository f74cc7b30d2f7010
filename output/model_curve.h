#pragma once
// The fitted curve over 1.1 cycles, for the plotting program: phase time and relative magnitude.

#include "output/fitted_model.h"
#include "output/output_layouts.h"
#include "records/sink.h"

namespace lcfit {

// Writes 221 lines of phase time (hours) and H(phi), from phase 0 in steps of 1/200 cycle. Phase
// time and angle grow by repeated 32-bit addition, as the plotted curve always has.
void writeModelCurve(RecordSink& resultFile, const FittedModel& model);

}  // namespace lcfit
