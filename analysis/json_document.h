#pragma once
// The search's documents (lcscan --json, Python's to_dict) built as nlohmann-json values from
// the result types, and written in the layout scripts have read since the first version: one
// line, `"key": value` pairs separated by ", ", every number in the shortest digits that give
// its value back exactly.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lcfit::analysis::json {

// Members in the order they are added.
using Document = nlohmann::ordered_json;

// A number of a document: null where it is not finite or not there. A 32-bit value is held as
// the double that its shortest decimal names, so that the text gives the 32-bit value's digits
// and a reader of the document (Python included) gets the value that text names.
Document number(double value);
Document number(float value);
Document number(std::optional<double> value);
// A text member that is null when empty.
Document textOrNull(const std::string& text);

// The document as one line of text (no line end).
std::string text(const Document& document);

}  // namespace lcfit::analysis::json
