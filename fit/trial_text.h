#pragma once
// The texts a worker renders for a trial right after its fit, carried by the pipeline to the
// stage that writes them. The pipeline only clears and hands them on: what they hold is the
// caller's (the dialogue's run renders its scan record and progress line into them).

#include <cstdint>

#include "records/sink.h"

namespace lcfit {

struct FitText {
  // Set only for a successful fit of a positive period; otherwise the records are empty and
  // the writing stage decides the end of the run from the trial and the fit alone.
  bool rendered = false;
  std::int32_t fitOrder = 0;  // the order and period the texts were rendered for
  double period = 0.0;
  RenderedRecords scanRecord;
  RenderedRecords progressLine;
};

}  // namespace lcfit
