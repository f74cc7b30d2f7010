// The console, file and memory ends of records, on real streams and temporary files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "records/fatal_error.h"
#include "records/layout.h"
#include "records/sink.h"
#include "records/source.h"
#include "tests/case_names.h"
#include "tests/records/record_test_support.h"

namespace lcfit {
namespace {

using lcfit::testing::ScratchDirectory;

// Runs the record sinks and sources on string streams, scratch files and descriptors, and compares
// the exact bytes, records or error causes that come out. The same records go to a console and to
// a file, because the console takes the first character of a record as spacing control while the
// file keeps it. Later tests put out records collected beforehand, as rendered records or as
// batches of items, and expect what direct writes give. The failure tests lower the file size
// limit or break a pipe; that state belongs to the whole process, so it has to be put back before
// the next test runs.
struct SpacingCase {
  const char* record;
  bool leaveOpen;
  // The exact characters expected, line end included; a record left open has none.
  const char* screen;
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const SpacingCase& c, std::ostream* os) { *os << '"' << c.record << '"' << (c.leaveOpen ? " open" : ""); }

class ConsoleSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(ConsoleSpacing, FirstCharacterIsSpacingControl) {
  const SpacingCase& c = GetParam();
  std::ostringstream screen;
  ConsoleSink console(screen);
  console.putRecord(c.record, c.leaveOpen);
  EXPECT_EQ(screen.str(), c.screen);
  EXPECT_EQ(console.cursorBehindPrompt(), c.leaveOpen);
}

// The first character is taken off even when it is no known control: X and + act like a blank. The
// motion comes before the text, so "0ABC" gives an empty line and then ABC. A record without any
// character still ends a line, and trailing blanks are kept.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleSpacing,
                         ::testing::Values(SpacingCase{" ABC", false, "ABC\n"}, SpacingCase{"0ABC", false, "\nABC\n"},
                                           SpacingCase{"1ABC", false, "\fABC\n"}, SpacingCase{"+ABC", false, "ABC\n"},
                                           SpacingCase{"XABC", false, "ABC\n"}, SpacingCase{"", false, "\n"},
                                           SpacingCase{" ", false, "\n"}, SpacingCase{" ABC  ", false, "ABC  \n"},
                                           SpacingCase{" Prompt: ", true, "Prompt: "},
                                           SpacingCase{"0Prompt: ", true, "\nPrompt: "}),
    ::lcfit::testing::CaseName());

TEST(ConsoleSink, PromptStateFollowsTheLastRecord) {
  std::ostringstream screen;
  ConsoleSink console(screen);
  console.putRecord(" Enter: ", true);
  EXPECT_TRUE(console.cursorBehindPrompt());
  // The record after an open prompt continues on the prompt's line: "Enter: " and then "Next" with
  // the line end.
  console.putRecord(" Next", false);
  EXPECT_FALSE(console.cursorBehindPrompt());
  // Text put out this way has no spacing control: its S stays, and it brings its own line end.
  console.putText("Stop - Program terminated.\n");
  EXPECT_EQ(screen.str(), "Enter: Next\nStop - Program terminated.\n");
}

TEST(FileSink, EveryCharacterIsWrittenAndRecordsEndWithCrLf) {
  ScratchDirectory directory;
  const std::string path = directory.file("OUT.CMP");
  auto file = FileSink::create(path);
  // The same record as on the console: in the file its first character stays.
  writeRecords(*file, parseLayout("(6H0NLC =, I3/' text  ', 2X)"), Values{std::int32_t{2}});
  // The open flag makes no difference in a file: this record gets CR LF like the others.
  file->putRecord(" open", true);
  file->putRecord("", false);
  file->close();
  // 6H takes the six characters "0NLC =" and I3 sets 2 in three columns. The slash starts the
  // second record, where 2X adds two blanks to the two in the quoted text, so four trailing blanks
  // must survive.
  EXPECT_EQ(ScratchDirectory::contents(path), "0NLC =  2\r\n text    \r\n open\r\n");

  std::ostringstream screen;
  ConsoleSink console(screen);
  writeRecords(console, parseLayout("(6H0NLC =, I3/' text  ', 2X)"), Values{std::int32_t{2}});
  // On the console the 0 turns into an empty line and the blank before "text" is used up.
  EXPECT_EQ(screen.str(), "\nNLC =  2\ntext    \n");
}

TEST(FileSink, RecordsReachTheFileBeforeItIsClosed) {
  ScratchDirectory directory;
  const std::string path = directory.file("OUT.SCN");
  auto file = FileSink::create(path);
  file->putRecord("first", false);
  // Read while the sink is still open, so a record waiting in a buffer would be missing here.
  EXPECT_EQ(ScratchDirectory::contents(path), "first\r\n");
  file.reset();  // closed quietly by the destructor
  EXPECT_EQ(ScratchDirectory::contents(path), "first\r\n");
}

TEST(ConsoleSink, AMessageIsOneLineWithTheNameAfterTheText) {
  std::ostringstream out;
  ConsoleSink console(out);
  // The text starts with 0 on purpose: sent through putRecord, it would lose that character and
  // gain an empty line.
  writeMessage(console, "0 is not spacing control here: ", "STAR.V");
  writeMessage(console, "No solution");
  EXPECT_EQ(out.str(), "0 is not spacing control here: STAR.V\nNo solution\n");
  EXPECT_FALSE(console.cursorBehindPrompt());
}

TEST(FileSink, ExistingFileIsEmptiedAndNameLosesTrailingBlanks) {
  ScratchDirectory directory;
  const std::string path = directory.write("OLD.FAZ", "old contents\r\n");
  auto file = FileSink::create(path + "    ");
  EXPECT_EQ(file->name(), path);
  file->close();
  // Nothing was written, so the old contents must have gone when the file was created.
  EXPECT_EQ(ScratchDirectory::contents(path), "");
}

TEST(FileSink, WritingAfterCloseIsAFileNotOpenError) {
  ScratchDirectory directory;
  auto file = FileSink::create(directory.file("A.SCN"));
  file->close();
  try {
    file->putRecord("late", false);
    // FAIL returns from the test, so a call that does not throw cannot pass unnoticed.
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::FileNotOpen);
  }
}

