#pragma once
// Where records come from: the console, a text file, or one record held in memory.

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lcfit {

class ConsoleSink;

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // The next record (a line without its line end), or nothing at the end of input.
  virtual std::optional<std::string> nextRecord() = 0;
  // The file name for the error report; empty for the console and for memory.
  virtual std::string_view fileName() const { return {}; }
  // True for a record held in memory (conversion failures then report "error in runtime").
  virtual bool inMemory() const { return false; }
};

// Console input: a line ends at "\n" (a "\r" before it is dropped); only its first 132
// characters count; a last line without "\n" is still a line. The console output is flushed
// before every read.
class ConsoleSource final : public RecordSource {
 public:
  ConsoleSource(std::istream& in, std::ostream& flushBeforeRead) : in_(in), out_(&flushBeforeRead) {}
  // The console sink's flush, which reports a failed write (ConsoleWriteError).
  ConsoleSource(std::istream& in, ConsoleSink& flushBeforeRead) : in_(in), sink_(&flushBeforeRead) {}
  std::optional<std::string> nextRecord() override;
  // The line last read, whole (up to the console's line length), however much of it a layout
  // took; empty before the first line and at the end of input.
  const std::string& lastRecord() const { return last_; }

 private:
  std::istream& in_;
  std::ostream* out_ = nullptr;
  ConsoleSink* sink_ = nullptr;
  std::string last_;
};

// A text file opened for reading. A line ends at "\n" (a "\r" before it is dropped); control-Z
// ends its line, and at the start of a line ends the file. A directory or a read failure ends
// the run with the file error report.
class FileSource final : public RecordSource {
 public:
  // Takes over a file that is already open; open() is the usual way in.
  FileSource(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
  // Throws FatalError when the file cannot be opened for reading.
  static std::unique_ptr<FileSource> open(const std::string& name);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::optional<std::string> nextRecord() override;
  std::string_view fileName() const override { return name_; }

 private:
  std::FILE* file_;
  std::string name_;
  bool ended_ = false;
};

// One record held in memory (for instance an 80-character line read earlier).
class MemorySource final : public RecordSource {
 public:
  explicit MemorySource(std::string record) : record_(std::move(record)) {}
  std::optional<std::string> nextRecord() override;
  bool inMemory() const override { return true; }

 private:
  std::string record_;
  bool taken_ = false;
};

}  // namespace lcfit
