// Reads arbitrary bytes as a result file; what is accepted must be a whole solution whose
// model lcplot can evaluate.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/lcplot_fuzz_file.h"
#include "lcplot/draw_phase.h"
#include "lcplot/input_error.h"
#include "lcplot/result_file.h"

using namespace lcfit::lcplot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = lcfit_fuzz::writeFuzzFile("FIT.CMP", data, size);
  ResultFile result;
  try {
    result = readResultFile(path);
  } catch (const InputError&) {
    return 0;
  }
  if (result.NLC < 1 || result.curves.size() != static_cast<std::size_t>(result.NLC)) std::abort();
  if (result.coefficients.size() != static_cast<std::size_t>(result.NLC + 2 * result.fitOrder)) std::abort();
  std::size_t points = 0;
  for (const PhasedCurve& curve : result.curves) points += curve.points.size();
  if (points < static_cast<std::size_t>(result.NTOT)) std::abort();  // the first tenth is repeated
  for (double angle : {0.0, 1.0, 3.0, 6.2})
    if (!std::isfinite(modelMagnitude(result, angle))) std::abort();
  peakToPeak(result);
  return 0;
}
