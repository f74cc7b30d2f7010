#include "records/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "records/earlier_version.h"
#include "records/fatal_error.h"
#include "records/text.h"

namespace lcfit {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool lockedElsewhere(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// The lock of the file now under `name`, when it is a regular file this process may open (a
// link is renamed, not followed, so its target's lock does not count).
Descriptor lockExisting(const std::string& name) {
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Descriptor();
  int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  Descriptor held(fd);
  if (fd >= 0 && lockedElsewhere(fd)) throw fileError(FileErrorCause::FileInUse, name);
  return held;
}

}  // namespace

int lockFileUnder(const std::string& name) { return lockExisting(name).release(); }

std::unique_ptr<FileSink> createHeldFile(const std::string& typed) {
  const std::string name = withoutTrailingBlanks(typed);
  // A NUL would make the system create a shorter name than the one asked for.
  if (name.find('\0') != std::string::npos) throw fileError(FileErrorCause::FileName, name);
  checkReplaceable(name);
  // Held over the rename, so that no other process takes the earlier file meanwhile.
  const Descriptor earlier = lockExisting(name);
  // An empty earlier file holds nothing to keep: putting it aside would only push out the NAME~
  // that holds the last real scan (two loads in a row without a fit).
  bool putAsideDone = false;
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_size == 0) {
    if (::unlink(name.c_str()) != 0) throw fileErrorFromErrno(errno, name);
  } else {
    putAsideDone = putAside(name);
  }

  Descriptor created(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (created.get() < 0) {
    const int error = errno;
    if (putAsideDone && error != EEXIST)
      static_cast<void>(std::rename(earlierVersionName(name).c_str(), name.c_str()));
    // A file that appeared under the name meanwhile belongs to another run on the same star.
    throw error == EEXIST ? fileError(FileErrorCause::FileInUse, name) : fileErrorFromErrno(error, name);
  }
  if (lockedElsewhere(created.get())) throw fileError(FileErrorCause::FileInUse, name);
  std::FILE* file = ::fdopen(created.get(), "wb");
  if (file == nullptr) throw fileErrorFromErrno(errno, name);
  created.release();
  return std::make_unique<FileSink>(file, name);
}

}  // namespace lcfit
