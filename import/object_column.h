#pragma once
// A delimited file that holds many objects, told apart by the value of one column: each object's
// rows (with the header row) as a text of its own, read later like a file of one object.

#include <string>
#include <string_view>
#include <vector>

namespace lcfit::import {

struct ObjectText {
  std::string name;         // the value of the object column
  std::string text;         // the header row (if any), then the object's rows, in file order
  std::vector<long> lines;  // the file's line of each line of `text`, for messages
};

// Objects in the order of their first row. `column` is a header name (any case) or a 1-based
// number. Throws ImportError naming the file (and line) for an unknown column, a row without
// the column, or a file without rows.
std::vector<ObjectText> splitByObject(std::string_view text, const std::string& column, const std::string& file);

}  // namespace lcfit::import
