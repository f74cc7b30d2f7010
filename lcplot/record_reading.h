#pragma once
// Reading lcfit's files record by record with the same layouts that wrote them, turning every
// fault into an InputError that names the file and the record.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/layout.h"
#include "records/source.h"

namespace lcfit::lcplot {

// All records (lines without their line ends) of a text file. Throws InputError when the file
// cannot be opened or read.
std::vector<std::string> readAllRecords(const std::string& name);

// Reads the fields of one record with `layout` into `targets`. Throws InputError naming the
// file and the record (1-based) for a field of asterisks (lcfit writes those for a value too
// wide for its field), a field that is not a number, or a value that is not finite.
void readFields(const std::string& file, std::size_t recordNumber, const std::string& record,
                const RecordLayout& layout, std::span<const Target> targets);

// The lower-case cause of a file failure, for messages such as "STAR.SCN: file not found".
std::string fileProblem(std::string_view cause);

}  // namespace lcfit::lcplot
