#pragma once
// The one way every part of lcfit writes an output file (the dialogue's result files, lcscan's
// tables and scan files, lcimport's observation files, lcplot's pictures, Python's
// Solution.write): the file is written under a hidden temporary name in the same folder
// (created anew, so no write goes through a link) and renamed into place at the end, after the
// entry under the name has been put aside as NAME~ where the caller keeps earlier files. Until
// then the name and NAME~ stay as they were; a failure, Ctrl-C or a crash leaves them whole,
// and the temporary is removed on a failure and on Ctrl-C.
//
// A device or a pipe under the name, or a link to one (such as /dev/null or /dev/stdout), is
// written straight into: it holds no earlier file to keep, and renaming the entry would break
// it for every other program.
//
// A temporary is named ".NAME.tmp-PID-XXXXXX" after the process that writes it, so that one
// left by a killed process (SIGKILL, a power cut) is recognised by the next writer in that
// folder, of any command, and removed once no process of that number runs.

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "records/pending_removal.h"
#include "records/sink.h"

namespace lcfit {

class FatalError;

enum class EarlierFile {
  KeptAsBackup,  // an entry under the name is renamed to NAME~ first
  Replaced,      // the rename replaces it (a picture, which is made again from its inputs)
};

enum class FileLock {
  None,
  // The file now under the name is locked (flock, exclusive) as the dialogue locks its scan
  // file, from the constructor until this object ends: a file another process holds is
  // refused with "File in use" before anything is written.
  LikeHeldFile,
};

enum class LinkToStream {
  // A command's -o /dev/stdout: what the link leads to is written into.
  WrittenInto,
  // The dialogue's output names: a link under them is put aside as NAME~ whatever it leads to,
  // as its users have always seen.
  PutAside,
};

class ReplacementFile {
 public:
  // Creates the temporary for `name` (trailing blanks dropped). Every failure is reported as a
  // failure of `name` (FatalError), and nothing is left behind.
  explicit ReplacementFile(const std::string& name, EarlierFile earlier = EarlierFile::KeptAsBackup,
                           FileLock lock = FileLock::None, LinkToStream links = LinkToStream::WrittenInto);
  ~ReplacementFile();  // removes the temporary unless it was committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The records of the file; a failing write names `name`.
  FileSink& sink() { return *sink_; }
  // Bytes as they are, through the file's buffer (for a long table, where a flush a record
  // would cost a system call a line); a failing write throws FatalError naming `name`.
  void write(std::string_view text);
  const std::string& name() const { return name_; }
  const std::string& temporaryName() const { return temporary_; }
  // The open file, for a library that writes through its own stream (PLplot).
  int descriptor() const { return descriptor_; }
  // True for a device or a pipe: written into, with no temporary.
  bool direct() const { return direct_; }

  // Ends the writing: everything is on the disk and the temporary is closed (FatalError naming
  // `name` otherwise). Nothing is renamed yet.
  void finish();

  // Finishes the files not finished yet, puts the entries under the names aside as NAME~ (for
  // EarlierFile::KeptAsBackup) and renames the files into place,
  // with Ctrl-C held back so that the set is replaced as one. A failing rename (the checks of
  // checkReplaceable came first) undoes what it can and ends the run with the report for that
  // name.
  static void commit(std::span<ReplacementFile* const> files);
  void commit() {
    ReplacementFile* self = this;
    commit(std::span(&self, 1));
  }

 private:
  std::string name_;
  std::string temporary_;
  std::unique_ptr<PendingRemoval> pending_;
  std::unique_ptr<FileSink> sink_;
  std::FILE* file_ = nullptr;  // the sink's
  int descriptor_ = -1;
  int lock_ = -1;  // the earlier file's descriptor, held locked
  EarlierFile earlier_;
  bool finished_ = false;
  bool committed_ = false;
  bool direct_ = false;  // a device or pipe: no temporary, no rename
};

// True when `name`, or what a link under it leads to, is a character device, a pipe or a
// socket, or one of this process's open files by its number (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, whatever file the descriptor is).
bool isDeviceOrPipe(const std::string& name);

// Why `name` cannot be an output of a command, or "" when it can: it does not exist, is a
// device or a pipe, or `force` allows replacing it (the earlier file kept as NAME~). The reason
// names the file ("NAME exists (--force replaces it, keeping the earlier file as NAME~)",
// "NAME is a folder", "NAME~ is a folder", "NAME is not a regular file").
std::string refusalToWrite(const std::string& name, bool force);

// One line for a command's message when the writer failed: "cannot write NAME: <system
// error>", or "NAME is in use by another program" for a locked file.
std::string outputFailureText(const FatalError& error);

// Removes the temporaries in `folder` ("" for the current one) that processes no longer
// running left behind; the writer calls it once per folder and process, before its first
// temporary there. Returns how many it removed.
int removeStaleTemporaries(const std::string& folder);

// The temporary name a process `pid` uses for `name`, with `tag` its six letters (tests).
std::string temporaryNameFor(const std::string& name, long pid, std::string_view tag);

}  // namespace lcfit
