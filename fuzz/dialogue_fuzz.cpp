// Runs the whole dialogue on arbitrary console input against a small observation file, in a
// private directory.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/program.h"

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
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // File names stay inside the private directory, and a few lines keep every input quick
  // (a single line may ask for 99999 fits).
  if (input.find('/') != std::string::npos) return 0;
  if (std::count(input.begin(), input.end(), '\n') > 8) return 0;

  const fs::path& dir = workDir();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) fs::remove_all(entry.path(), ignored);
  std::ofstream(dir / "STAR.V", std::ios::binary) << kStar;
  std::ofstream(dir / "B.V", std::ios::binary) << "V         50000.10000        9.0000.010\r\n";

  std::istringstream keyboard(input);
  std::ostringstream screen, errors;
  lcfit::runProgram(keyboard, screen, errors);
  return 0;
}
