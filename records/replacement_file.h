#pragma once
// An output file that replaces its name only once it is complete: it is written under a hidden
// temporary name in the same folder (created anew, so no write goes through a link) and renamed
// into place at the end, after the entry under the name has been put aside as NAME~. Until then
// the name and NAME~ stay as they were; a failure, Ctrl-C or a crash leaves them whole, and the
// temporary is removed on a failure and on Ctrl-C. A device or a pipe under the name (such as
// /dev/null) is written straight into: it holds no earlier file to keep, and putting the device
// itself aside would break it for every other program.

#include <memory>
#include <span>
#include <string>

#include "records/pending_removal.h"
#include "records/sink.h"

namespace lcfit {

class ReplacementFile {
 public:
  // Creates the temporary for `name` (trailing blanks dropped). Every failure is reported as a
  // failure of `name` (FatalError), and nothing is left behind.
  explicit ReplacementFile(const std::string& name);
  ~ReplacementFile();  // removes the temporary unless it was committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The records of the file; a failing write names `name`.
  FileSink& sink() { return *sink_; }
  const std::string& name() const { return name_; }
  const std::string& temporaryName() const { return temporary_; }

  // Ends the writing: everything is on the disk and the temporary is closed (FatalError naming
  // `name` otherwise). Nothing is renamed yet.
  void finish();

  // Puts the entries under the names aside as NAME~ and renames the finished files into place,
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
  int descriptor_ = -1;
  bool finished_ = false;
  bool committed_ = false;
  bool direct_ = false;  // a device or pipe: no temporary, no rename
};

}  // namespace lcfit
