// Reads arbitrary bytes as the summary file beside a fixed result file of two light curves,
// made by the dialogue once at start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "driver/program.h"
#include "fuzz/lcplot_fuzz_file.h"
#include "lcplot/input_error.h"
#include "lcplot/result_file.h"

using namespace lcfit::lcplot;
namespace fs = std::filesystem;

namespace {

// Two curves of four observations. The fields stand in fixed columns and may touch, as in
// 9.1450.010, which is 9.145 followed by 0.010, so the spacing must be kept.
const char kStar[] =
    "STAR     NIGHT-ONE                 PH 0.1\r\n"
    "V         50000.30000        9.1450.010\r\n"
    "V         50000.36200        8.8200.010\r\n"
    "V         50000.42400        8.7150.010\r\n"
    "V         50000.48600        8.9000.010\r\n"
    "STAR     NIGHT-TWO                 PH 0.5\r\n"
    "V         50001.31000        9.6900.012\r\n"
    "V         50001.36800        9.5390.012\r\n"
    "V         50001.42600        9.2300.012\r\n"
    "V         50001.48400        9.0880.012\r\n"
    "*\r\n";

// The program runs inside the private directory because the names typed to it carry no path; the
// old working directory is restored before the result is read.
const ResultFile& fixedResult() {
  static const ResultFile result = [] {
    const fs::path dir = lcfit_fuzz::fuzzDirectory();
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    // One less than sizeof leaves the closing NUL of the literal out of the file.
    lcfit_fuzz::writeFuzzFile("STAR.V", reinterpret_cast<const std::uint8_t*>(kStar), sizeof kStar - 1);
    std::istringstream keyboard("STAR\n1,8.5,0.002,1\nA\nFIT\nX\n");
    std::ostringstream screen, errors;
    lcfit::runProgram(keyboard, screen, errors);
    fs::current_path(previous);
    return readResultFile((dir / "FIT.CMP").string());
  }();
  return result;
}

}  // namespace

// The fixed result is fetched outside the try block, so a failure to read it is not taken for
// rejected input. FIT.FAZ is written afterwards and replaces whatever stood there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ResultFile& result = fixedResult();
  const std::string path = lcfit_fuzz::writeFuzzFile("FIT.FAZ", data, size);
  try {
    const std::vector<CurveSummary> summaries = readSummaryFile(path, result);
    // An accepted summary has one entry per curve of the result, in the same order and with the
    // same labels.
    if (summaries.size() != result.curves.size()) std::abort();
    for (std::size_t k = 0; k < summaries.size(); ++k)
      if (summaries[k].label != result.curves[k].label) std::abort();
  } catch (const InputError&) {
  }
  return 0;
}
