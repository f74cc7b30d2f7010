// Which existing entries a command replaces under --force: files and links, never a folder; a
// device or a pipe is written into (a rename would put a plain file in the place of /dev/null).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "records/replacement_file.h"

namespace lcfit {
namespace {

TEST(RefusalToWrite, ReplacesFilesAndLinksUnderForceAndWritesIntoDevices) {
  char pattern[] = "/tmp/lcscan-refusal-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string file = dir / "table.csv", link = dir / "link.csv", fifo = dir / "fifo.csv",
                    folder = dir / "folder", absent = dir / "absent.csv";
  std::ofstream(file) << "x\n";
  std::filesystem::create_symlink(file, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);

  EXPECT_EQ(refusalToWrite(absent, false), "");
  EXPECT_EQ(refusalToWrite(file, true), "");
  EXPECT_FALSE(isDeviceOrPipe(file));
  EXPECT_EQ(refusalToWrite(link, true), "");
  EXPECT_EQ(refusalToWrite(file, false), file + " exists (--force replaces it, keeping the earlier file as " + file + "~)");
  for (const bool force : {false, true}) {
    EXPECT_EQ(refusalToWrite(fifo, force), "");
    EXPECT_TRUE(isDeviceOrPipe(fifo));
    EXPECT_EQ(refusalToWrite("/dev/null", force), "");
    EXPECT_TRUE(isDeviceOrPipe("/dev/null"));
    EXPECT_EQ(refusalToWrite(folder, force), folder + " is a folder");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lcfit::lcscan
