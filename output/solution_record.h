#pragma once
// The solution record at the head of the result file, and its copy on the console.

#include "fit/fit_solution.h"
#include "input/observation_set.h"
#include "output/reported_fit.h"
#include "records/sink.h"

namespace lcfit {

// The file copy starts its lines with "NLC =", "P =" and "F"; the console copy puts a blank in
// front of each as spacing control, so that the screen shows the text of the file line for line.
enum class SolutionRecordCopy { File, Console };

// Writes NLC, NTOT, the reported order, T0, the reported period, DSP, PE and the coefficients
// c(1)..c(parameterCount), nine to a line.
void writeSolutionRecord(RecordSink& sink, SolutionRecordCopy copy, const ObservationSet& set,
                         const FitSolution& solution, ReportedFit fit);

}  // namespace lcfit
