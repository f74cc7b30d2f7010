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

class RecordBatch;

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
  // Puts out the first `items` items of the batch, in order, as putRecord would one record at a
  // time, and sets `written` to the number of items put out whole. A sink that can puts them out
  // in one write; a failure leaves whole items only (as far as the sink can take records back)
  // and throws the sink's own error, with `written` telling how many stayed.
  virtual void putItems(const RecordBatch& batch, std::size_t items, std::size_t& written);
  // Takes back items [keep, written) of `batch`, which the last putItems put out whole
  // (nothing where records cannot be taken back).
  virtual void takeBackItems(const RecordBatch& /*batch*/, std::size_t /*keep*/, std::size_t /*written*/) {}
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
  // `descriptor`, when given, is the file descriptor under `out` (standard output): batches
  // then go out in one write of their own, which tells how many lines reached the system.
  explicit ConsoleSink(std::ostream& out, int descriptor = -1) : out_(out), descriptor_(descriptor) {}
  void putRecord(std::string_view record, bool leaveOpen) override;
  // With a descriptor: the stream is flushed, then the items go out in one write (repeated for
  // what the system did not take yet), and an item counts as written once its last byte is out.
  // Without one: item by item, each flushed, as a run of putRecord and flush calls.
  void putItems(const RecordBatch& batch, std::size_t items, std::size_t& written) override;
  // True while the cursor stands behind a prompt (the last record was left open).
  bool cursorBehindPrompt() const { return lineOpen_; }
  // Writes plain text (no spacing control); used for the stop message.
  void putText(std::string_view text);
  void flush();

 private:
  // Throws ConsoleWriteError once the stream has failed.
  void check();

  std::ostream& out_;
  int descriptor_;
  bool lineOpen_ = false;
  std::string shown_;               // a batch as the console shows it, reused
  std::vector<std::size_t> ends_;   // where each item of it ends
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
  // The items through the file's buffer and one flush. On a failure the file is cut back to
  // the end of the last item the system took whole (its position shows how far it came).
  void putItems(const RecordBatch& batch, std::size_t items, std::size_t& written) override;
  void takeBackItems(const RecordBatch& batch, std::size_t keep, std::size_t written) override;

 private:
  // Where the file stands when it is taken over; -1 when that cannot be known (a pipe).
  static std::int64_t startOf(std::FILE* file);

  std::FILE* file_;
  std::string name_;
  std::int64_t recordsEnd_;  // the end of the last whole record written, or -1
  std::vector<std::int64_t> itemEnds_;  // of the batch being put out, from its start; reused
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

// Records grouped in items (the texts of one fit each) to be put out together, in order, with
// RecordSink::putItems. Clearing keeps the storage, so a reused batch allocates nothing.
class RecordBatch final : public RecordSink {
 public:
  struct Record {
    std::string_view text;
    bool leaveOpen;
  };
  void putRecord(std::string_view record, bool leaveOpen) override;
  // Ends the item that the records put since the last endItem() make up.
  void endItem();
  std::size_t items() const { return itemEnds_.size(); }
  // The records of items [first, last), in order; calls `each(Record)` for each and
  // `itemEnd(index)` after the last record of each item.
  template <typename Each, typename ItemEnd>
  void forEach(std::size_t first, std::size_t last, Each each, ItemEnd itemEnd) const {
    std::size_t record = first == 0 ? 0 : itemEnds_[first - 1];
    for (std::size_t item = first; item < last; ++item) {
      for (; record < itemEnds_[item]; ++record) {
        const std::size_t start = record == 0 ? 0 : ends_[record - 1].at;
        each(Record{std::string_view(text_).substr(start, ends_[record].at - start), ends_[record].leaveOpen});
      }
      itemEnd(item);
    }
  }
  void clear();

 private:
  struct End {
    std::size_t at;  // end of the record in text_
    bool leaveOpen;
  };
  std::string text_;
  std::vector<End> ends_;
  std::vector<std::size_t> itemEnds_;  // records before the end of each item
};

// Records kept in memory (file style: no spacing control), for tests.
class MemorySink final : public RecordSink {
 public:
  void putRecord(std::string_view record, bool leaveOpen) override;
  std::int64_t recordsEnd() const override { return static_cast<std::int64_t>(records.size()); }
  void takeBackTo(std::int64_t end) override;
  void takeBackItems(const RecordBatch& batch, std::size_t keep, std::size_t written) override;
  std::vector<std::string> records;
  bool lastLeftOpen = false;
};

}  // namespace lcfit
