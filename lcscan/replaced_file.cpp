/*
 * Output goes through one stdio stream that the constructor opens, write fills and commit closes.
 * The constructor picks the route, straight or through a temporary, and commit follows the same
 * flag. Commit gives up the stream, so it comes once and last, with no write after it. Neither
 * step asks whether an entry may be replaced; refusalToWrite answers that and has to be called
 * beforehand.
 */
#include "lcscan/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace lcfit::lcscan {

namespace {

std::string failure(const std::string& what, const std::string& name, int code) {
  return what + " " + name + ": " + std::strerror(code);
}


}  // namespace

bool isDeviceOrPipe(const std::string& name) {
  // stat follows links, so a link to a device counts as the device.
  struct stat entry {};
  return ::stat(name.c_str(), &entry) == 0 && (S_ISCHR(entry.st_mode) || S_ISFIFO(entry.st_mode));
}

ReplacedFile::ReplacedFile(std::string name) : name_(std::move(name)) {
  if (isDeviceOrPipe(name_)) {
    direct_ = true;
    file_ = std::fopen(name_.c_str(), "wb");
    if (!file_) throw std::runtime_error(failure("cannot write", name_, errno));
    return;
  }
  const std::size_t slash = name_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name_ : name_.substr(slash + 1);
  // The same folder keeps the later rename within one file system: "out/a.csv" gives
  // "out/.a.csv.XXXXXX".
  std::string pattern = folder + "." + base + ".XXXXXX";
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  const int descriptor = ::mkstemp(text.data());
  if (descriptor < 0) throw std::runtime_error(failure("cannot create", name_, errno));
  temporary_ = text.data();
  try {
    pending_ = std::make_unique<PendingRemoval>(temporary_);
  } catch (const std::exception& e) {
    ::close(descriptor);
    ::unlink(temporary_.c_str());
    throw std::runtime_error("cannot create " + name_ + ": " + e.what());
  }
  ::fchmod(descriptor, 0666 & ~[] {
    // mkstemp makes the file 0600, and the mask can only be read by setting it; a mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }());
  file_ = ::fdopen(descriptor, "wb");
  if (!file_) {
    // Saved first, since close and unlink may change errno.
    const int code = errno;
    ::close(descriptor);
    ::unlink(temporary_.c_str());
    throw std::runtime_error(failure("cannot write", name_, code));
  }
}

ReplacedFile::~ReplacedFile() {
  if (file_) std::fclose(file_);
  // A direct output has an empty temporary_, so a device is never unlinked.
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacedFile::write(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    throw std::runtime_error(failure("cannot write", name_, errno));
  }
}

void ReplacedFile::commit() {
  std::FILE* file = file_;
  // Cleared before anything can throw, so the destructor doesn't close the stream twice.
  file_ = nullptr;
  if (direct_) {
    const bool flushed = std::fflush(file) == 0;
    const int code = errno;
    if (std::fclose(file) != 0 || !flushed) throw std::runtime_error(failure("cannot write", name_, code));
    committed_ = true;
    return;
  }
  // The data is synced before the rename gives it the final name.
  const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  const int code = errno;
  if (std::fclose(file) != 0 || !flushed) throw std::runtime_error(failure("cannot write", name_, code));
  struct stat existing {};
  // lstat also finds a link whose target is gone.
  if (::lstat(name_.c_str(), &existing) == 0 && ::rename(name_.c_str(), (name_ + "~").c_str()) != 0) {
    throw std::runtime_error(failure("cannot keep the earlier file as " + name_ + "~:", name_, errno));
  }
  if (::rename(temporary_.c_str(), name_.c_str()) != 0) throw std::runtime_error(failure("cannot rename", name_, errno));
  committed_ = true;
  pending_.reset();
}

std::string refusalToWrite(const std::string& name, bool force) {
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) != 0) return "";
  if (isDeviceOrPipe(name)) return "";
  if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode) && !S_ISDIR(existing.st_mode))
    return name + " is not a regular file";
  if (S_ISDIR(existing.st_mode)) return name + " is a folder";
  if (!force) return name + " exists (--force replaces it, keeping the earlier file as " + name + "~)";
  struct stat backup {};
  // A file cannot be renamed over a folder, so commit would fail after the work was done.
  if (::lstat((name + "~").c_str(), &backup) == 0 && S_ISDIR(backup.st_mode)) return name + "~ is a folder";
  return "";
}

}  // namespace lcfit::lcscan
