#include "import/object_column.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>

#include "import/delimited_reader.h"
#include "import/import_error.h"
#include "import/input_text.h"

namespace lcfit::import {
namespace {

// One line of the input, where it stands in the file, and the length of its end (0, 1 or 2:
// LF, CR or CR LF, as splitInputLines splits them).
struct PlacedLine {
  std::string_view text;
  std::uint64_t offset = 0;
  std::uint64_t endLength = 0;
  long number = 0;
};

using LineVisitor = std::function<void(const PlacedLine&)>;

// Lines of a text in memory.
void eachLineOf(std::string_view text, std::uint64_t base, const LineVisitor& visit) {
  std::size_t start = 0;
  long number = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    std::uint64_t endLength = 1;
    if (end == std::string_view::npos) {
      end = text.size();
      endLength = 0;
    } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      endLength = 2;
    }
    visit({text.substr(start, end - start), base + start, endLength, ++number});
    start = end + endLength;
    if (endLength == 0) break;
  }
}

std::string systemReason(int error) { return std::strerror(error); }

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0)
      throw ImportError::about(path, "cannot open " + path + ": " + systemReason(errno), InputFaultKind::CannotRead);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd_); }
  const std::string& path() const { return path_; }
  // Up to `size` bytes from `offset`; fewer only at the end of the file.
  std::size_t readAt(char* into, std::size_t size, std::uint64_t offset) const {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd_, into + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw ImportError::about(path_, "cannot read " + path_ + ": " + systemReason(errno), InputFaultKind::CannotRead);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

 private:
  std::string path_;
  int fd_;
};

// Lines of a file, a buffer at a time: a line is handed on once its end (or the file's) is seen,
// so a CR at the end of one buffer and an LF at the start of the next make one line end.
void eachLineOfFile(const OpenFile& file, const LineVisitor& visit) {
  constexpr std::size_t kBuffer = 1 << 20;
  std::string pending;  // the part of a line read so far
  std::uint64_t pendingOffset = 0;
  std::uint64_t offset = 0;
  long number = 0;
  std::string buffer(kBuffer, '\0');
  bool crPending = false;  // the last byte seen was a CR that ended a line
  for (;;) {
    const std::size_t got = file.readAt(buffer.data(), kBuffer, offset);
    std::string_view chunk(buffer.data(), got);
    // A control character ends the reading at its line, as a whole-file read ends there: a file
    // of NUL bytes (or /dev/zero) has no line end to wait for.
    const auto binary = std::find_if(chunk.begin(), chunk.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f;
    });
    if (binary != chunk.end()) {
      const std::string_view before = chunk.substr(0, static_cast<std::size_t>(binary - chunk.begin()));
      long line = number + 1;
      std::size_t lineStart = 0;
      for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] == '\n' || (before[i] == '\r' && (i + 1 >= before.size() || before[i + 1] != '\n'))) {
          ++line;
          lineStart = i + 1;
        }
      }
      const std::size_t column = (lineStart == 0 ? pending.size() : 0) + before.size() - lineStart + 1;
      failAt(file.path(), {line, static_cast<int>(column), "", "a control character: not delimited text"});
    }
    std::size_t start = 0;
    if (crPending && !chunk.empty()) {
      crPending = false;
      if (chunk[0] == '\n') start = 1;  // the LF of a CR LF split across buffers
    }
    while (start < chunk.size()) {
      const std::size_t end = chunk.find_first_of("\r\n", start);
      if (end == std::string_view::npos) {
        if (pending.empty()) pendingOffset = offset + start;
        pending.append(chunk.substr(start));
        break;
      }
      if (pending.empty()) pendingOffset = offset + start;
      pending.append(chunk.substr(start, end - start));
      std::uint64_t endLength = 1;
      if (chunk[end] == '\r') {
        if (end + 1 < chunk.size()) {
          if (chunk[end + 1] == '\n') endLength = 2;
        } else {
          // Whether an LF follows is in the next buffer; the line ends here either way.
          crPending = true;
        }
      }
      visit({pending, pendingOffset, endLength, ++number});
      pending.clear();
      start = end + endLength;
    }
    if (got < kBuffer) break;
    offset += got;
  }
  if (!pending.empty()) visit({pending, pendingOffset, 0, ++number});
}

// The walk both forms share: the header found from the first lines, then every row's object.
class ObjectWalk {
 public:
  ObjectWalk(const std::string& column, const std::string& file) : column_(column), file_(file) {}

  // Called with each line in order. Returns the object's name for a row, nothing for the
  // header, a comment, or a line before the first row.
  std::optional<std::string> line(const PlacedLine& line) {
    if (!started_) {
      if (isCommentLine(line.text)) {
        early_.emplace_back(line.text);
        return std::nullopt;
      }
      early_.emplace_back(line.text);
      start();
      if (start_->headerLine == line.number) {
        header_ = std::string(line.text);
        return std::nullopt;
      }
    }
    if (isCommentLine(line.text)) return std::nullopt;
    const std::vector<std::string> fields = splitFields(line.text, start_->separator);
    if (index_ >= fields.size() || fields[index_].empty())
      failAt(file_, {line.number, static_cast<int>(index_) + 1, columnName_, "missing value"});
    return fields[index_];
  }

