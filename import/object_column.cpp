/*
 * Sorts the rows of a delimited file into one text per object, each led by a copy of the header
 * row if there is one. Beside each text runs a list of file lines, which lets later messages point
 * into the whole file. A row without an object value stops the split, as it belongs to no text.
 */
#include "import/object_column.h"

#include <unordered_map>

#include "import/delimited_reader.h"
#include "import/import_error.h"
#include "import/input_text.h"

namespace lcfit::import {

std::vector<ObjectText> splitByObject(std::string_view text, const std::string& column, const std::string& file) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string> lines = splitInputLines(text);
  const std::optional<DelimitedStart> start = delimitedStart(lines);
  if (!start) throw ImportError(file + ": the file is empty");
  std::vector<SkippedLine> unused;
  // Only carries the file name and line numbering for resolveColumn's messages; no bad line is
  // collected here.
  const BadLines messages(file, unused);
  const Column chosen = resolveColumn(column, start->header, start->headerLine, messages, "object");
  const std::size_t index = chosen.index;
  const bool header = start->headerLine > 0;

  std::vector<ObjectText> objects;
  std::unordered_map<std::string, std::size_t> known;
  for (std::size_t i = start->firstRow; i < lines.size(); ++i) {
    if (isCommentLine(lines[i])) continue;
    const long line = static_cast<long>(i) + 1;
    const std::vector<std::string> fields = splitFields(lines[i], start->separator);
    if (index >= fields.size() || fields[index].empty())
      failAt(file, {line, static_cast<int>(index) + 1, chosen.name, "missing value"});
    // The map holds positions, which stay valid when objects grows. Names are compared exactly, so
    // "A1" and "a1" are two objects.
    const auto [at, added] = known.emplace(fields[index], objects.size());
    if (added) {
      ObjectText object;
      object.name = fields[index];
      if (header) {
        object.text = lines[static_cast<std::size_t>(start->headerLine) - 1] + "\n";
        object.lines.push_back(start->headerLine);
      }
      objects.push_back(std::move(object));
    }
    ObjectText& object = objects[at->second];
    object.text += lines[i] + "\n";
    // Each line added to text needs its entry here, or later line numbers would be off.
    object.lines.push_back(line);
  }
  if (objects.empty()) throw ImportError(file + ": no observations (no row below the header)");
  return objects;
}

}  // namespace lcfit::import
