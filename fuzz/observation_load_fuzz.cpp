// Loads arbitrary bytes as an observation file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "input/load_observations.h"
#include "records/fatal_error.h"

using namespace lcfit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char pattern[] = "/tmp/lcfit-fuzz-load-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    return std::string(pattern);
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  std::ostringstream screen;
  ConsoleSink console(screen);
  ObservationSet set;
  try {
    auto source = FileSource::open(path);
    readObservations(*source, console, set);
  } catch (const FatalError&) {
    // A malformed number ends the run with its report; that is the expected outcome.
  }
  return 0;
}