TEST(FileSink, CreateFailuresCarryTheirCause) {
  ScratchDirectory directory;
  try {
    // The directory "missing" does not exist, so the path fails although the file name itself is
    // fine.
    FileSink::create(directory.file("missing/OUT.CMP"));
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::FileNotFound);
    EXPECT_EQ(std::string(error.what()), "File not found error in file " + directory.file("missing/OUT.CMP"));
  }
  try {
    FileSink::create(directory.file(""));  // the directory itself
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::ProtectedFile);
  }
  // A NUL inside a typed name must not create the shorter name before it.
  const std::string withNul = directory.file("OUT") + std::string(1, '\0') + ".CMP";
  try {
    FileSink::create(withNul);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::FileName);
  }
  // A C string call would stop at the NUL and create "OUT".
  EXPECT_FALSE(std::filesystem::exists(directory.file("OUT")));
}

TEST(FileSink, FullDeviceEndsTheRunAtTheRecordThatFails) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // On Linux this device opens normally and refuses each write for lack of space, so creation
  // succeeds and the error has to come from the record.
  auto file = FileSink::create("/dev/full");
  try {
    file->putRecord("record", false);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::DeviceFull);
    EXPECT_STREQ(error.what(), "Device full error in file /dev/full");
  }
}

// Reads up to the end of the source. An empty record is still a value, so empty lines do not stop
// the loop.
std::vector<std::string> readAll(RecordSource& source) {
  std::vector<std::string> records;
  while (auto record = source.nextRecord()) records.push_back(*record);
  return records;
}

struct FileCase {
  const char* name;
  // A std::string and not a character pointer, because some cases hold NUL bytes.
  std::string bytes;
  std::vector<std::string> records;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileInput : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileInput, SplitsTheFileIntoRecords) {
  const FileCase& c = GetParam();
  ScratchDirectory directory;
  auto source = FileSource::open(directory.write("STAR.V", c.bytes));
  EXPECT_EQ(readAll(*source), c.records);
  EXPECT_EQ(source->nextRecord(), std::nullopt);  // the end stays the end
}

