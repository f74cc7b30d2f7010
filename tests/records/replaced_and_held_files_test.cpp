// Files replaced whole by a rename, and the file held by one process, on real temporary files.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "records/fatal_error.h"
#include "records/held_file.h"
#include "records/replacement_file.h"
#include "tests/records/record_test_support.h"

namespace lcfit {
namespace {

namespace fs = std::filesystem;
using lcfit::testing::ScratchDirectory;

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string folderOf(const ScratchDirectory& directory) { return directory.file(""); }

TEST(ReplacementFile, TakesItsNameOnlyWhenCommitted) {
  ScratchDirectory directory;
  const std::string name = directory.write("A.CMP", "earlier");
  ReplacementFile file(name);
  file.sink().putRecord("new", false);
  file.finish();
  // Until the commit, the name holds the earlier file and the new one is a hidden temporary.
  EXPECT_EQ(ScratchDirectory::contents(name), "earlier");
  EXPECT_EQ(entriesOf(folderOf(directory)).size(), 2u);
  file.commit();
  EXPECT_EQ(ScratchDirectory::contents(name), "new\r\n");
  EXPECT_EQ(ScratchDirectory::contents(name + "~"), "earlier");
  EXPECT_EQ(entriesOf(folderOf(directory)), (std::vector<std::string>{"A.CMP", "A.CMP~"}));
}

// A device under the name is written into and stays the device: no temporary, nothing put aside.
TEST(ReplacementFile, ADeviceIsWrittenIntoNeverPutAside) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  ScratchDirectory directory;
  const std::string name = directory.file("NUL");
  ASSERT_EQ(::mknod(name.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);  // the null device
  ReplacementFile file(name);
  file.sink().putRecord("discarded", false);
  file.finish();
  file.commit();
  EXPECT_TRUE(fs::is_character_file(name));
  EXPECT_EQ(entriesOf(folderOf(directory)), (std::vector<std::string>{"NUL"}));
}

TEST(ReplacementFile, AnAbandonedFileLeavesNothingBehind) {
  ScratchDirectory directory;
  const std::string name = directory.write("A.CMP", "earlier");
  {
    ReplacementFile file(name);
    file.sink().putRecord("half", false);
  }
  EXPECT_EQ(entriesOf(folderOf(directory)), (std::vector<std::string>{"A.CMP"}));
  EXPECT_EQ(ScratchDirectory::contents(name), "earlier");
}

// The second of two files fails while it is written (the file size limit stands for a full
// disk): neither replaces its name, and both earlier files stay.
TEST(ReplacementFile, ASetIsReplacedWholeOrNotAtAll) {
  ScratchDirectory directory;
  const std::string small = directory.write("S.FAZ", "earlier small");
  const std::string large = directory.write("L.CMP", "earlier large");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  bool refused = false;
  {
    ReplacementFile first(small);
    ReplacementFile second(large);
    first.sink().putRecord("fits", false);
    rlimit limit = saved;
    limit.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    try {
      for (int i = 0; i < 100; ++i) second.sink().putRecord(std::string(40, 'x'), false);
    } catch (const FatalError& error) {
      refused = true;
      EXPECT_EQ(std::string(error.what()), "Device full error in file " + large);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
  }
  std::signal(SIGXFSZ, savedSignal);
  EXPECT_TRUE(refused);
  EXPECT_EQ(entriesOf(folderOf(directory)), (std::vector<std::string>{"L.CMP", "S.FAZ"}));
  EXPECT_EQ(ScratchDirectory::contents(small), "earlier small");
  EXPECT_EQ(ScratchDirectory::contents(large), "earlier large");
}

TEST(ReplacementFile, AFolderThatDoesNotExistNamesTheFile) {
  ScratchDirectory directory;
  const std::string name = directory.file("missing/A.CMP");
  try {
    ReplacementFile file(name);
    ADD_FAILURE() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "File not found error in file " + name);
  }
}

TEST(HeldFile, ASecondHolderIsRefusedAndChangesNothing) {
  ScratchDirectory directory;
  const std::string name = directory.write("S.SCN", "earlier\r\n");
  auto first = createHeldFile(name);
  first->putRecord("first", false);
  try {
    createHeldFile(name);
    ADD_FAILURE() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "File in use error in file " + name);
    EXPECT_EQ(error.errorNumber(), 1012);
  }
  EXPECT_EQ(ScratchDirectory::contents(name), "first\r\n");
  EXPECT_EQ(ScratchDirectory::contents(name + "~"), "earlier\r\n");
  // Closed, the file is free again; the new holder puts it aside in turn.
  first->close();
  first.reset();
  auto second = createHeldFile(name);
  EXPECT_EQ(ScratchDirectory::contents(name + "~"), "first\r\n");
  EXPECT_EQ(ScratchDirectory::contents(name), "");
}

// An empty earlier file (a load without a fit) is not put aside: NAME~ keeps the last scan that
// held anything, however often the star is loaded again.
TEST(HeldFile, AnEmptyEarlierFileLeavesTheEarlierVersionAlone) {
  ScratchDirectory directory;
  const std::string name = directory.write("S.SCN", "scanned\r\n");
  for (int load = 0; load < 3; ++load) {
    auto held = createHeldFile(name);
    held->close();
  }
  EXPECT_EQ(ScratchDirectory::contents(name), "");
  EXPECT_EQ(ScratchDirectory::contents(name + "~"), "scanned\r\n");
  EXPECT_EQ(entriesOf(folderOf(directory)), (std::vector<std::string>{"S.SCN", "S.SCN~"}));
}

TEST(HeldFile, AFolderUnderTheEarlierNameIsRefusedBeforeAnythingIsRenamed) {
  ScratchDirectory directory;
  const std::string name = directory.write("S.SCN", "earlier\r\n");
  fs::create_directory(name + "~");
  try {
    createHeldFile(name);
    ADD_FAILURE() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "Protected file error in file " + name);
  }
  EXPECT_EQ(ScratchDirectory::contents(name), "earlier\r\n");
}

}  // namespace
}  // namespace lcfit
