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

namespace {

// A record as the console shows it: the spacing control turned into what it stands for.
void appendShown(std::string& shown, std::string_view record, bool leaveOpen) {
  if (!record.empty()) {
    switch (record.front()) {
      case '0': shown += '\n'; break;
      case '1': shown += '\f'; break;
      default: break;  // blank, '+' and the rest: the record simply starts on its own line
    }
    shown += record.substr(1);
  }
  if (!leaveOpen) shown += '\n';
}

}  // namespace

void RecordSink::putItems(const RecordBatch& batch, std::size_t items, std::size_t& written) {
  written = 0;
  batch.forEach(
      0, items, [this](const RecordBatch::Record& r) { putRecord(r.text, r.leaveOpen); },
      [&written](std::size_t item) { written = item + 1; });
}

void ConsoleSink::putRecord(std::string_view record, bool leaveOpen) {
  errno = 0;
  if (!record.empty()) {
    switch (record.front()) {
      case '0': out_ << '\n'; break;
      case '1': out_ << '\f'; break;
      default: break;  // as appendShown
    }
    out_ << record.substr(1);
  }
  if (!leaveOpen) out_ << '\n';
  lineOpen_ = leaveOpen;
  check();
}

void ConsoleSink::putItems(const RecordBatch& batch, std::size_t items, std::size_t& written) {
  written = 0;
  if (descriptor_ < 0) {
    batch.forEach(
        0, items, [this](const RecordBatch::Record& r) { putRecord(r.text, r.leaveOpen); },
        [this, &written](std::size_t item) {
          flush();
          written = item + 1;
        });
    return;
  }
  shown_.clear();
  ends_.clear();
  bool lastLeftOpen = lineOpen_;
  batch.forEach(
      0, items,
      [this, &lastLeftOpen](const RecordBatch::Record& r) {
        appendShown(shown_, r.text, r.leaveOpen);
        lastLeftOpen = r.leaveOpen;
      },
      [this](std::size_t) { ends_.push_back(shown_.size()); });
  // What the stream holds goes first, so that the batch follows it in order.
  flush();
  std::size_t done = 0;
  int error = 0;
  while (done < shown_.size()) {
    const ssize_t count = ::write(descriptor_, shown_.data() + done, shown_.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      error = count < 0 ? errno : EIO;
      break;
    }
  }
  while (written < ends_.size() && ends_[written] <= done) ++written;
  if (error != 0) throw ConsoleWriteError(error);
  lineOpen_ = lastLeftOpen;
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

namespace {

// The bytes items [first, last) of a batch take in a file: each record, and CR LF after each
// one not left open.
std::int64_t fileBytes(const RecordBatch& batch, std::size_t first, std::size_t last) {
  std::int64_t bytes = 0;
  batch.forEach(
      first, last,
      [&bytes](const RecordBatch::Record& r) {
        bytes += static_cast<std::int64_t>(r.text.size()) + (r.leaveOpen ? 0 : 2);
      },
      [](std::size_t) {});
  return bytes;
}

}  // namespace

void FileSink::putItems(const RecordBatch& batch, std::size_t items, std::size_t& written) {
  written = 0;
  if (!file_) throw fileError(FileErrorCause::FileNotOpen, name_);
  bool ok = true;
  std::int64_t bytes = 0;
  std::vector<std::int64_t>& ends = itemEnds_;
  ends.clear();
  batch.forEach(
      0, items,
      [&](const RecordBatch::Record& r) {
        if (ok) ok = std::fwrite(r.text.data(), 1, r.text.size(), file_) == r.text.size();
        if (ok && !r.leaveOpen) ok = std::fwrite("\r\n", 1, 2, file_) == 2;
        bytes += static_cast<std::int64_t>(r.text.size()) + (r.leaveOpen ? 0 : 2);
      },
      [&](std::size_t) { ends.push_back(bytes); });
  if (ok) ok = std::fflush(file_) == 0;
  if (ok) {
    if (recordsEnd_ >= 0) recordsEnd_ += bytes;
    written = items;
    return;
  }
  const int error = errno;
  // The system took the batch up to where the file now stands: the items it took whole stay,
  // the rest goes, and what it refused is dropped so that closing cannot add it after all.
  __fpurge(file_);
  if (recordsEnd_ >= 0) {
    const off_t reached = ::lseek(::fileno(file_), 0, SEEK_CUR);
    std::int64_t kept = 0;
    while (written < ends.size() && reached >= 0 && recordsEnd_ + ends[written] <= reached) {
      kept = ends[written];
      ++written;
    }
    const std::int64_t end = recordsEnd_ + kept;
    if (::ftruncate(::fileno(file_), end) == 0 && ::lseek(::fileno(file_), end, SEEK_SET) == end) {
      recordsEnd_ = end;
    } else {
      // Where the file ends cannot be made sure: none of the batch counts as kept.
      static_cast<void>(::ftruncate(::fileno(file_), recordsEnd_));
      written = 0;
    }
  }
  throw fileErrorFromErrno(error, name_);
}

void FileSink::takeBackItems(const RecordBatch& batch, std::size_t keep, std::size_t written) {
  if (recordsEnd_ < 0 || keep >= written) return;
  takeBackTo(recordsEnd_ - fileBytes(batch, keep, written));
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

void RecordBatch::putRecord(std::string_view record, bool leaveOpen) {
  text_ += record;
  ends_.push_back(End{text_.size(), leaveOpen});
}

void RecordBatch::endItem() { itemEnds_.push_back(ends_.size()); }

void RecordBatch::clear() {
  text_.clear();
  ends_.clear();
  itemEnds_.clear();
}

void MemorySink::takeBackItems(const RecordBatch& batch, std::size_t keep, std::size_t written) {
  std::size_t records = 0;
  batch.forEach(keep, written, [&records](const RecordBatch::Record&) { ++records; }, [](std::size_t) {});
  takeBackTo(recordsEnd() - static_cast<std::int64_t>(records));
}

void MemorySink::takeBackTo(std::int64_t end) {
  if (end >= 0 && end <= recordsEnd()) records.resize(static_cast<std::size_t>(end));
}

void MemorySink::putRecord(std::string_view record, bool leaveOpen) {
  records.emplace_back(record);
  lastLeftOpen = leaveOpen;
}

}  // namespace lcfit