// Control-Z inside a line drops the rest of that line and reading goes on; at the start of a line
// it ends the file. The literals are split after \x1a because the hex escape would otherwise take
// the following letters d, e and f as digits. The NUL cases give their length, since the
// constructor from a pointer alone stops at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileInput,
    ::testing::Values(
        FileCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        FileCase{"Lf", "one\ntwo\n", {"one", "two"}},
        FileCase{"LastLineWithoutLineEnd", "one\r\ntwo", {"one", "two"}},
        FileCase{"EmptyLines", "\r\n\n\r\n", {"", "", ""}},
        FileCase{"Empty", "", {}},
        FileCase{"CarriageReturnInsideALine", "a\rb\r\n", {"a\rb"}},
        FileCase{"NulBytesAreText", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        FileCase{"ControlZEndsItsLine", "abc\x1a" "def\r\nnext\r\n", {"abc", "next"}},
        FileCase{"ControlZAtLineStartEndsTheFile", "one\r\n\x1a" "two\r\nthree\r\n", {"one"}},
        FileCase{"ControlZAfterTheLastLine", "one\r\ntwo\r\n\x1a", {"one", "two"}},
        FileCase{"ControlZEndingALastLineWithoutLineEnd", "one\r\ntwo\x1a", {"one", "two"}},
        FileCase{"ControlZAtTheVeryStart", "\x1a" "one\r\n", {}}),
    ::lcfit::testing::CaseName());

TEST(FileSource, OpenFailuresCarryTheirCause) {
  ScratchDirectory directory;
  const std::string missing = directory.file("NOSUCH.V");
  try {
    FileSource::open(missing + "   ");
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::FileNotFound);
    // The message shows the name without the three blanks added above.
    EXPECT_EQ(std::string(error.what()), "File not found error in file " + missing);
  }
  try {
    // POSIX lets a directory be opened for reading, so a successful open alone does not prove that
    // there is a file to read.
    FileSource::open(directory.file(""));
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::ProtectedFile);
  }
  try {
    // Cut at the NUL, this name would be the directory itself and give ProtectedFile; the expected
    // cause shows that the whole name is examined.
    FileSource::open(directory.file("") + std::string(1, '\0') + "X.V");
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.cause(), FileErrorCause::FileName);
  }
}

TEST(FileSource, KnowsItsName) {
  ScratchDirectory directory;
  const std::string path = directory.write("STAR.V", "x\n");
  auto source = FileSource::open(path + "  ");
  EXPECT_EQ(source->fileName(), path);
  EXPECT_FALSE(source->inMemory());
}

// Counts the flushes of an output stream.
class FlushCounter : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  // Flushing an ostream ends in this call on its buffer, which makes it the place to count.
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

TEST(ConsoleSource, ReadsLinesAndReportsTheEnd) {
  std::istringstream keyboard("one\r\n\n" + std::string(200, 'x') + "\nlast");
  FlushCounter counter;
  std::ostream screen(&counter);
  ConsoleSource console(keyboard, screen);
  EXPECT_EQ(console.nextRecord(), "one");
  // The screen is flushed before the answer is returned, so that a prompt without a line end is
  // visible while the user types.
  EXPECT_EQ(counter.flushes, 1);
  EXPECT_EQ(console.nextRecord(), "");
  // A line of 200 characters is cut to 132, and the other 68 are dropped: the next record is
  // "last", not the remainder.
  EXPECT_EQ(console.nextRecord(), std::string(132, 'x'));
  EXPECT_EQ(console.nextRecord(), "last");
  EXPECT_EQ(console.nextRecord(), std::nullopt);
  // One flush for each of the five calls, the one that finds the end included.
  EXPECT_EQ(counter.flushes, 5);
  EXPECT_FALSE(console.inMemory());
  EXPECT_TRUE(console.fileName().empty());
}

TEST(ConsoleSource, KeepsAnyByte) {
  std::istringstream keyboard(std::string("a\0\x1a\tb\n", 6));
  std::ostringstream screen;
  ConsoleSource console(keyboard, screen);
  // Unlike in a file, control-Z neither cuts the line nor ends the input here.
  EXPECT_EQ(console.nextRecord(), std::string("a\0\x1a\tb", 5));
}

TEST(MemorySource, HoldsOneRecord) {
  MemorySource memory("line");
  EXPECT_TRUE(memory.inMemory());
  EXPECT_EQ(memory.nextRecord(), "line");
  EXPECT_EQ(memory.nextRecord(), std::nullopt);
}

