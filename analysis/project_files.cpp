#include "analysis/project_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "analysis/search_report.h"

namespace lcfit::analysis {

namespace {

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::string upperExtension(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension;
}

// Every whole line of `head` is `length` characters before its "\r\n" (the dialogue's records).
bool recordsOfLength(std::string_view head, std::size_t length) {
  std::size_t start = 0, lines = 0;
  for (std::size_t end; (end = head.find('\n', start)) != std::string_view::npos; start = end + 1, ++lines) {
    if (end - start != length + 1 || head[end - 1] != '\r') return false;
  }
  return lines > 0;
}

}  // namespace

std::optional<std::string> projectFileKind(std::string_view head, const std::string& name) {
  if (startsWith(head, kScanTableFirstColumns) || startsWith(head, kScanTableRecordStart)) return "lcscan's scan table";
  // The summary's first columns, whatever columns later versions add after them.
  const std::string summary = summaryHeader();
  if (startsWith(head, summary.substr(0, summary.find(",baseline_days")))) return "a summary of many objects";
  if (startsWith(head, "\x89PNG\r\n")) return "a PNG picture";
  if (startsWith(head, "%PDF-")) return "a PDF picture";
  if (startsWith(head, "<svg") || (startsWith(head, "<?xml") && head.find("<svg") != std::string_view::npos))
    return "an SVG picture";
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (head[first] == '{' || head[first] == '['))
    return "a JSON document (lcscan's --json report)";
  if (startsWith(head, "NLC =")) return "the dialogue's result file";
  const std::string extension = upperExtension(name);
  if (extension == "SCN" && recordsOfLength(head, 18)) return "the dialogue's scan file";
  if (extension == "FAZ" && recordsOfLength(head, 42)) return "the dialogue's summary file";
  return std::nullopt;
}

std::optional<std::string> projectFileKindOf(const std::string& path) {
  if (path == "-") return std::nullopt;
  // Only a regular file can be looked at first: what is read from a pipe is gone for the reader
  // that comes after (and a device may never end).
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  char head[512];
  in.read(head, sizeof head);
  return projectFileKind(std::string_view(head, static_cast<std::size_t>(in.gcount())), path);
}

}  // namespace lcfit::analysis
