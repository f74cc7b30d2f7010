#include "records/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include "records/earlier_version.h"
#include "records/fatal_error.h"
#include "records/text.h"

namespace lcfit {

namespace {

// ".NAME.XXXXXX" beside NAME; a long name is cut so that the temporary's own name stays within
// what the system takes wherever the name itself fits.
std::string temporaryFor(const std::string& name, std::uint32_t tag) {
  const std::size_t slash = name.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.size() > 200) base.resize(200);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i, tag /= 36) suffix += kLetters[tag % 36];
  return folder + "." + base + "." + suffix;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& name) : name_(withoutTrailingBlanks(name)) {
  if (name_.find('\0') != std::string::npos) throw fileError(FileErrorCause::FileName, name_);
  struct stat entry {};
  if (::lstat(name_.c_str(), &entry) == 0 && (S_ISCHR(entry.st_mode) || S_ISFIFO(entry.st_mode))) {
    direct_ = true;
    descriptor_ = ::open(name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor_ < 0) throw fileErrorFromErrno(errno, name_);
  }
  std::random_device seed;
  std::minstd_rand tags(seed() ^ static_cast<unsigned>(::getpid()));
  for (int attempt = 0; !direct_ && descriptor_ < 0; ++attempt) {
    temporary_ = temporaryFor(name_, static_cast<std::uint32_t>(tags()));
    // Registered first: Ctrl-C right after the file appears must find it.
    pending_ = std::make_unique<PendingRemoval>(temporary_);
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) break;
    const int error = errno;
    pending_.reset();
    if (error != EEXIST || attempt == 100) throw fileErrorFromErrno(error, name_);
  }
  std::FILE* file = ::fdopen(descriptor_, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(descriptor_);
    ::unlink(temporary_.c_str());
    throw fileErrorFromErrno(error, name_);
  }
  sink_ = std::make_unique<FileSink>(file, name_);
}

ReplacementFile::~ReplacementFile() {
  sink_.reset();
  if (!committed_ && !direct_) ::unlink(temporary_.c_str());
}

void ReplacementFile::finish() {
  // What the writes handed to the system reaches the disk before the name points at it.
  if (::fsync(descriptor_) != 0 && errno != EINVAL) throw fileErrorFromErrno(errno, name_);
  sink_->close();
  finished_ = true;
}

void ReplacementFile::commit(std::span<ReplacementFile* const> files) {
  const EndingSignalsHeld held;
  std::vector<bool> putAsideDone(files.size(), false);
  std::size_t renamed = 0;
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!files[i]->finished_) throw fileError(FileErrorCause::FileNotOpen, files[i]->name_);
      if (!files[i]->direct_) putAsideDone[i] = putAside(files[i]->name_);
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