// Records written ahead and put out later reach a sink as the same calls a direct write makes.
TEST(RenderedRecords, PutOutLaterAreWhatTheDirectWriteWrites) {
  // Besides plain records, the layouts cover spacing control, an empty record between two slashes,
  // numbers too wide for their fields (12345 in I4, 1234.5 in F9.5) and a layout with no items.
  const struct {
    const char* layout;
    Values values;
  } cases[] = {
      {"(6H0NLC =, I3/' text  ', 2X)", Values{std::int32_t{2}}},
      {"(' prompt:',\\)", Values{}},
      {"('1page'/'0gap'//I4)", Values{std::int32_t{12345}}},
      {"(2F9.5)", Values{1234.5, 0.25f}},
      {"()", Values{}},
  };
  ScratchDirectory directory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const RecordLayout layout = parseLayout(c.layout);
    RenderedRecords rendered;
    rendered.putRecord(" stale", true);  // cleared below
    rendered.clear();
    EXPECT_TRUE(rendered.empty());
    writeRecords(rendered, layout, c.values);
    // Holds for "()" too: a layout without items still writes one empty record.
    EXPECT_FALSE(rendered.empty());

    std::ostringstream directScreen;
    std::ostringstream laterScreen;
    ConsoleSink direct(directScreen);
    ConsoleSink later(laterScreen);
    writeRecords(direct, layout, c.values);
    rendered.putInto(later);
    EXPECT_EQ(laterScreen.str(), directScreen.str());
    EXPECT_EQ(later.cursorBehindPrompt(), direct.cursorBehindPrompt());

    const std::string directPath = directory.file("DIRECT");
    const std::string laterPath = directory.file("LATER");
    // Both names are used again for each case; creating the file empties what the case before
    // left.
    auto directFile = FileSink::create(directPath);
    auto laterFile = FileSink::create(laterPath);
    writeRecords(*directFile, layout, c.values);
    rendered.putInto(*laterFile);
    rendered.putInto(*laterFile);  // may be put out again: putting does not use it up
    // The second direct write matches the second putInto, so both files hold the records twice.
    writeRecords(*directFile, layout, c.values);
    directFile->close();
    laterFile->close();
    EXPECT_EQ(ScratchDirectory::contents(laterPath), ScratchDirectory::contents(directPath));
  }
}

