#pragma once
// A file written under a temporary name in its own folder and renamed into place when it is
// complete: an interrupted or failed write never leaves a cut file under the final name, and
// the rename replaces a link itself, never its target. A device or a pipe under the name (such
// as /dev/null) is written straight into and never renamed. Not the dialogue's ReplacementFile:
// that one removes its temporary on Ctrl-C, while a scan broken off by Ctrl-C keeps its table.
// A signal that ends the program (a termination, a hang-up, a closed pipe, a second Ctrl-C)
// removes the temporary first.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "records/pending_removal.h"

namespace lcfit::lcscan {

class ReplacedFile {
 public:
  // Throws std::runtime_error (naming the file) when the temporary cannot be created.
  explicit ReplacedFile(std::string name);
  ~ReplacedFile();  // removes the temporary unless committed
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Throws std::runtime_error when the write fails (a full disk, say).
  void write(std::string_view text);
  // Flushes, closes and renames into place; an existing entry under the name is first renamed
  // to NAME~ (replacing an older NAME~).
  void commit();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string temporary_;
  std::unique_ptr<PendingRemoval> pending_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  bool direct_ = false;  // a device or pipe: no temporary, no rename
};

// A character device or a pipe (written into, never replaced).
bool isDeviceOrPipe(const std::string& name);

// Nothing when `name` can be written (it does not exist, is a device or a pipe, or `force`
// allows its replacement); else the reason.
std::string refusalToWrite(const std::string& name, bool force);

}  // namespace lcfit::lcscan
