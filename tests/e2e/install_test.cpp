// The installed program: `cmake --install` of this build into a fresh prefix (what `make
// install` does), then the typical ROAD session run from a data folder elsewhere. Transcript and
// files must be those of that dialogue case, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_binary.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kTypical = fs::path(LCFIT_SOURCE_DIR) / "tests/e2e/cases/typical_use_road";

TEST(Install, PutsTheProgramAndTheReadmeUnderThePrefix) {
  TempDir temp;
  const fs::path prefix = temp.path() / "prefix";
  const std::string install = std::string("'") + LCFIT_CMAKE_COMMAND + "' --install '" +
                              LCFIT_BUILD_DIR + "' --prefix '" + prefix.string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;

  const fs::path program = prefix / "bin/lcfit";
  ASSERT_TRUE(fs::is_regular_file(program));
  EXPECT_EQ(::access(program.c_str(), X_OK), 0);
  EXPECT_EQ(readFile(prefix / "share/doc/lcfit/README.md"),
            readFile(fs::path(LCFIT_SOURCE_DIR) / "README.md"));
  // The commands beside it, lcscan among them.
  for (const char* command : {"lcscan", "lcimport", "lcplot"})
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / command)) << command;
  // Every installed program can be run.
  for (const auto& entry : fs::directory_iterator(prefix / "bin"))
    EXPECT_EQ(::access(entry.path().c_str(), X_OK), 0) << entry.path();

  // A data folder that is neither the build nor the source folder, the program found on PATH.
  const fs::path data = temp.path() / "data";
  fs::create_directory(data);
  fs::copy_file(fs::path(LCFIT_SOURCE_DIR) / "tests/e2e/fixtures/ROAD.V", data / "ROAD.V");
  const std::string command = "cd '" + data.string() + "' && PATH='" + (prefix / "bin").string() +
                              "':\"$PATH\" lcfit < '" + (kTypical / "dialogue").string() +
                              "' > ../stdout 2> ../stderr";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(temp.path() / "stdout"), readFile(kTypical / "expected/stdout"));
  EXPECT_EQ(readFile(temp.path() / "stderr"), "");
  for (const char* name : {"ROAD.SCN", "ROADFIT.CMP", "ROADFIT.FAZ"})
    EXPECT_EQ(readFile(data / name), readFile(kTypical / "expected/files" / name)) << name;
}

}  // namespace
}  // namespace lcfit::e2e
