/*
 * Reads a summary back to learn which objects already have a row, and writes new rows to it one
 * write at a time. The constructor picks one of three ways in: straight to a device or pipe, going
 * on with an existing file, or a new file. Resuming runs in a fixed order: open, lock, read,
 * judge, cut, and only then write. The judging is a function of bytes alone, so a refusal comes
 * before the file's content is touched. Rows are keyed by object and resolved path, and the
 * reading, the lookup and the append must build that key alike.
 */
#include "records/summary_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "records/csv_row.h"

namespace lcfit {

namespace {

namespace fs = std::filesystem;

std::string systemReason(const std::string& what, const std::string& name, int code) {
  return what + " " + name + ": " + std::strerror(code);
}

// Drops one "\n" at most; a "\r" before it stays and counts as part of the text.
std::string lineWithoutEnd(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return std::string(text);
}

// stat follows links, so a link to a device counts as the device. A name that does not exist gives
// false and is opened as an ordinary file.
bool deviceOrPipe(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
}

// An exclusive lock without waiting: a second run on the summary is refused rather than queued
// behind a survey that may take days.
bool locked(int descriptor) { return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0; }

std::string inUse(const std::string& name) {
  return name + " is in use by another run (one run at a time goes on with a summary)";
}

}  // namespace

// A caller must look at `refusal` first: when a row is refused, `done` may already hold the rows
// before it, while `whole` is still 0.
SummaryReading readSummary(std::string_view content, std::string_view header, std::string_view options,
                           const std::string& name) {
  SummaryReading reading;
  const std::size_t firstEnd = content.find('\n');
  if (firstEnd == std::string_view::npos) {
    // Nothing, or the header cut short by the run that made the file: written anew.
    if (header.substr(0, content.size()) == content) {
      // `whole` stays 0 here, so the resume cuts the partial header away before it writes the full
      // one.
      reading.headerMissing = true;
      return reading;
    }
    reading.refusal = name + ": not a summary (its first line is not the header " + lineWithoutEnd(header) + ")";
    return reading;
  }
  const std::string_view first = content.substr(0, firstEnd + 1);
  if (first != header) {
    const std::vector<std::string> columns = csvFieldsOf(lineWithoutEnd(header));
    std::string earlier;
    // Joins all columns but the last two: "object,period,path,options" gives "object,period".
    // Writing the test as i + 2 keeps the unsigned size from wrapping when there are fewer than
    // two columns.
    for (std::size_t i = 0; i + 2 < columns.size(); ++i) earlier += (i ? "," : "") + columns[i];
    if (lineWithoutEnd(first) == earlier) {
      reading.refusal = name + ": a summary without the path and options columns (an earlier lcscan's): "
                               "give a new summary";
      return reading;
    }
    // A header whose columns are all this one's, in its order, with some missing: the summary of
    // an earlier version. Its rows would not line up with the ones this run adds.
    const std::vector<std::string> had = csvFieldsOf(lineWithoutEnd(first));
    std::string missing;
    // `next` moves on only when the file's next column matches. With a,b,path,options wanted and
    // a,path,options found, it reaches 3, the whole of `had`, and `missing` is "b". A foreign or
    // misplaced column stops it short of the end, and the file is then no summary at all.
    std::size_t next = 0;
    for (const std::string& column : columns) {
      if (next < had.size() && had[next] == column)
        ++next;
      else
        missing += (missing.empty() ? "" : ",") + column;
    }
    reading.refusal = next == had.size() && !had.empty()
                          ? name + ": a summary of an earlier version, without the columns " + missing +
                                ": give a new summary (rows with and without them would not line up)"
                          : name + ": not a summary (its first line is not the header " + lineWithoutEnd(header) + ")";
    return reading;
  }
  const std::size_t columns = csvFieldsOf(lineWithoutEnd(header)).size();
  std::size_t start = firstEnd + 1;
  std::size_t line = 1;
  while (true) {
    const std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) break;  // a cut last row (or none): not done
    ++line;
    const std::vector<std::string> fields = csvFieldsOf(content.substr(start, end - start));
    if (fields.size() != columns) {
      reading.refusal = name + " line " + std::to_string(line) + ": " + std::to_string(fields.size()) +
                        " fields where the header has " + std::to_string(columns) + " (not a row a run wrote)";
      return reading;
    }
    // One row with other options refuses the whole file, not just that row.
    if (fields.back() != options) {
      reading.refusal = name + " line " + std::to_string(line) + ": made with other search options (" + fields.back() +
                        "); --resume takes the options of the summary's rows, not (" + std::string(options) + ")";
      return reading;
    }
    // The object is the first field and the path the last but one; a repeated pair counts once.
    reading.done.insert({fields[0], fields[columns - 2]});
    start = end + 1;
  }
  // `start` lies just behind the last line end. With a 20-byte header, a 30-byte row and 12 bytes
  // of a cut row it is 50, and the resume cuts the file there.
  reading.whole = start;
  return reading;
}

std::string resolvedInputPath(const std::string& input) {
  if (input == "-" || input.empty()) return input;
  std::error_code error;
  const fs::path absolute = fs::absolute(input, error);
  // Without an absolute path the input itself is the key.
  if (error) return input;
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  // If links cannot be resolved, "." and ".." are taken out of the text alone.
  return (error ? absolute.lexically_normal() : resolved).string();
}

