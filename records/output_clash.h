#pragma once
// Which outputs of one run would land on an input of that run or on each other. Every command
// asks this of its whole command line before it reads or writes anything: an output written
// over an input destroys the observations it was made from, and two outputs under one name
// keep only the later one (and with --force push the earlier file out of NAME~ as well).

#include <optional>
#include <span>
#include <string>

namespace lcfit {

struct NamedOutput {
  std::string what;  // how the user named it: "-o", "--summary", "the table of obs.V"
  std::string name;
  // An existing file under the name is put aside as NAME~ (which must then be no input either).
  bool keepsEarlier = false;
};

// Two names are one file when they are equal once "." and ".." steps are worked out (from the
// current folder), or both lead (following links) to one file by device and inode. A device or
// a pipe is a stream, not a file: /dev/stdin and /dev/stdout are both the terminal, and neither
// destroys the other.
bool oneFile(const std::string& a, const std::string& b);

// The first clash, as a one-line message naming both ("-o r.csv would replace the input r.csv",
// "-o z.csv and --summary z.csv name one file"), or nothing.
std::optional<std::string> outputClash(std::span<const std::string> inputs, std::span<const NamedOutput> outputs);

}  // namespace lcfit
