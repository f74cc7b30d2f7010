#include "records/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "records/earlier_version.h"
#include "records/fatal_error.h"
#include "records/held_file.h"
#include "records/text.h"

namespace lcfit {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTagLength = 6;

std::string folderPart(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

std::string randomTag(std::minstd_rand& tags) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint32_t tag = static_cast<std::uint32_t>(tags());
  std::string text;
  for (std::size_t i = 0; i < kTagLength; ++i, tag /= 36) text += kLetters[tag % 36];
  return text;
}

// The process number in a temporary's name (".NAME.tmp-PID-XXXXXX"), or nothing when the entry
// is not one of this program's temporaries.
std::optional<long> writerOf(std::string_view entry) {
  if (entry.size() < 2 + kTemporaryMark.size() + 2 + kTagLength || entry.front() != '.') return std::nullopt;
  const std::string_view tag = entry.substr(entry.size() - kTagLength);
  for (const char c : tag)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
  std::string_view rest = entry.substr(0, entry.size() - kTagLength);
  if (rest.back() != '-') return std::nullopt;
  rest.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 10 && rest[rest.size() - 1 - digits] >= '0' &&
         rest[rest.size() - 1 - digits] <= '9')
    ++digits;
  if (digits == 0) return std::nullopt;
  const std::string_view number = rest.substr(rest.size() - digits);
  rest.remove_suffix(digits);
  if (rest.size() < 1 + kTemporaryMark.size() + 1 || rest.substr(rest.size() - kTemporaryMark.size()) != kTemporaryMark)
    return std::nullopt;
  return std::stol(std::string(number));
}

bool processGone(long pid) {
  // Beyond what a process number can be, the name is not one this program made.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == static_cast<long>(::getpid())) return false;
  // EPERM: a process of another user runs under that number.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Each folder is looked through once a process: a survey writes thousands of tables into one.
void removeStaleTemporariesOnce(const std::string& folder) {
  static std::mutex guard;
  static std::set<std::string> done;
  {
    const std::lock_guard lock(guard);
    if (!done.insert(folder).second) return;
  }
  removeStaleTemporaries(folder);
}

}  // namespace

std::string temporaryNameFor(const std::string& name, long pid, std::string_view tag) {
  const std::string folder = folderPart(name);
  std::string base = name.substr(folder.size());
  // A long name is cut so that the temporary's own name stays within what the system takes
  // wherever the name itself fits.
  if (base.size() > 200) base.resize(200);
  return folder + "." + base + std::string(kTemporaryMark) + std::to_string(pid) + "-" + std::string(tag);
}

int removeStaleTemporaries(const std::string& folder) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    const std::optional<long> pid = writerOf(entry->d_name);
    if (pid && processGone(*pid)) stale.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  int removed = 0;
  for (const std::string& entry : stale) {
    const std::string path = folder + entry;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

namespace {

// The number of the open file of this process that `name` leads to through /dev/fd or
// /proc/self/fd (the links /dev/stdout and /dev/stderr among them), or nothing. Opening such a
// name anew would start a second file position at 0 on a file that the standard output is
// already writing; a copy of the descriptor shares its position, as the shell's redirection
// means.
std::optional<int> openFileNumber(const std::string& name) {
  const std::string ownFolder = "/proc/" + std::to_string(::getpid()) + "/fd";
  std::string path = name;
  for (int step = 0; step < 40; ++step) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return std::nullopt;
    const std::string folder = folderPart(path);
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    const bool descriptorFolder = resolved != nullptr && ownFolder == resolved;
    std::free(resolved);
    if (descriptorFolder) {
      const std::string number = path.substr(folder.size());
      if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      return std::stoi(number);
    }
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
    if (length <= 0) return std::nullopt;
    const std::string next(target.data(), static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : folder + next;
  }
  return std::nullopt;
}

bool isStreamEntry(const std::string& name, bool followLinks) {
  struct stat entry {};
  const int got = followLinks ? ::stat(name.c_str(), &entry) : ::lstat(name.c_str(), &entry);
  return got == 0 && (S_ISCHR(entry.st_mode) || S_ISFIFO(entry.st_mode) || S_ISSOCK(entry.st_mode));
}

}  // namespace

bool isDeviceOrPipe(const std::string& name) { return isStreamEntry(name, true) || openFileNumber(name).has_value(); }

std::string refusalToWrite(const std::string& name, bool force) {
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) != 0) return "";
  if (isDeviceOrPipe(name)) return "";
  if (S_ISDIR(existing.st_mode)) return name + " is a folder";
  if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) return name + " is not a regular file";
  if (!force) return name + " exists (--force replaces it, keeping the earlier file as " + name + "~)";
  struct stat backup {};
  if (::lstat((name + "~").c_str(), &backup) == 0 && S_ISDIR(backup.st_mode)) return name + "~ is a folder";
  return "";
}

