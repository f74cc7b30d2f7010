#include "import/object_column.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "import/delimited_reader.h"
#include "import/import_error.h"
#include "import/input_text.h"
#include "import/observation_fields.h"

namespace lcfit::import {

namespace {

bool isComment(std::string_view line) {
  const std::string_view content = trimBlanks(line);
  return content.empty() || content.front() == '#';
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::vector<ObjectText> splitByObject(std::string_view text, const std::string& column, const std::string& file) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string> lines = splitInputLines(text);
  std::size_t first = 0;
  while (first < lines.size() && isComment(lines[first])) ++first;
  if (first == lines.size()) throw ImportError(file + ": the file is empty");
  const Separator separator = separatorOf(lines[first]);
  const std::vector<std::string> firstFields = splitFields(lines[first], separator);
  const bool header = std::none_of(firstFields.begin(), firstFields.end(),
                                   [](const std::string& field) { return parseDecimal(field).has_value(); });

  std::size_t index = 0;
  std::string name = column;
  const bool numbered = !column.empty() && std::all_of(column.begin(), column.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (numbered) {
    const unsigned long number = std::stoul(column);
    if (number == 0) throw ImportError(file + ": column numbers start at 1 (the object column 0)");
    index = number - 1;
    if (header && index < firstFields.size()) name = firstFields[index];
  } else {
    if (!header) {
      throw ImportError(file + ": the object column '" + column +
                        "' is a name, but the file has no header row; give its number");
    }
    const auto found = std::find_if(firstFields.begin(), firstFields.end(),
                                    [&](const std::string& field) { return sameName(field, column); });
    if (found == firstFields.end()) {
      std::string known;
      for (const std::string& field : firstFields) known += (known.empty() ? "" : ", ") + field;
      failAt(file, {static_cast<long>(first) + 1, 0, "",
                    "no column named '" + column + "' for the object (the header names " + known + ")"});
    }
    index = static_cast<std::size_t>(found - firstFields.begin());
    name = *found;
  }

  std::vector<ObjectText> objects;
  std::unordered_map<std::string, std::size_t> known;
  const std::size_t rowsStart = header ? first + 1 : first;
  for (std::size_t i = rowsStart; i < lines.size(); ++i) {
    if (isComment(lines[i])) continue;
    const long line = static_cast<long>(i) + 1;
    const std::vector<std::string> fields = splitFields(lines[i], separator);
    if (index >= fields.size() || fields[index].empty())
      failAt(file, {line, static_cast<int>(index) + 1, name, "missing value"});
    const auto [at, added] = known.emplace(fields[index], objects.size());
    if (added) {
      ObjectText object;
      object.name = fields[index];
      if (header) {
        object.text = lines[first] + "\n";
        object.lines.push_back(static_cast<long>(first) + 1);
      }
      objects.push_back(std::move(object));
    }
    ObjectText& object = objects[at->second];
    object.text += lines[i] + "\n";
    object.lines.push_back(line);
  }
  if (objects.empty()) throw ImportError(file + ": no observations (no row below the header)");
  return objects;
}

}  // namespace lcfit::import
