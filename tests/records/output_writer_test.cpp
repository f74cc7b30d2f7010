// The one output writer where its rules matter: links (to a file, a pipe, an open descriptor),
// the lock the dialogue holds on its scan file, temporaries left by a process that is gone, and
// which outputs of a run are one file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "records/fatal_error.h"
#include "records/held_file.h"
#include "records/output_clash.h"
#include "records/replacement_file.h"
#include "tests/records/record_test_support.h"

namespace lcfit {
namespace {

namespace fs = std::filesystem;
using lcfit::testing::ScratchDirectory;

std::vector<std::string> entriesOf(const ScratchDirectory& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory.file(""))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The number of a process that has ended (and been reaped), so that no process runs under it.
long endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

std::string readAll(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// A link under the name is put aside itself (the file it leads to stays as it was), and the
// temporary carries this process's number.
TEST(OutputWriter, ALinkToAFileIsPutAsideNotWrittenThrough) {
  ScratchDirectory directory;
  const std::string target = directory.write("mine", "mine");
  const std::string name = directory.file("T.csv");
  fs::create_symlink("mine", name);
  ReplacementFile file(name);
  EXPECT_EQ(fs::path(file.temporaryName()).filename().string().rfind(".T.csv.tmp-" + std::to_string(::getpid()) + "-", 0),
            0u)
      << file.temporaryName();
  file.write("new\n");
  file.commit();
  EXPECT_EQ(ScratchDirectory::contents(name), "new\n");
  EXPECT_FALSE(fs::is_symlink(name));
  EXPECT_EQ(fs::read_symlink(name + "~"), "mine");
  EXPECT_EQ(ScratchDirectory::contents(target), "mine");
}

// A link to a pipe, and a link to one of the process's open files (as /dev/stdout is), are
// written into: the link stays, nothing is put aside, no temporary appears. The dialogue's
// names put any link aside, as they always have.
TEST(OutputWriter, ALinkToAPipeOrAnOpenFileIsWrittenInto) {
  ScratchDirectory directory;
  const std::string fifo = directory.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string toFifo = directory.file("to-fifo.csv");
  fs::create_symlink(fifo, toFifo);
  {
    ReplacementFile file(toFifo);
    EXPECT_TRUE(file.direct());
    file.write("through the pipe\n");
    file.commit();
  }
  EXPECT_EQ(readAll(reader), "through the pipe\n");
  ::close(reader);

  // An open regular file by its number: the writes share its position, as the shell's
  // `> file` then `-o /dev/stdout` means, so what the descriptor writes after them follows.
  const std::string log = directory.file("log");
  const int descriptor = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::write(descriptor, "before\n", 7), 7);
  const std::string toDescriptor = directory.file("to-descriptor.csv");
  fs::create_symlink("/proc/self/fd/" + std::to_string(descriptor), toDescriptor);
  {
    ReplacementFile file(toDescriptor);
    EXPECT_TRUE(file.direct());
    file.write("records\n");
    file.commit();
  }
  ASSERT_EQ(::write(descriptor, "after\n", 6), 6);
  ::close(descriptor);
  EXPECT_EQ(ScratchDirectory::contents(log), "before\nrecords\nafter\n");
  EXPECT_TRUE(fs::is_symlink(toFifo));
  EXPECT_TRUE(fs::is_symlink(toDescriptor));

  const std::string dialogueName = directory.file("R.FAZ");
  fs::create_symlink("/dev/full", dialogueName);
  {
    ReplacementFile file(dialogueName, EarlierFile::KeptAsBackup, FileLock::None, LinkToStream::PutAside);
    EXPECT_FALSE(file.direct());
    file.sink().putRecord("written", false);
    file.commit();
  }
  EXPECT_EQ(ScratchDirectory::contents(dialogueName), "written\r\n");
  EXPECT_EQ(fs::read_symlink(dialogueName + "~"), "/dev/full");
  EXPECT_EQ(entriesOf(directory), (std::vector<std::string>{"R.FAZ", "R.FAZ~", "fifo", "log", "to-descriptor.csv",
                                                            "to-fifo.csv"}));
}

TEST(OutputWriter, APictureReplacesItsEarlierFileWithoutKeepingIt) {
  ScratchDirectory directory;
  const std::string name = directory.write("P.png", "earlier");
  ReplacementFile file(name, EarlierFile::Replaced);
  file.write("new");
  file.commit();
  EXPECT_EQ(ScratchDirectory::contents(name), "new");
  EXPECT_EQ(entriesOf(directory), (std::vector<std::string>{"P.png"}));
}

// The scan file a dialogue holds is refused before anything is written, with the cause the
// dialogue itself gives a second holder.
TEST(OutputWriter, TheScanFileADialogueHoldsIsInUse) {
  ScratchDirectory directory;
  const std::string name = directory.file("S.SCN");
  auto held = createHeldFile(name);
  held->putRecord("the dialogue's", false);
  try {
    ReplacementFile file(name, EarlierFile::KeptAsBackup, FileLock::LikeHeldFile);
    ADD_FAILURE() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::FileInUse);
    EXPECT_EQ(outputFailureText(error), name + " is in use by another program");
  }
  EXPECT_EQ(ScratchDirectory::contents(name), "the dialogue's\r\n");
  EXPECT_EQ(entriesOf(directory), (std::vector<std::string>{"S.SCN"}));

