#pragma once
// The two texts of a successful fit, its scan record and its progress line. They depend on
// nothing but the trial, the fit and two figures fixed for the run, so the worker that computes
// a fit can also render them, and the writing stage only puts the finished records out in order.

#include <cstdint>
#include <string>

#include "fit/fit_once.h"
#include "fit/fit_plan.h"
#include "fit/trial_text.h"
#include "records/sink.h"

namespace lcfit {

// What the progress lines of a run show besides the fits; fixed when the run starts.
struct RunFigures {
  float barFactor = 0.0f;  // 30 / plotScale in 32 bits (runBarFactor)
  std::int32_t scanLength = 0;
};

// Everything one progress line shows.
struct ProgressFigures {
  std::int32_t fitOrder = 0;
  double period = 0.0;
  float DSP = 0.0f;
  float PE = 0.0f;
  float scaledPE = 0.0f;
  std::int32_t step = 0;
  RunFigures run;
};

void writeProgressLine(RecordSink& console, const ProgressFigures& figures);

// Renders the texts of a trial as the direct writes of the writing stage would make them (the
// same layouts, the same values). `text` is reused: its storage stays, so a run allocates little.
void renderFitText(const Trial& trial, const TrialFit& fit, const RunFigures& run, FitText& text);

// The 30-column scatter bar with "+" where the DSP falls on the plot scale (no mark for a
// position of 0 or a DSP that is not finite).
std::string scatterBar(float barFactor, float dsp);

// Position of the "+" (0 = none), clamped to 0..30.
std::int32_t barPosition(float barFactor, float dsp);

}  // namespace lcfit
