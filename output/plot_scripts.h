#pragma once
// Command lines for the external plotting program that reads the result file: a header before
// the model curve, a header before each light curve's data lines, and a trailer at the end.
// They go to the result file only.

#include <cstdint>
#include <string>

#include "records/sink.h"

namespace lcfit {

// Fifteen lines; the last names the fit "<order>th Order Fit".
void writePlotHeader(RecordSink& resultFile, std::int32_t fitOrder);

// Eight lines; blockNumber is NLC - L + 2 for light curve L (the model curve is block 1).
// The label is written with all its 12 characters, trailing blanks included.
void writeBlockHeader(RecordSink& resultFile, std::int32_t blockNumber, const std::string& label);

// Fifteen lines: axis texts (T0 follows the digits "24" of the time axis) and the title with
// the period in hours.
void writePlotTrailer(RecordSink& resultFile, double T0, const std::string& title,
                      float periodHours);

}  // namespace lcfit
