#include "import/observation_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include <ostream>
#include <streambuf>

#include "import/import_error.h"
#include "import/import_text.h"
#include "import/observation_records.h"
#include "input/load_observations.h"
#include "records/fatal_error.h"
#include "records/sink.h"
#include "records/source.h"

namespace lcfit::import {

namespace {

// The loader echoes what it reads; the commands show none of it.
class DiscardBuffer final : public std::streambuf {
 protected:
  // Must not return end-of-file: the stream would take that as a failed write and set its error
  // state.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Hands out the lines in order, then nothing, which the loader takes as the end of the file. It
// refers to the caller's vector, so that vector must outlive it.
class LinesSource final : public RecordSource {
 public:
  explicit LinesSource(const std::vector<std::string>& lines) : lines_(lines) {}
  std::optional<std::string> nextRecord() override {
    if (next_ >= lines_.size()) return std::nullopt;
    return lines_[next_++];
  }
  bool inMemory() const override { return true; }

 private:
  const std::vector<std::string>& lines_;
  std::size_t next_ = 0;
};

ObservationSet loadQuietly(RecordSource& source, const std::string& name) {
  DiscardBuffer discard;
  std::ostream nowhere(&discard);
  ConsoleSink console(nowhere);
  ObservationSet set;
  try {
    if (!readObservations(source, console, set)) throw ImportError(name, "no observations");
  } catch (const FatalError& error) {
    if (error.record() > 0) throw ImportError::atRecord(name, error.record(), error.what());
    throw ImportError(name, error.what());
  }
  return set;
}

// "file not found error": the cause as the error report words it, without the file, which the
// message names first.
std::string openFailureText(const FatalError& error) {
  if (!error.cause()) return error.what();
  std::string text(causeText(*error.cause()));
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text + " error";
}

}  // namespace

// The length is tested first so that the second last character exists. "x.csv" ends in "v" but has
// "s" before it, so it is not taken.
bool isObservationFile(const std::string& name) {
  return name.size() >= 2 && name[name.size() - 2] == '.' &&
         (name.back() == 'V' || name.back() == 'v');
}

ObservationSet observationSetFromRecords(const std::vector<std::string>& records) {
  LinesSource source(records);
  return loadQuietly(source, "observation records");
}

// The temporary vector of records lives until the call returns, which is as long as the source
// refers to it.
ObservationSet observationSetFrom(const ImportedSet& set) {
  return observationSetFromRecords(observationFileRecords(set));
}

namespace {

// Where an observation file holds a control character that no observation file has (NUL and
// the like; tab, the line ends and the control-Z that ends the data excepted): a file of NUL
// bytes, or /dev/zero, has no line end, and the loader would read it whole as one record. The
// file is looked at a block at a time and the look stops at the first; a pipe is not looked at
// (what is read from it is gone for the loader).
// A file that cannot be opened or read is said as a delimited input's is: "cannot open NAME:"
// and the system's reason.
[[noreturn]] void refuseInput(const std::string& name, const char* what, int error) {
  throw ImportError::about(name, std::string(what) + name + ": " + std::strerror(error), InputFaultKind::CannotRead);
}

std::optional<LineFault> controlCharacterIn(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) refuseInput(name, "cannot open ", errno);
  if (S_ISDIR(status.st_mode)) refuseInput(name, "cannot read ", EISDIR);
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return std::nullopt;
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) refuseInput(name, "cannot open ", errno);
  constexpr unsigned char kControlZ = 0x1a;
  char block[1 << 16];
  long line = 1;
  int column = 1;
  std::optional<LineFault> fault;
  for (bool ended = false; !ended && !fault;) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const auto byte = static_cast<unsigned char>(block[i]);
      if (byte == '\n') {
        ++line;
        column = 1;
        continue;
      }
      if (byte == kControlZ && column == 1) {
        ended = true;  // the end of the data: nothing after it is read
        break;
      }
      if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != kControlZ) || byte == 0x7f) {
        fault = LineFault{line, column, "", "a control character: not an observation file"};
        break;
      }
      ++column;
    }
  }
  ::close(descriptor);
  return fault;
}

}  // namespace

ObservationSet readObservationInput(const std::string& name, const ImportOptions& options) {
  if (isObservationFile(name)) {
    if (const std::optional<LineFault> fault = controlCharacterIn(name)) failAt(name, *fault);
    std::unique_ptr<FileSource> file;
    try {
      file = FileSource::open(name);
    } catch (const FatalError& error) {
      throw ImportError(name, "cannot open (" + openFailureText(error) + ")", InputFaultKind::CannotRead);
    }
    return loadQuietly(*file, name);
  }
  ImportOptions reading = options;
  reading.input = name;
  return observationSetFrom(importText(readInputFile(name), reading));
}

}  // namespace lcfit::import
