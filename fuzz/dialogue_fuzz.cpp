// Runs the whole dialogue on arbitrary console input against a small observation file, in a
// private directory that also holds a folder with a copy of it, so that names with a path reach
// real folders. Names that could leave the private directory (an absolute path, "../") are
// not run.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/program.h"
#include "records/layout.h"
#include "records/source.h"

namespace fs = std::filesystem;

namespace {

const char kStar[] =
    "TESTSTAR NIGHT-ONE                 PH 0.1\r\n"
    "V         50000.10000        9.0000.010\r\n"
    "V         50000.20000        9.1000.012\r\n"
    "V         50000.30000        9.2000.010\r\n"
    "V         50000.35000        9.1500.020\r\n"
    "\r\n"
    "V         50001.30000        9.6000.010\r\n"
    "V         50001.40000        9.5000.010\r\n"
    "*\r\n";

const fs::path& workDir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/lcfit-fuzz-dialogue-XXXXXX";
    const fs::path made = ::mkdtemp(pattern);
    fs::current_path(made);
    return made;
  }();
  // The fuzzer ends through exit(): leave no directory behind in /tmp. Registered after `dir`
  // is made, so it runs before `dir` is destroyed.
  [[maybe_unused]] static const int cleanup = std::atexit([] {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  });
  return dir;
}

// True when a line, read as a settings line, asks for more than a hundred fits. Runs of up to
// 99999 fits are valid, but at a tenth of a millisecond per fit in this build they would pass
// the fuzzer's time limit for one input and be taken for a hang; longer runs only repeat the
// same steps.
bool asksForLongRun(const std::string& input) {
  static const lcfit::RecordLayout settings = lcfit::parseLayout("(I5, 2F10.5, I5, F10.2)");
  std::istringstream lines(input);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::int32_t order = 0;
    std::int32_t length = 0;
    double period = 0.0;
    double increment = 0.0;
    float scale = 0.0f;
    const lcfit::Target targets[] = {&order, &period, &increment, &length, &scale};
    lcfit::MemorySource source(line.substr(0, 132));
    const lcfit::ReadOutcome outcome = lcfit::readRecords(
        source, settings, targets, {.endOfInput = true, .conversionFailure = true});
    if (outcome == lcfit::ReadOutcome::Done && length > 100) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // File names stay inside the private directory, and some forty lines of short runs keep every
  // input quick.
  if (input.empty() || input.find("../") != std::string::npos || input.front() == '/' ||
      input.find("\n/") != std::string::npos)
    return 0;
  if (std::count(input.begin(), input.end(), '\n') > 40) return 0;
  if (asksForLongRun(input)) return 0;

  const fs::path& dir = workDir();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored))
    fs::remove_all(entry.path(), ignored);
  std::ofstream(dir / "STAR.V", std::ios::binary) << kStar;
  std::ofstream(dir / "B.V", std::ios::binary) << "V         50000.10000        9.0000.010\r\n";
  fs::create_directories(dir / "sub" / "deep", ignored);
  std::ofstream(dir / "sub" / "S.V", std::ios::binary) << kStar;

  std::istringstream keyboard(input);
  std::ostringstream screen, errors;
  lcfit::runProgram(keyboard, screen, errors);
  return 0;
}
