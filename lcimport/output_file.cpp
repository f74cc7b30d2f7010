#include "lcimport/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "import/import_error.h"
#include "records/fatal_error.h"
#include "records/sink.h"

namespace lcfit::import {

namespace {

std::string systemError(int code) { return std::strerror(code); }

}  // namespace

void writeObservationFile(const std::string& name, const std::vector<std::string>& records, bool force) {
  const std::string backup = name + "~";
  bool movedAside = false;
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) == 0) {
    if (!force) {
      throw ImportError(name + " exists; nothing written (--force replaces it and keeps the earlier file as " +
                        backup + ")");
    }
    if (!S_ISREG(existing.st_mode)) throw ImportError(name + " exists and is not a regular file; nothing written");
    if (::rename(name.c_str(), backup.c_str()) != 0) {
      throw ImportError("cannot keep the earlier " + name + " as " + backup + ": " + systemError(errno) +
                        "; nothing written");
    }
    movedAside = true;
  }
  auto undo = [&] {
    ::unlink(name.c_str());
    if (movedAside) ::rename(backup.c_str(), name.c_str());
  };

  // O_EXCL: a file that appeared meanwhile is not overwritten either.
  const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (descriptor < 0) {
    const int code = errno;
    if (movedAside) ::rename(backup.c_str(), name.c_str());
    throw ImportError("cannot create " + name + ": " + systemError(code));
  }
  std::FILE* file = ::fdopen(descriptor, "wb");
  if (!file) {
    const int code = errno;
    ::close(descriptor);
    undo();
    throw ImportError("cannot write " + name + ": " + systemError(code));
  }
  FileSink sink(file, name);
  try {
    for (const std::string& record : records) sink.putRecord(record, false);
    sink.close();
  } catch (const FatalError& error) {
    undo();
    throw ImportError(std::string(error.what()) + "; nothing written");
  }
}

}  // namespace lcfit::import
