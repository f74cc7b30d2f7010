#include "lcplot/record_reading.h"

#include <cctype>
#include <cmath>
#include <variant>

#include "lcplot/input_error.h"
#include "records/fatal_error.h"

namespace lcfit::lcplot {

std::string fileProblem(std::string_view cause) {
  std::string text(cause);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::vector<std::string> readAllRecords(const std::string& name) {
  try {
    const std::unique_ptr<FileSource> file = FileSource::open(name);
    std::vector<std::string> records;
    while (std::optional<std::string> record = file->nextRecord())
      records.push_back(std::move(*record));
    return records;
  } catch (const FatalError& error) {
    // The report's own text is "<cause> error in file <name>"; lcplot names the file first.
    const std::string cause = error.cause() ? std::string(causeText(*error.cause())) : error.what();
    throw InputError(name, fileProblem(cause) + " error");
  }
}

namespace {

// The record as it may stand in a one-line message: controls shown as "?", at most 40 columns.
std::string printable(const std::string& record) {
  std::string text = record.substr(0, 40);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

bool finite(const Target& target) {
  if (const auto* f = std::get_if<float*>(&target)) return std::isfinite(**f);
  if (const auto* d = std::get_if<double*>(&target)) return std::isfinite(**d);
  return true;
}

}  // namespace

void readFields(const std::string& file, std::size_t recordNumber, const std::string& record,
                const RecordLayout& layout, std::span<const Target> targets) {
  MemorySource source(record);
  ReadRequest request;
  request.conversionFailure = true;
  if (readRecords(source, layout, targets, request) != ReadOutcome::Done) {
    // Asterisks are what lcfit writes for a value too wide for its field.
    if (record.find('*') != std::string::npos)
      throw InputError(file, recordNumber,
                       "a field full of asterisks (a value too wide for its field)");
    throw InputError(file, recordNumber,
                     "not a number where one is expected: \"" + printable(record) + "\"");
  }
  for (const Target& target : targets)
    if (!finite(target)) throw InputError(file, recordNumber, "a value that is not finite");
}

}  // namespace lcfit::lcplot
