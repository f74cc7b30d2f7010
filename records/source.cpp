/*
 * Each reader hands out one record per call and nullopt once its input is used up, so an empty
 * line comes back as an empty string, distinct from the end. Console and file lines are gathered
 * byte by byte up to "\n", while the memory reader gives its record once. The file reader
 * remembers its end and does not read again after it.
 */
#include "records/source.h"

#include "records/sink.h"

#include <sys/stat.h>

#include <cerrno>
#include <istream>
#include <memory>
#include <ostream>

#include "records/fatal_error.h"
#include "records/text.h"

namespace lcfit {

namespace {

constexpr std::size_t kConsoleLineLength = 132;
constexpr int kControlZ = 26;

void dropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}
}  // namespace

std::optional<std::string> ConsoleSource::nextRecord() {
  if (sink_ != nullptr) sink_->flush();
  if (out_ != nullptr) out_->flush();
  std::string line;
  bool sawAnything = false;
  char c = 0;
  while (in_.get(c)) {
    sawAnything = true;
    if (c == '\n') break;
    // Only the first 132 characters count; one more keeps room for a "\r" to drop.
    if (line.size() <= kConsoleLineLength) line += c;
  }
  last_.clear();
  if (!sawAnything) return std::nullopt;
  // Dropped before the cut: 132 characters and "\r" are held as 133 and come back as 132.
  if (c == '\n') dropCarriageReturn(line);
  if (line.size() > kConsoleLineLength) line.resize(kConsoleLineLength);
  last_ = line;
  return line;
}

std::unique_ptr<FileSource> FileSource::open(const std::string& name) {
  std::string fileName = withoutTrailingBlanks(name);
  // A NUL would make the system open a shorter name than the one asked for.
  if (fileName.find('\0') != std::string::npos) throw fileError(FileErrorCause::FileName, fileName);
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file) throw fileErrorFromErrno(errno, fileName);
  struct stat status {};
  const int statResult = ::fstat(::fileno(file), &status);
  // Saved now because fclose may change errno before the report is built.
  const int statError = errno;
  if (statResult != 0 || S_ISDIR(status.st_mode)) {
    std::fclose(file);
    if (statResult != 0) throw fileErrorFromErrno(statError, fileName);
    throw fileError(FileErrorCause::ProtectedFile, fileName);
  }
  return std::make_unique<FileSource>(file, std::move(fileName));
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}


std::optional<std::string> FileSource::nextRecord() {
  if (ended_) return std::nullopt;
  std::string line;
  bool sawAnything = false;
  bool cutByControlZ = false;
  int c = 0;
  while ((c = std::getc(file_)) != EOF) {
    if (c == kControlZ && !sawAnything) {
      // At the start of a line control-Z is the end of the file.
      ended_ = true;
      return std::nullopt;
    }
    sawAnything = true;
    if (c == '\n') break;
    // The rest of the line is still read but not kept, so the next call starts on the following
    // line: "AB", control-Z, "CD\n" gives "AB".
    if (c == kControlZ) cutByControlZ = true;
    if (!cutByControlZ) line += static_cast<char>(c);
  }
  if (c == EOF) {
    // A read error also shows as EOF; the partial line is then discarded, not returned as a last
    // line.
    if (std::ferror(file_)) throw fileErrorFromErrno(errno, name_);
    ended_ = true;
    if (!sawAnything) return std::nullopt;
  }
  if (c == '\n' && !cutByControlZ) dropCarriageReturn(line);
  return line;
}

std::optional<std::string> MemorySource::nextRecord() {
  if (taken_) return std::nullopt;
  taken_ = true;
  return record_;
}
}  // namespace lcfit