// A file that refuses part of a record put out later keeps only the whole records before it,
// as with a direct write: here the limit on the file size cuts the second record short.
TEST(RenderedRecords, AFileThatFillsUpKeepsTheWholeRecordsOnly) {
  ScratchDirectory directory;
  const std::string path = directory.file("OUT.SCN");
  auto file = FileSink::create(path);
  RenderedRecords rendered;
  // Two fields of nine columns give " 10.25000   .12500", 18 characters, so 20 bytes in the file
  // with CR LF.
  writeRecords(rendered, parseLayout("(2F9.5)"), Values{10.25, 0.125f});
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process at the first write past the limit; ignored, the write
  // returns an error instead.
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 30;  // one record of 18 columns and CR LF, and part of the next
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // Fills bytes 0 to 19 of the 30 allowed, so the second call has room for ten bytes of its 20.
  rendered.putInto(*file);
  bool refused = false;
  try {
    rendered.putInto(*file);
  } catch (const FatalError&) {
    // Just noted here, so that the limit and the signal handler are put back before anything is
    // checked.
    refused = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  EXPECT_TRUE(refused);
  file.reset();
  // The ten bytes that still fitted must be gone again.
  EXPECT_EQ(ScratchDirectory::contents(path), " 10.25000   .12500\r\n");
}

// Items of records put out together, as the writing stage of a run does: every sink shows
// exactly what putting the records one by one shows, the console's spacing control and open
// prompt line included.
RecordBatch threeItems() {
  RecordBatch batch;
  batch.putRecord(" 4  10.00000 one", false);
  // An item may hold several records: this batch has items of one, two and one records, so counts
  // of items and of records differ.
  batch.endItem();
  batch.putRecord("0after a gap", false);
  batch.putRecord("1new page", false);
  batch.endItem();
  batch.putRecord(" prompt: ", true);
  batch.endItem();
  return batch;
}

// The records of threeItems in the same order without the item ends; the two must be changed
// together.
void putOneByOne(RecordSink& sink) {
  sink.putRecord(" 4  10.00000 one", false);
  sink.putRecord("0after a gap", false);
  sink.putRecord("1new page", false);
  sink.putRecord(" prompt: ", true);
}

TEST(RecordBatch, PutOutTogetherIsWhatTheRecordsOneByOneWrite) {
  ScratchDirectory directory;
  RecordBatch batch = threeItems();
  batch.putRecord(" stale", false);
  batch.endItem();
  batch.clear();
  EXPECT_EQ(batch.items(), 0u);
  batch = threeItems();
  ASSERT_EQ(batch.items(), 3u);

  std::ostringstream directScreen;
  ConsoleSink direct(directScreen);
  putOneByOne(direct);

  // The console on a stream alone, and on a stream over a descriptor: what the stream holds
  // goes out before the batch.
  std::ostringstream streamScreen;
  ConsoleSink onStream(streamScreen);
  std::size_t written = 0;
  onStream.putItems(batch, batch.items(), written);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(streamScreen.str(), directScreen.str());
  EXPECT_TRUE(onStream.cursorBehindPrompt());

  const std::string screenPath = directory.file("SCREEN");
  {
    // Stream and descriptor both append: each has its own file position, and without appending one
    // would overwrite what the other wrote.
    std::ofstream screenFile(screenPath, std::ios::app);
    const int descriptor = ::open(screenPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ConsoleSink onDescriptor(screenFile, descriptor);
    onDescriptor.putRecord(" before", false);
    written = 0;
    onDescriptor.putItems(batch, batch.items(), written);
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(onDescriptor.cursorBehindPrompt());
    written = 0;
    // The count takes items from the start of the batch. The line lands directly behind the open
    // "prompt: " of the call before.
    onDescriptor.putItems(batch, 1, written);  // the first item alone
    EXPECT_EQ(written, 1u);
    EXPECT_FALSE(onDescriptor.cursorBehindPrompt());
    ::close(descriptor);
  }
  // Read after the block, when the stream has been closed and has nothing left to write.
  EXPECT_EQ(ScratchDirectory::contents(screenPath),
            "before\n" + directScreen.str() + "4  10.00000 one\n");

  const std::string directPath = directory.file("DIRECT");
  const std::string batchPath = directory.file("BATCH");
  auto directFile = FileSink::create(directPath);
  auto batchFile = FileSink::create(batchPath);
  putOneByOne(*directFile);
  // written still holds 1 from the console, so the call has to set the count and not add to it.
  batchFile->putItems(batch, batch.items(), written);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(batchFile->recordsEnd(), directFile->recordsEnd());
  directFile->close();
  batchFile->close();
  EXPECT_EQ(ScratchDirectory::contents(batchPath), ScratchDirectory::contents(directPath));

  MemorySink memory;
  memory.putItems(batch, 2, written);
  EXPECT_EQ(written, 2u);
  // Two items, but three records, since the second item holds two.
  EXPECT_EQ(memory.records, (std::vector<std::string>{" 4  10.00000 one", "0after a gap", "1new page"}));
}

// Items written whole and then taken back (their progress lines were refused): the file and
// the memory keep the items before, and the next record follows them directly.
TEST(RecordBatch, ItemsTakenBackLeaveTheOnesBefore) {
  ScratchDirectory directory;
  const RecordBatch batch = threeItems();
  const std::string path = directory.file("OUT.SCN");
  auto file = FileSink::create(path);
  file->putRecord("first", false);
  std::size_t written = 0;
  file->putItems(batch, 3, written);
  // Of the three items written, the first 1 is kept; written tells how many there are to take back
  // from.
  file->takeBackItems(batch, 1, written);
  // "first" with CR LF is 7 bytes, and the 16 characters of the first item with CR LF are 18.
  EXPECT_EQ(file->recordsEnd(), 7 + 18);
  // Must start at byte 25: shortening the file without moving the write position would leave a
  // gap.
  file->putRecord("next", false);
  file->close();
  EXPECT_EQ(ScratchDirectory::contents(path), "first\r\n 4  10.00000 one\r\nnext\r\n");

  MemorySink memory;
  memory.putRecord("first", false);
  memory.putItems(batch, 3, written);
  memory.takeBackItems(batch, 1, written);
  EXPECT_EQ(memory.records, (std::vector<std::string>{"first", " 4  10.00000 one"}));
}

// Sets the file size limit of this process for the life of the object (SIGXFSZ ignored, so that
// the write fails with EFBIG as on a full disk).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered; the hard one stays, so an unprivileged process may raise the
    // soft limit again.
    limit.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // Also runs when an exception leaves the block. The limit goes back before the handler, so the
  // signal is never active under the lowered limit.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  // A copy would put the limit and the handler back a second time, possibly while the original
  // still needs them.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // To be checked before the limit is relied on: without it the writes under test would simply
  // succeed.
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*savedSignal_)(int) = nullptr;
  bool ok_ = false;
};

