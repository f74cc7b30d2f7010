#include "records/sink.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <ostream>

#include "records/fatal_error.h"
#include "records/text.h"

namespace lcfit {

ConsoleWriteError::ConsoleWriteError(int errorCode)
    : FatalError(fileErrorFromErrno(errorCode, "standard output")), errorCode_(errorCode) {}

void ConsoleSink::check() {
  // errno was cleared before the write: the stream's own failures leave it at 0.
  if (!out_) throw ConsoleWriteError(errno);
}

void ConsoleSink::putRecord(std::string_view record, bool leaveOpen) {
  errno = 0;
  if (!record.empty()) {
    switch (record.front()) {
      case '0': out_ << '\n'; break;
      case '1': out_ << '\f'; break;
      default: break;  // blank, '+' and the rest: the record simply starts on its own line
    }
    out_ << record.substr(1);
  }
  if (!leaveOpen) out_ << '\n';
  lineOpen_ = leaveOpen;
  check();
}

void ConsoleSink::putText(std::string_view text) {
  errno = 0;
  out_ << text;
  if (!text.empty()) lineOpen_ = text.back() != '\n';
  check();
}

void ConsoleSink::flush() {
  errno = 0;
  out_.flush();
  check();
}

void writeMessage(ConsoleSink& console, std::string_view text, std::string_view name) {
  std::string record = " ";
  record += text;
  record += name;
  console.putRecord(record, false);
}

std::unique_ptr<FileSink> FileSink::create(const std::string& name) {
  std::string fileName = withoutTrailingBlanks(name);
  // A NUL would make the system create a shorter name than the one asked for.
  if (fileName.find('\0') != std::string::npos) throw fileError(FileErrorCause::FileName, fileName);
  // Never through a link: the name's own entry is written or refused.
  const int descriptor =
      ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) throw fileErrorFromErrno(errno, fileName);
  std::FILE* file = ::fdopen(descriptor, "wb");
  if (!file) {
    const int error = errno;
    ::close(descriptor);
    throw fileErrorFromErrno(error, fileName);
  }
  return std::make_unique<FileSink>(file, std::move(fileName));
}

std::int64_t FileSink::startOf(std::FILE* file) {
  if (file == nullptr) return -1;
  const off_t at = ::lseek(::fileno(file), 0, SEEK_CUR);
  return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::putRecord(std::string_view record, bool leaveOpen) {
  if (!file_) throw fileError(FileErrorCause::FileNotOpen, name_);
  bool written = std::fwrite(record.data(), 1, record.size(), file_) == record.size();
  if (written && !leaveOpen) written = std::fwrite("\r\n", 1, 2, file_) == 2;
  // Handed to the system at once, so that a run ending with an error report keeps every record.
  if (written) written = std::fflush(file_) == 0;
  if (!written) {
    const int error = errno;
    // A full disk may take part of the record: take it back, and drop what the system refused
    // so that closing the file cannot add it after all. The file keeps whole records only.
    __fpurge(file_);
    if (recordsEnd_ >= 0) static_cast<void>(::ftruncate(::fileno(file_), recordsEnd_));
    throw fileErrorFromErrno(error, name_);
  }
  if (recordsEnd_ >= 0) {
    recordsEnd_ += static_cast<std::int64_t>(record.size()) + (leaveOpen ? 0 : 2);
  }
}

void FileSink::takeBackTo(std::int64_t end) {
  if (!file_ || end < 0 || recordsEnd_ < 0 || end > recordsEnd_) return;
  if (std::fflush(file_) == 0 && ::ftruncate(::fileno(file_), end) == 0 &&
      ::fseeko(file_, end, SEEK_SET) == 0) {
    recordsEnd_ = end;
  }
}

void FileSink::close() {
  if (!file_) return;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) throw fileErrorFromErrno(errno, name_);
}

void RenderedRecords::putRecord(std::string_view record, bool leaveOpen) {
  text_ += record;
  ends_.push_back(End{text_.size(), leaveOpen});
}

void RenderedRecords::putInto(RecordSink& sink) const {
  std::size_t start = 0;
  for (const End& end : ends_) {
    sink.putRecord(std::string_view(text_).substr(start, end.at - start), end.leaveOpen);
    start = end.at;
  }
}

void RenderedRecords::clear() {
  text_.clear();
  ends_.clear();
}

void MemorySink::takeBackTo(std::int64_t end) {
  if (end >= 0 && end <= recordsEnd()) records.resize(static_cast<std::size_t>(end));
}

void MemorySink::putRecord(std::string_view record, bool leaveOpen) {
  records.emplace_back(record);
  lastLeftOpen = leaveOpen;
}

}  // namespace lcfit
