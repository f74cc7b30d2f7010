// The installed program: `cmake --install` of this build into a fresh prefix (what `make
// install` does), then the typical ROAD session run from a data folder elsewhere. Transcript and
// files must be those of that dialogue case, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// The relative targets of a Markdown page's links and pictures: `[text](target)`, without an
// address (http:, mailto:) or an anchor of its own.
std::vector<std::string> relativeLinks(const std::string& page) {
  std::vector<std::string> links;
  for (std::size_t at = page.find("]("); at != std::string::npos; at = page.find("](", at + 2)) {
    const std::size_t start = at + 2;
    const std::size_t end = page.find_first_of(")# \t\n", start);
    if (end == std::string::npos || end == start) continue;
    const std::string target = page.substr(start, end - start);
    if (target.find(':') == std::string::npos) links.push_back(target);
  }
  return links;
}

TEST(Install, EveryLinkOfTheInstalledPagesResolvesThere) {
  TempDir temp;
  const fs::path prefix = temp.path() / "prefix";
  const std::string install = std::string("'") + LCFIT_CMAKE_COMMAND + "' --install '" +
                              LCFIT_BUILD_DIR + "' --prefix '" + prefix.string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;

  const fs::path doc = prefix / "share/doc/lcfit";
  std::vector<fs::path> pages{doc / "README.md"};
  for (const auto& entry : fs::directory_iterator(doc / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  // Every page of the source tree is installed, not only those the README names today.
  for (const auto& entry : fs::directory_iterator(fs::path(LCFIT_SOURCE_DIR) / "docs"))
    EXPECT_TRUE(fs::exists(doc / "docs" / entry.path().filename())) << entry.path();

  std::size_t checked = 0;
  for (const fs::path& page : pages) {
    for (const std::string& target : relativeLinks(readFile(page))) {
      EXPECT_TRUE(fs::exists(page.parent_path() / target)) << page << " links to " << target;
      ++checked;
    }
  }
  // The README links to every page and to a picture; a reader that found none would pass above.
  EXPECT_GE(checked, 10u);
}

}  // namespace
}  // namespace lcfit::e2e
