#pragma once
// The scan file's record of one fit (period and DSP), as the dialogue's run writes it and
// lcscan's --scn writes it for another program to read alike.

#include "records/sink.h"

namespace lcfit {

void writeScanRecord(RecordSink& scanFile, double period, float dsp);

}  // namespace lcfit
