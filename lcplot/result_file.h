#pragma once
// What lcplot takes from lcfit's result file and summary file: the solution, the model curve
// and the phased observations of every light curve; the per-light-curve summaries.

#include <string>
#include <vector>

namespace lcfit::lcplot {

struct PhasedPoint {
  double phaseTime = 0.0;  // hours since phase zero; the first tenth is repeated one period on
  double magnitude = 0.0;  // relative magnitude: the light curve's zero point taken off
  double uncertainty = 0.0;
};

struct PhasedCurve {
  std::string label;  // 12 characters as written, trailing blanks included
  std::vector<PhasedPoint> points;
};

struct ModelPoint {
  double phaseTime = 0.0;
  double magnitude = 0.0;
};

struct ResultFile {
  int NLC = 0;
  int NTOT = 0;  // counted from the data lines where the file's field is full of asterisks
  int fitOrder = 0;
  double T0 = 0.0;
  double period = 0.0;  // hours
  double DSP = 0.0;
  double PE = 0.0;
  std::vector<double> coefficients;  // zero points of light curves 1..NLC, then sine, cosine, ...
  std::string title;                 // 9 characters as written
  std::vector<ModelPoint> model;     // 221 points over 1.1 periods
  std::vector<PhasedCurve> curves;   // in file order: light curve NLC first, light curve 1 last
};

// Throws InputError naming the file and the record for anything that is not a complete
// result file.
ResultFile readResultFile(const std::string& name);
// The same from records already read (`name` for the messages).
ResultFile readResultRecords(const std::string& name, std::vector<std::string> records);

struct CurveSummary {
  std::string phaseText;
  double zeroPoint = 0.0;
  double PE = 0.0;
  std::string label;
};

// The summary file, one line per light curve in the order of the result file's blocks. Throws
// InputError when it does not belong to `result` (another count or other labels).
std::vector<CurveSummary> readSummaryFile(const std::string& name, const ResultFile& result);
std::vector<CurveSummary> readSummaryRecords(const std::string& name, const std::vector<std::string>& records,
                                             const ResultFile& result);

// The model's relative magnitude at a phase angle (radians), from the coefficients.
double modelMagnitude(const ResultFile& result, double phaseAngle);

}  // namespace lcfit::lcplot
