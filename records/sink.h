#pragma once
// Where records go: the console (first character is spacing control), a text file (every
// character written, CR LF after each record), or memory for tests.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/fatal_error.h"

namespace lcfit {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // One record. `leaveOpen` is set for the last record of a layout that ends with a backslash:
  // no line end follows it.
  virtual void putRecord(std::string_view record, bool leaveOpen) = 0;
  // Where the records end now, for takeBackTo; -1 where records cannot be taken back.
  virtual std::int64_t recordsEnd() const { return -1; }
  // Takes back the records put since recordsEnd() gave `end` (nothing for -1).
  virtual void takeBackTo(std::int64_t /*end*/) {}
};

// A write to the console (standard output) that failed: the file error report for "standard
// output", or no report at all when the reader has gone (a closed pipe, as with `| head`).
class ConsoleWriteError : public FatalError {
 public:
  explicit ConsoleWriteError(int errorCode);
  bool readerGone() const { return errorCode_ == EPIPE; }

 private:
  int errorCode_;
};

// Console output. Spacing control: "0" -> an empty line first, "1" -> form feed first, any other
// character (and an empty record) -> nothing; the rest of the record is shown, then "\n" unless
// the record is left open. A write or flush the stream refuses throws ConsoleWriteError.
class ConsoleSink final : public RecordSink {
 public:
  explicit ConsoleSink(std::ostream& out) : out_(out) {}
  void putRecord(std::string_view record, bool leaveOpen) override;
  // True while the cursor stands behind a prompt (the last record was left open).
  bool cursorBehindPrompt() const { return lineOpen_; }
  // Writes plain text (no spacing control); used for the stop message.
  void putText(std::string_view text);
  void flush();

 private:
  // Throws ConsoleWriteError once the stream has failed.
  void check();

  std::ostream& out_;
  bool lineOpen_ = false;
};

// A message of the program's own (not a record of a layout) on the console: the text, and a
// file name where it concerns one, behind the spacing-control blank.
void writeMessage(ConsoleSink& console, std::string_view text, std::string_view name = {});

// A text file created empty (an existing one is replaced). Records end with CR LF; each record
// is handed to the system at once, so a run that ends early loses nothing written.
// A failing write ends the run with the file error report.
class FileSink final : public RecordSink {
 public:
  // Takes over a file that is already open; create() is the usual way in.
  FileSink(std::FILE* file, std::string name)
      : file_(file), name_(std::move(name)), recordsEnd_(startOf(file)) {}
  // Throws FatalError (cause from the system error) when the file cannot be created.
  static std::unique_ptr<FileSink> create(const std::string& name);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void putRecord(std::string_view record, bool leaveOpen) override;
  // Closes the file; a failure of the final write ends the run with the file error report.
  void close();
  const std::string& name() const { return name_; }
  std::int64_t recordsEnd() const override { return recordsEnd_; }
  // Cuts the file back to `end`: the records after it were written but must not stay.
  void takeBackTo(std::int64_t end) override;

 private:
  // Where the file stands when it is taken over; -1 when that cannot be known (a pipe).
  static std::int64_t startOf(std::FILE* file);

  std::FILE* file_;
  std::string name_;
  std::int64_t recordsEnd_;  // the end of the last whole record written, or -1
};

// Records written ahead of the moment they are due, put out later exactly as a direct write
// would have put them: each record goes to the sink's own putRecord with its own leave-open
// mark, so the console's spacing control and a file's cut-back to the last whole record on a
// failed write hold as before. Clearing keeps the storage, so a reused one allocates nothing.
class RenderedRecords final : public RecordSink {
 public:
  void putRecord(std::string_view record, bool leaveOpen) override;
  void putInto(RecordSink& sink) const;
  void clear();
  bool empty() const { return ends_.empty(); }

 private:
  struct End {
    std::size_t at;  // end of the record in text_
    bool leaveOpen;
  };
  std::string text_;
  std::vector<End> ends_;
};

// Records kept in memory (file style: no spacing control), for tests.
class MemorySink final : public RecordSink {
 public:
  void putRecord(std::string_view record, bool leaveOpen) override;
  std::int64_t recordsEnd() const override { return static_cast<std::int64_t>(records.size()); }
  void takeBackTo(std::int64_t end) override;
  std::vector<std::string> records;
  bool lastLeftOpen = false;
};

}  // namespace lcfit