// One record per item, with 10.0 + i in the first field. For counts up to 90 the records are
// equally long: 20 bytes each in a file, 18 on the console, which drops the first blank and ends
// lines with LF alone.
RecordBatch scanRecords(int count) {
  RecordBatch batch;
  for (int i = 0; i < count; ++i) {
    writeRecords(batch, parseLayout("(2F9.5)"), Values{10.0 + i, 0.125f});
    batch.endItem();
  }
  return batch;
}

// A disk that fills in the middle of a batch: the records the system took whole stay, the cut
// one goes, and the sink says how many stayed.
TEST(RecordBatch, AFileThatFillsInABatchKeepsTheWholeRecordsItTook) {
  ScratchDirectory directory;
  const std::string path = directory.file("OUT.SCN");
  auto file = FileSink::create(path);
  const RecordBatch batch = scanRecords(5);
  std::size_t written = 0;
  file->putItems(batch, 1, written);
  // A value no call here could give, so a count left untouched would show.
  written = 99;
  bool refused = false;
  {
    const FileSizeLimit limit(20 + 45);  // the first record, two more and 5 bytes of the next
    ASSERT_TRUE(limit.ok());
    try {
      file->putItems(batch, 5, written);
    } catch (const FatalError& error) {
      refused = true;
      EXPECT_EQ(error.cause(), FileErrorCause::DeviceFull);
    }
  }
  EXPECT_TRUE(refused);
  // Counts the items of this call alone; the one written before the limit was set is not included.
  EXPECT_EQ(written, 2u);
  // Three whole records of 20 bytes, so the five bytes of the cut one no longer count.
  EXPECT_EQ(file->recordsEnd(), 60);
  file.reset();
  EXPECT_EQ(ScratchDirectory::contents(path),
            " 10.00000   .12500\r\n 10.00000   .12500\r\n 11.00000   .12500\r\n");
}

// The console on a descriptor counts the lines that reached the system: a file that fills
// keeps the lines before the cut one (which may show in part), a pipe whose reader has gone
// takes none.
TEST(RecordBatch, AConsoleThatRefusesABatchTellsHowManyLinesWentOut) {
  ScratchDirectory directory;
  const RecordBatch batch = scanRecords(5);  // lines of 17 characters and the line end
  const std::string path = directory.file("SCREEN");
  {
    std::ofstream screenFile(path, std::ios::app);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ConsoleSink console(screenFile, descriptor);
    std::size_t written = 99;
    bool refused = false;
    {
      // Three lines of 18 bytes fit, and then seven characters of the fourth, "13.0000", which
      // stay on the screen, whereas a file loses its cut record.
      const FileSizeLimit limit(3 * 18 + 7);
      ASSERT_TRUE(limit.ok());
      try {
        console.putItems(batch, 5, written);
      } catch (const ConsoleWriteError& error) {
        refused = true;
        // The other side is still there: a full device and a vanished reader must be told apart.
        EXPECT_FALSE(error.readerGone());
        EXPECT_EQ(error.cause(), FileErrorCause::DeviceFull);
      }
    }
    ::close(descriptor);
    EXPECT_TRUE(refused);
    EXPECT_EQ(written, 3u);
  }
  EXPECT_EQ(ScratchDirectory::contents(path), "10.00000   .12500\n11.00000   .12500\n12.00000   .12500\n13.0000");

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  // With its read end closed, writing to the pipe raises SIGPIPE, which by default ends the
  // process; ignored, the write fails with EPIPE.
  const auto savedSignal = std::signal(SIGPIPE, SIG_IGN);
  std::ostringstream unused;
  ConsoleSink console(unused, ends[1]);
  std::size_t written = 99;
  try {
    console.putItems(batch, 5, written);
    // Not FAIL, which would return at once and leave SIGPIPE ignored and the descriptor open for
    // the tests after this one.
    ADD_FAILURE() << "no error";
  } catch (const ConsoleWriteError& error) {
    EXPECT_TRUE(error.readerGone());
  }
  std::signal(SIGPIPE, savedSignal);
  ::close(ends[1]);
  EXPECT_EQ(written, 0u);
}

TEST(MemorySink, KeepsRecordsAndTheOpenFlag) {
  MemorySink memory;
  memory.putRecord("0first", false);
  memory.putRecord("prompt", true);
  // The memory keeps the 0 as a file does; spacing control is left to the console.
  EXPECT_EQ(memory.records, (std::vector<std::string>{"0first", "prompt"}));
  EXPECT_TRUE(memory.lastLeftOpen);
}

}  // namespace
}  // namespace lcfit
