/*
 * Looks for an output that would overwrite an input or another output, directly or through the
 * earlier file it puts aside, and returns a message for the first clash found. Inputs are checked
 * before pairs of outputs. Nothing on disk is changed, so the answer describes the files as they
 * stand during the call.
 */
#include "records/output_clash.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "records/earlier_version.h"

namespace lcfit {

namespace {

// Works on the text of the absolute path, so ./a and a agree even before the file exists; links
// are left to the inode test in oneFile.
std::string normalName(const std::string& name) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(name, ignored);
  return (ignored ? std::filesystem::path(name) : absolute).lexically_normal().string();
}

bool isStream(const struct stat& info) { return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode); }

}  // namespace

bool oneFile(const std::string& a, const std::string& b) {
  struct stat left {}, right {};
  const bool leftThere = ::stat(a.c_str(), &left) == 0;
  const bool rightThere = ::stat(b.c_str(), &right) == 0;
  // Comes before the name test, so that two uses of one terminal, pipe or /dev/null do not count
  // as a clash.
  if ((leftThere && isStream(left)) || (rightThere && isStream(right))) return false;
  if (a == b || normalName(a) == normalName(b)) return true;
  return leftThere && rightThere && left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

std::optional<std::string> outputClash(std::span<const std::string> inputs, std::span<const NamedOutput> outputs) {
  for (const NamedOutput& output : outputs) {
    const std::string earlier = earlierVersionName(output.name);
    // With no entry under the name there is nothing to put aside, so the earlier name is not at
    // risk.
    const bool putAside = output.keepsEarlier && entryExists(output.name);
    for (const std::string& input : inputs) {
      if (oneFile(output.name, input)) return output.what + " " + output.name + " would replace the input " + input;
      if (putAside && oneFile(earlier, input))
        return output.what + " " + output.name + " would keep its earlier file as " + earlier + ", replacing the input " +
               input;
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      const NamedOutput& a = outputs[i];
      const NamedOutput& b = outputs[j];
      if (oneFile(a.name, b.name)) {
        if (a.name == b.name) return a.what + " and " + b.what + " name one file, " + a.name;
        return a.what + " " + a.name + " and " + b.what + " " + b.name + " are one file";
      }
      // oneFile gives the same answer either way round, but putting aside does not, so both orders
      // are tried.
      for (const auto& [first, other] : {std::pair(&a, &b), std::pair(&b, &a)}) {
        if (first->keepsEarlier && entryExists(first->name) && oneFile(earlierVersionName(first->name), other->name))
          return first->what + " " + first->name + " would keep its earlier file as " +
                 earlierVersionName(first->name) + ", which is " + other->what + " " + other->name;
      }
    }
  }
  return std::nullopt;
}

}  // namespace lcfit
