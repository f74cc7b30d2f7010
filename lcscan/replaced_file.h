#pragma once
// A file written under a temporary name in its own folder and renamed into place when it is
// complete: an interrupted or failed write never leaves a cut file under the final name, and
// the rename replaces a link itself, never its target.

#include <cstdio>
#include <string>
#include <string_view>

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
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

// Nothing when `name` can be written (it does not exist, or `force` allows its replacement);
// else the reason. A folder, a device, a pipe or a socket is never replaced.
std::string refusalToWrite(const std::string& name, bool force);

}  // namespace lcfit::lcscan