  // After the last line: the header's line (0 without one). Throws for a file of no lines.
  void finish() {
    if (!started_) {
      if (early_.empty() || !delimitedStart(early_)) throw ImportError(file_, "the file is empty");
      start();
    }
  }
  bool started() const { return started_; }
  long headerLine() const { return start_ ? start_->headerLine : 0; }
  const std::string& header() const { return header_; }

 private:
  void start() {
    start_ = delimitedStart(early_);
    started_ = true;
    std::vector<SkippedLine> unused;
    const BadLines messages(file_, unused);
    const Column chosen = resolveColumn(column_, start_->header, start_->headerLine, messages, "object");
    index_ = chosen.index;
    columnName_ = chosen.name;
  }

  std::string column_, file_;
  std::vector<std::string> early_;  // the comment lines before the first line of data, and it
  std::optional<DelimitedStart> start_;
  bool started_ = false;
  std::size_t index_ = 0;
  std::string columnName_;
  std::string header_;
};

std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace

std::vector<ObjectText> splitByObject(std::string_view text, const std::string& column, const std::string& file) {
  text = withoutByteOrderMark(text);
  ObjectWalk walk(column, file);
  std::vector<ObjectText> objects;
  std::unordered_map<std::string, std::size_t> known;
  eachLineOf(text, 0, [&](const PlacedLine& line) {
    const std::optional<std::string> name = walk.line(line);
    if (!name) return;
    const auto [at, added] = known.emplace(*name, objects.size());
    if (added) {
      ObjectText object;
      object.name = *name;
      if (walk.headerLine() > 0) {
        object.text = walk.header() + "\n";
        object.lines.push_back(walk.headerLine());
      }
      objects.push_back(std::move(object));
    }
    ObjectText& object = objects[at->second];
    object.text.append(line.text);
    object.text += '\n';
    object.lines.push_back(line.number);
  });
  walk.finish();
  if (objects.empty()) throw ImportError(file, "no observations (no row below the header)");
  return objects;
}

ObjectIndex indexByObject(const std::string& path, const std::string& column) {
  const OpenFile file(path);
  ObjectWalk walk(column, path);
  ObjectIndex index;
  std::unordered_map<std::string, std::size_t> known;
  std::size_t current = static_cast<std::size_t>(-1);  // the object of the last row
  bool first = true;
  eachLineOfFile(file, [&](const PlacedLine& placed) {
    PlacedLine line = placed;
    if (first) {
      first = false;
      const std::string_view bare = withoutByteOrderMark(line.text);
      line.offset += line.text.size() - bare.size();
      line.text = bare;
    }
    const std::optional<std::string> name = walk.line(line);
    // Comments between an object's rows join its run once its next row comes, so that a run's
    // lines stay consecutive and it never ends on one.
    if (!name) return;
    const auto [at, added] = known.emplace(*name, index.objects.size());
    if (added) {
      IndexedObject fresh;
      fresh.name = *name;
      index.objects.push_back(std::move(fresh));
    }
    IndexedObject& object = index.objects[at->second];
    if (current == at->second) {
      ObjectRun& run = object.runs.back();
      run.length = line.offset + line.text.size() - run.offset;
      run.lineCount = line.number - run.firstLine + 1;
    } else {
      object.runs.push_back({line.offset, line.text.size(), line.number, 1});
    }
    object.bytes += line.text.size() + 1;
    ++object.rows;
    current = at->second;
  });
  walk.finish();
  index.header = walk.header();
  index.headerLine = walk.headerLine();
  if (index.objects.empty()) throw ImportError(path, "no observations (no row below the header)");
  return index;
}

ObjectText readIndexedObject(const std::string& path, const std::string& header, long headerLine,
                             const std::string& name, const std::vector<ObjectRun>& runs) {
  const OpenFile file(path);
  ObjectText object;
  object.name = name;
  if (headerLine > 0) {
    object.text = header + "\n";
    object.lines.push_back(headerLine);
  }
  std::string bytes;
  for (const ObjectRun& run : runs) {
    bytes.resize(run.length);
    if (file.readAt(bytes.data(), run.length, run.offset) != run.length)
      throw ImportError(path, "the file has changed since it was indexed (shorter than line " +
                        std::to_string(run.firstLine) + " needs)");
    long number = run.firstLine;
    long seen = 0;
    eachLineOf(bytes, 0, [&](const PlacedLine& line) {
      ++seen;
      const long at = number++;
      if (isCommentLine(line.text)) return;
      object.text.append(line.text);
      object.text += '\n';
      object.lines.push_back(at);
    });
    if (seen != run.lineCount)
      throw ImportError(path, "the file has changed since it was indexed (line " + std::to_string(run.firstLine) +
                        " on)");
  }
  return object;
}

ObjectText readIndexedObject(const std::string& path, const ObjectIndex& index, const IndexedObject& object) {
  return readIndexedObject(path, index.header, index.headerLine, object.name, object.runs);
}

}  // namespace lcfit::import
