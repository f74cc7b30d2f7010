// Arbitrary bytes as a summary read by --resume, and as the object and input of a row that is
// written and read back: the reader never keeps a cut row, never takes a damaged file, and a row
// the summary wrote is found again under the key it was written with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analysis/search_report.h"
#include "records/csv_row.h"
#include "records/summary_file.h"

namespace {

const std::string kOptions = "--periods 1:300 --order 4 --oversample 10";

std::string header() {
  std::string columns = lcfit::analysis::summaryHeader();
  columns.pop_back();
  return columns + ",path,options\n";
}

void check(bool holds) {
  if (!holds) std::abort();
}

// A CSV field read back: line ends become blanks on the way out.
std::string blanked(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kHeader = header();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The bytes as a whole file, and after the header.
  for (const std::string& content : {std::string(bytes), kHeader + std::string(bytes)}) {
    const lcfit::SummaryReading reading = lcfit::readSummary(content, kHeader, kOptions, "S.csv");
    if (!reading.refusal.empty()) continue;
    check(reading.whole <= content.size());
    if (reading.headerMissing) {
      check(reading.whole == 0 && reading.done.empty() && content.find('\n') == std::string::npos);
      continue;
    }
    // What is kept ends at a line end, starts with the header, and the rest holds no line end.
    check(reading.whole >= kHeader.size() && content[reading.whole - 1] == '\n');
    check(content.compare(0, kHeader.size(), kHeader) == 0);
    check(content.find('\n', reading.whole) == std::string::npos);
  }

  // The bytes split at the first NUL into an object and an input: the row written for them is
  // found done under that object and the input's resolved path, and no other.
  const std::size_t split = bytes.find('\0');
  const std::string object(bytes.substr(0, split));
  const std::string input(split == std::string_view::npos ? "" : bytes.substr(split + 1, 200));
  if (input.find('\0') != std::string::npos) return 0;
  const std::string path = lcfit::resolvedInputPath(input);
  std::string row = lcfit::analysis::summaryRow(object, input, nullptr, "an error, \"quoted\"");
  row.pop_back();
  row += "," + lcfit::csvField(path) + "," + lcfit::csvField(kOptions) + "\n";
  const lcfit::SummaryReading reading = lcfit::readSummary(kHeader + row, kHeader, kOptions, "S.csv");
  check(reading.refusal.empty());
  check(reading.done.size() == 1);
  check(reading.done.begin()->first == blanked(object));
  check(reading.done.begin()->second == blanked(path));
  return 0;
}
