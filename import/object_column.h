#pragma once
// A delimited file that holds many objects, told apart by the value of one column: each object's
// rows (with the header row) as a text of its own, read later like a file of one object.
//
// For a survey too large to hold in one process, the file is indexed instead: one pass that keeps
// for each object only where its rows lie (runs of consecutive lines), so that each worker reads
// its own objects' bytes back. A file sorted by object has one run per object.

#include <cstdint>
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

// Consecutive lines of the file that belong to one object: its rows, and the comment lines
// between them. `length` leaves out the last line's end.
struct ObjectRun {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  long firstLine = 0;
  long lineCount = 0;
};

struct IndexedObject {
  std::string name;
  std::vector<ObjectRun> runs;
  std::uint64_t bytes = 0;  // of its rows, a measure of its cost
  long rows = 0;
};

struct ObjectIndex {
  std::string header;   // the header row as it stands in the file; empty without one
  long headerLine = 0;  // 0 without a header row
  std::vector<IndexedObject> objects;  // in the order of their first row
};

// The same objects as splitByObject of the whole file, and the same refusals, from one pass
// over the file that holds no more than a buffer of it. Throws ImportError for a file that
// cannot be opened or read (with the system's reason).
ObjectIndex indexByObject(const std::string& path, const std::string& column);

// One indexed object's text, as splitByObject gives it, read from the file.
ObjectText readIndexedObject(const std::string& path, const ObjectIndex& index, const IndexedObject& object);
ObjectText readIndexedObject(const std::string& path, const std::string& header, long headerLine,
                             const std::string& name, const std::vector<ObjectRun>& runs);

}  // namespace lcfit::import
