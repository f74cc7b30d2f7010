// Loads arbitrary bytes as an observation file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  // The fuzzer ends through exit(): leave no file behind in /tmp. Registered after `path` is
  // made, so it runs before `path` is destroyed.
  [[maybe_unused]] static const int cleanup = std::atexit([] { std::remove(path.c_str()); });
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
