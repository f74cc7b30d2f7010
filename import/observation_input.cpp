/*
 * Turns a named input into an ObservationSet by way of lcfit's own loader. A name that
 * isObservationFile accepts is opened and read directly; other input is parsed into an
 * ImportedSet, written out as records in memory and read back from there. Both paths meet in
 * loadQuietly, which throws the echo away and turns a FatalError from the loader into an
 * ImportError that begins with the input's name.
 */
#include "import/observation_input.h"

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

// The name serves the messages alone; the records come from the source.
ObservationSet loadQuietly(RecordSource& source, const std::string& name) {
  DiscardBuffer discard;
  std::ostream nowhere(&discard);
  ConsoleSink console(nowhere);
  ObservationSet set;
  try {
    if (!readObservations(source, console, set)) throw ImportError(name + ": no observations");
  } catch (const FatalError& error) {
    // The location, when there is one, goes in brackets after the cause, as in "(at record 3)".
    std::string message = name + ": " + error.what();
    if (!error.location().empty()) message += " (" + error.location() + ")";
    throw ImportError(message);
  }
  return set;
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

ObservationSet readObservationInput(const std::string& name, const ImportOptions& options) {
  if (isObservationFile(name)) {
    std::unique_ptr<FileSource> file;
    try {
      file = FileSource::open(name);
    } catch (const FatalError& error) {
      throw ImportError(name + ": cannot open (" + error.what() + ")");
    }
    return loadQuietly(*file, name);
  }
  // The copy carries the name actually read, whatever the caller's options hold as input.
  ImportOptions reading = options;
  reading.input = name;
  return observationSetFrom(importText(readInputFile(name), reading));
}

}  // namespace lcfit::import
