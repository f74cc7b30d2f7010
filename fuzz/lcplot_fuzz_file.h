#pragma once
// A private file for the lcplot fuzz targets: the readers take file names, so each input is
// written to one file of the target's own directory, which is removed when the fuzzer ends.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace lcfit_fuzz {

inline const std::filesystem::path& fuzzDirectory() {
  static const std::filesystem::path dir = [] {
    char pattern[] = "/tmp/lcfit-fuzz-lcplot-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::filesystem::path(made);
  }();
  // Registered after `dir` is made, so it runs before `dir` is destroyed.
  [[maybe_unused]] static const int cleanup = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
  return dir;
}

// Writes the bytes to NAME in the private directory and gives its path.
inline std::string writeFuzzFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = fuzzDirectory() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path.string();
}

}  // namespace lcfit_fuzz
