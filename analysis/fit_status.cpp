/*
 * Sorts the solver's integer status and the memory check into three outcomes and words the outcome
 * and its cause; statusOf and statusReason must be given the same two values, or the state and its
 * message disagree.
 */
#include "analysis/fit_status.h"

namespace lcfit::analysis {

std::string_view statusName(FitStatus status) {
  switch (status) {
    case FitStatus::fitted:
      return "fitted";
    case FitStatus::notDetermined:
      return "not determined";
    case FitStatus::noFit:
      break;
  }
  return "no fit";
}

FitStatus statusOf(std::int32_t solverStatus, bool tablesTooLarge) {
  if (tablesTooLarge || solverStatus < 0) return FitStatus::noFit;
  return solverStatus == 0 ? FitStatus::fitted : FitStatus::notDetermined;
}

std::string statusReason(std::int32_t solverStatus, bool tablesTooLarge, std::int32_t parameters) {
  if (tablesTooLarge) return "the tables would not fit in the memory";
  if (solverStatus == -2) return "more parameters than observations";
  if (solverStatus == -1) return "no parameter, or every column of the fit is zero";
  // A positive status is the rank reached: status 3 with 9 parameters gives notDetermined in
  // statusOf and "only 3 of the 9" here.
  if (solverStatus > 0) {
    return "not determined: the observations tell only " + std::to_string(solverStatus) + " of the " +
           std::to_string(parameters) +
           " parameters apart at this period in 32-bit arithmetic (condition above 4096)";
  }
  return "";
}

}  // namespace lcfit::analysis