  // Once the dialogue lets it go, the writer holds it in turn until the new file is in place.
  held.reset();
  ReplacementFile file(name, EarlierFile::KeptAsBackup, FileLock::LikeHeldFile);
  EXPECT_THROW(createHeldFile(name), FatalError);
  file.write("lcscan's\r\n");
  file.commit();
  EXPECT_EQ(ScratchDirectory::contents(name), "lcscan's\r\n");
  EXPECT_EQ(ScratchDirectory::contents(name + "~"), "the dialogue's\r\n");
}

// What SIGKILL leaves: the next writer in the folder removes the temporaries of processes that
// are gone, whatever name they were for, and nothing else.
TEST(OutputWriter, TemporariesOfEndedProcessesAreRemovedByTheNextWriter) {
  ScratchDirectory directory;
  const long ended = endedProcess();
  const std::string own = std::to_string(::getpid());
  const std::string gone = std::to_string(ended);
  const std::vector<std::string> stale{".A.CMP.tmp-" + gone + "-abc123", ".x.scan.csv.tmp-" + gone + "-zzzzzz"};
  const std::vector<std::string> kept{
      ".A.CMP.tmp-" + own + "-abc123",   // this process's own
      ".A.CMP.tmp-1-abc123",             // a running process (the first one)
      ".A.CMP.tmp-" + gone + "-abc12",   // not the writer's pattern: five letters
      "A.CMP.tmp-" + gone + "-abc123",   // nor without the leading dot
      ".A.CMP.tmp-" + gone + "-ABC123",  // nor with capitals
      ".tmp-" + gone + "-abc123",        // nor without a name
      ".A.CMP.tmp-9999999999-abc123",    // nor a number no process can have
  };
  for (const std::string& name : stale) directory.write(name, "left");
  for (const std::string& name : kept) directory.write(name, "mine");
  fs::create_directory(directory.file(".B.tmp-" + gone + "-abc123"));  // a folder is never removed

  ReplacementFile file(directory.file("N.csv"));
  file.commit();
  std::vector<std::string> expected = kept;
  expected.push_back(".B.tmp-" + gone + "-abc123");
  expected.push_back("N.csv");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entriesOf(directory), expected);
  EXPECT_EQ(removeStaleTemporaries(directory.file("")), 0);
}

struct OneFileCase {
  std::string a;
  std::string b;
  bool one;
};

TEST(OutputClash, NamesAndFilesThatAreOne) {
  ScratchDirectory directory;
  directory.write("in.V", "x");
  directory.write("other.V", "y");
  fs::create_directory(directory.file("sub"));
  fs::create_symlink("in.V", directory.file("link.V"));
  const std::string d = directory.file("");
  const OneFileCase cases[] = {
      {d + "in.V", d + "in.V", true},
      {d + "in.V", d + "./sub/../in.V", true},
      {d + "in.V", d + "link.V", true},         // by device and inode
      {d + "new.V", d + "sub/../new.V", true},  // not there yet: by the name
      {d + "in.V", d + "other.V", false},
      {"/dev/stdin", "/dev/stdout", false},  // a terminal both, and neither replaces the other
      {"/dev/null", "/dev/null", false},
  };
  for (const OneFileCase& c : cases) EXPECT_EQ(oneFile(c.a, c.b), c.one) << c.a << " " << c.b;

  const std::string inputs[] = {d + "in.V"};
  const NamedOutput sameName[] = {{"-o", d + "z.csv"}, {"--summary", d + "z.csv"}};
  EXPECT_EQ(outputClash(inputs, sameName), "-o and --summary name one file, " + d + "z.csv");
  const NamedOutput overInput[] = {{"--scn", d + "link.V"}};
  EXPECT_EQ(outputClash(inputs, overInput), "--scn " + d + "link.V would replace the input " + d + "in.V");
  // Only where an earlier file would be put aside does NAME~ count.
  directory.write("out.V", "earlier");
  const std::string backupInput[] = {d + "out.V~"};
  const NamedOutput forced[] = {{"-o", d + "out.V", true}};
  EXPECT_EQ(outputClash(backupInput, forced),
            "-o " + d + "out.V would keep its earlier file as " + d + "out.V~, replacing the input " + d + "out.V~");
  const NamedOutput notForced[] = {{"-o", d + "out.V", false}};
  EXPECT_EQ(outputClash(backupInput, notForced), std::nullopt);
  const NamedOutput apart[] = {{"-o", d + "a.csv"}, {"--scn", d + "a.SCN"}, {"--summary", "/dev/stdout"}};
  EXPECT_EQ(outputClash(inputs, apart), std::nullopt);
}

}  // namespace
}  // namespace lcfit