std::string outputFailureText(const FatalError& error) {
  const std::string& name = error.fileName();
  if (error.cause() == FileErrorCause::FileInUse) return name + " is in use by another program";
  if (error.cause() == FileErrorCause::ProtectedFile)
    return "cannot replace " + name + ": it or " + earlierVersionName(name) +
           " is a folder, or another user's in a folder where only owners rename";
  if (error.systemError() != 0) return "cannot write " + name + ": " + std::strerror(error.systemError());
  return "cannot write " + name + ": " + error.what();
}

ReplacementFile::ReplacementFile(const std::string& name, EarlierFile earlier, FileLock lock, LinkToStream links)
    : name_(withoutTrailingBlanks(name)), earlier_(earlier) {
  if (name_.find('\0') != std::string::npos) throw fileError(FileErrorCause::FileName, name_);
  const bool follow = links == LinkToStream::WrittenInto;
  const std::optional<int> number = follow ? openFileNumber(name_) : std::nullopt;
  if (number) {
    direct_ = true;
    descriptor_ = ::fcntl(*number, F_DUPFD_CLOEXEC, 0);
    if (descriptor_ < 0) throw fileErrorFromErrno(errno, name_);
  } else if (isStreamEntry(name_, follow)) {
    direct_ = true;
    descriptor_ = ::open(name_.c_str(), O_WRONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (descriptor_ < 0) throw fileErrorFromErrno(errno, name_);
  } else {
    if (lock == FileLock::LikeHeldFile) lock_ = lockFileUnder(name_);
    removeStaleTemporariesOnce(folderPart(name_));
  }
  std::random_device seed;
  std::minstd_rand tags(seed() ^ static_cast<unsigned>(::getpid()));
  for (int attempt = 0; !direct_ && descriptor_ < 0; ++attempt) {
    temporary_ = temporaryNameFor(name_, static_cast<long>(::getpid()), randomTag(tags));
    // Registered first: Ctrl-C right after the file appears must find it.
    pending_ = std::make_unique<PendingRemoval>(temporary_);
    descriptor_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) break;
    const int error = errno;
    pending_.reset();
    if (error != EEXIST || attempt == 100) {
      if (lock_ >= 0) ::close(lock_);
      throw fileErrorFromErrno(error, name_);
    }
  }
  file_ = ::fdopen(descriptor_, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(descriptor_);
    if (!direct_) ::unlink(temporary_.c_str());
    if (lock_ >= 0) ::close(lock_);
    throw fileErrorFromErrno(error, name_);
  }
  sink_ = std::make_unique<FileSink>(file_, name_);
}

ReplacementFile::~ReplacementFile() {
  sink_.reset();
  if (!committed_ && !direct_) ::unlink(temporary_.c_str());
  if (lock_ >= 0) ::close(lock_);
}

void ReplacementFile::write(std::string_view text) {
  if (finished_) throw fileError(FileErrorCause::FileNotOpen, name_);
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) throw fileErrorFromErrno(errno, name_);
}

void ReplacementFile::finish() {
  // What the buffer holds is handed over and checked before the file counts as written.
  if (std::fflush(file_) != 0) throw fileErrorFromErrno(errno, name_);
  // What the writes handed to the system reaches the disk before the name points at it.
  if (::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS) throw fileErrorFromErrno(errno, name_);
  sink_->close();
  finished_ = true;
}

void ReplacementFile::commit(std::span<ReplacementFile* const> files) {
  const EndingSignalsHeld held;
  std::vector<bool> putAsideDone(files.size(), false);
  std::size_t renamed = 0;
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!files[i]->finished_) files[i]->finish();
      if (!files[i]->direct_ && files[i]->earlier_ == EarlierFile::KeptAsBackup)
        putAsideDone[i] = putAside(files[i]->name_);
    }
    for (; renamed < files.size(); ++renamed) {
      ReplacementFile& file = *files[renamed];
      if (!file.direct_ && std::rename(file.temporary_.c_str(), file.name_.c_str()) != 0)
        throw fileErrorFromErrno(errno, file.name_);
      file.committed_ = true;
    }
  } catch (const FatalError&) {
    // Back to the names as they were, as far as the system lets: an older NAME~ replaced by the
    // put-aside cannot come back.
    for (std::size_t i = 0; i < renamed; ++i) {
      if (!files[i]->direct_ && std::rename(files[i]->name_.c_str(), files[i]->temporary_.c_str()) == 0)
        files[i]->committed_ = false;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (putAsideDone[i])
        static_cast<void>(std::rename(earlierVersionName(files[i]->name_).c_str(), files[i]->name_.c_str()));
    }
    throw;
  }
  for (ReplacementFile* file : files) {
    file->committed_ = true;
    file->pending_.reset();
  }
}

}  // namespace lcfit