AppendOnlySummary::AppendOnlySummary(std::string name, std::string_view columns, std::string options,
                                     Opening opening)
    : name_(std::move(name)), header_(lineWithoutEnd(columns) + ",path,options\n"), options_(std::move(options)) {
  // Comes before `opening` is looked at, so all three openings act alike here, and `done_` starts
  // empty.
  if (deviceOrPipe(name_)) {
    direct_ = true;
    descriptor_ = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor_ < 0) throw SummaryRefusal(systemReason("cannot write", name_, errno));
    write(header_);
    return;
  }
  if (opening == Opening::Resume) {
    openResumed();
  } else {
    openNew(opening == Opening::Replace);
  }
}

AppendOnlySummary::~AppendOnlySummary() { close(); }

// May be called more than once: the -1 makes a second call do nothing and `write` refuse.
void AppendOnlySummary::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

void AppendOnlySummary::openResumed() {
  descriptor_ = ::open(name_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor_ < 0) {
    // Kept at once, since later calls may change errno.
    const int code = errno;
    if (code == ELOOP) throw SummaryRefusal(name_ + " is a link: a summary is not written through one");
    if (code == EISDIR) throw SummaryRefusal(name_ + " is a folder");
    throw SummaryRefusal(systemReason("cannot open", name_, code));
  }
  struct stat status {};
  // Asks about the open descriptor, not the name, so the answer holds for the file that will be
  // written.
  if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    close();
    throw SummaryRefusal(name_ + " is not a regular file");
  }
  if (!locked(descriptor_)) {
    close();
    throw SummaryRefusal(inUse(name_));
  }
  // Read under the lock: no other run adds a row between this reading and this run's rows.
  std::string content;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(descriptor_, buffer, sizeof buffer, at);
    if (got < 0) {
      const int code = errno;
      close();
      throw SummaryRefusal(systemReason("cannot read", name_, code));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  SummaryReading reading = readSummary(content, header_, options_, name_);
  if (!reading.refusal.empty()) {
    close();
    throw SummaryRefusal(reading.refusal);
  }
  // The cut last row of a run that was stopped while writing it goes: its object runs again.
  if (reading.whole < content.size() && ::ftruncate(descriptor_, static_cast<off_t>(reading.whole)) != 0) {
    const int code = errno;
    close();
    throw SummaryRefusal(systemReason("cannot drop the cut last row of", name_, code));
  }
  done_ = std::move(reading.done);
  if (reading.headerMissing) write(header_);
}

void AppendOnlySummary::openNew(bool replace) {
  struct stat existing {};
  // lstat sees the entry itself, so even a link that leads nowhere counts as existing.
  if (::lstat(name_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) throw SummaryRefusal(name_ + " is a folder");
    if (!replace)
      throw SummaryRefusal(name_ + " exists: give --resume to go on with it, or --force to replace it (kept as " +
                           name_ + "~)");
    if (S_ISREG(existing.st_mode)) {
      // A summary another run holds is not put aside under it.
      const int held = ::open(name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (held >= 0) {
        // Trying the lock is the test; closing the descriptor lets it go again.
        const bool free = locked(held);
        ::close(held);
        if (!free) throw SummaryRefusal(inUse(name_));
      }
    }
    // The rename replaces an earlier NAME~ file, but it cannot replace a folder, which gets its
    // own message.
    struct stat backup {};
    if (::lstat((name_ + "~").c_str(), &backup) == 0 && S_ISDIR(backup.st_mode))
      throw SummaryRefusal(name_ + "~ is a folder");
    // The entry itself (a link too) is put aside, never its target.
    if (::rename(name_.c_str(), (name_ + "~").c_str()) != 0)
      throw SummaryRefusal(systemReason("cannot keep the earlier file as " + name_ + "~:", name_, errno));
  }
  // O_EXCL makes this fail if an entry of that name has appeared since the check above.
  descriptor_ = ::open(name_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor_ < 0) throw SummaryRefusal(systemReason("cannot create", name_, errno));
  // Another run may resume the new file and lock it first.
  if (!locked(descriptor_)) {
    close();
    throw SummaryRefusal(inUse(name_));
  }
  write(header_);
}

bool AppendOnlySummary::done(const std::string& object, const std::string& input) const {
  return done_.count({object, resolvedInputPath(input)}) > 0;
}

// `object` must equal the first column of `row` once unquoted, because a resume takes the key from
// that field. The pair is added only after the write has returned, so a failed row does not count
// as done.
void AppendOnlySummary::append(std::string_view row, const std::string& object, const std::string& input) {
  const std::string path = resolvedInputPath(input);
  write(lineWithoutEnd(row) + "," + csvField(path) + "," + csvField(options_) + "\n");
  done_.insert({object, path});
}

void AppendOnlySummary::write(std::string_view bytes) {
  if (descriptor_ < 0) throw SummaryRefusal("cannot write " + name_ + ": the summary is closed");
  // Under the lock the end of the file is this run's own: a short write is cut back to it.
  const off_t end = direct_ ? 0 : ::lseek(descriptor_, 0, SEEK_END);
  const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
  if (written == static_cast<ssize_t>(bytes.size())) return;
  // A short write sets no errno, so EFBIG stands for its cause. The code is taken before ftruncate
  // can change errno.
  const int code = written < 0 ? errno : EFBIG;
  // If 40 of 100 bytes went out, the file returns to its length before the row. A device or pipe
  // keeps what it took.
  if (!direct_ && written > 0 && end >= 0) (void)!::ftruncate(descriptor_, end);
  throw SummaryRefusal(systemReason("cannot write", name_, code));
}

}  // namespace lcfit
