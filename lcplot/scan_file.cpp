#include "lcplot/scan_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "fit/fit_layouts.h"
#include "lcplot/input_error.h"
#include "lcplot/record_reading.h"
#include "records/layout.h"

namespace lcfit::lcplot {

namespace {

// lcfit writes each fit as period F9.5 and DSP F9.5, nothing else on the line.
constexpr std::size_t kScanRecordLength = 18;

const RecordLayout& scanLayout() {
  static const RecordLayout layout = parseLayout(kScanRecordLayout);
  return layout;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A number of the table: what std::to_chars wrote, or "nan".
bool tableNumber(std::string_view text, double& value) {
  if (text == "nan") {
    value = std::nan("");
    return true;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// The lines of a table, read in one piece (a million-row table is read in a few hundredths of
// a second); a file that cannot be opened or read is reported as for lcfit's files.
std::vector<std::string> tableLines(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return readAllRecords(name);
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return readAllRecords(name);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text, start, stop - start);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<ScanRecord> readScanFile(const std::string& name) {
  const std::vector<std::string> lines = readAllRecords(name);
  if (lines.empty()) throw InputError(name, "empty: no fit has been made on this observation file");
  std::vector<ScanRecord> records;
  records.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() != kScanRecordLength)
      throw InputError(
          name, i + 1,
          line.size() < kScanRecordLength
              ? "truncated: a scan record holds 18 characters, this one " +
                    std::to_string(line.size())
              : "not a scan record (" + std::to_string(line.size()) + " characters, 18 expected)");
    ScanRecord record;
    const Targets targets{&record.period, &record.dsp};
    readFields(name, i + 1, line, scanLayout(), targets);
    if (record.dsp < 0.0) throw InputError(name, i + 1, "a negative DSP");
    records.push_back(record);
  }
  if (records.size() < 2)
    throw InputError(name, 1,
                     "a scan of one record has no periodogram; scan a range of periods first");
  return records;
}

bool isScanTableName(const std::string& name) {
  return name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".csv";
}

std::vector<TableScan> readScanTable(const std::string& name) {
  const std::vector<std::string> lines = tableLines(name);
  if (lines.empty()) throw InputError(name, "empty: not a scan table");
  std::string header = lines[0];
  // lcscan's tables since the screened scan end in a column saying which rows are exact fits;
  // the plot shows both alike.
  const bool withExact = header.ends_with(",exact");
  if (withExact) header.resize(header.size() - 6);
  bool withOrder = false;
  if (header == "order,period_h,frequency_per_day,dsp,pe") {
    withOrder = true;
  } else if (header != "period_h,frequency_per_day,dsp,pe") {
    throw InputError(name, 1,
                     "not a scan table of lcscan: the first line should read "
                     "\"period_h,frequency_per_day,dsp,pe,exact\"");
  }
  const std::size_t columns = (withOrder ? 5 : 4) + (withExact ? 1 : 0);
  std::vector<TableScan> scans;
  std::map<std::int32_t, std::size_t> scanOfOrder;
  std::size_t fitted = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t record = i + 1;
    const std::vector<std::string_view> row = fields(lines[i]);
    if (row.size() != columns)
      throw InputError(name, record,
                       "a row of " + std::to_string(row.size()) + " columns, " + std::to_string(columns) +
                           " expected");
    std::int32_t order = 0;
    if (withOrder) {
      const auto [end, error] = std::from_chars(row[0].data(), row[0].data() + row[0].size(), order);
      if (error != std::errc() || end != row[0].data() + row[0].size() || order < 0)
        throw InputError(name, record, "the order is not a whole number: \"" + std::string(row[0]) + "\"");
    }
    double period = 0, frequency = 0, dsp = 0, pe = 0;
    const std::size_t first = withOrder ? 1 : 0;
    if (!tableNumber(row[first], period) || !tableNumber(row[first + 1], frequency) ||
        !tableNumber(row[first + 2], dsp) || !tableNumber(row[first + 3], pe))
      throw InputError(name, record, "not a number where one is expected");
    if (withExact && row[columns - 1] != "0" && row[columns - 1] != "1")
      throw InputError(name, record, "the exact column holds 1 or 0, not \"" + std::string(row[columns - 1]) + "\"");
    if (!(period > 0)) throw InputError(name, record, "a trial period that is not above 0");
    if (dsp < 0) throw InputError(name, record, "a negative DSP");
    auto [at, added] = scanOfOrder.try_emplace(order, scans.size());
    if (added) scans.push_back({order, {}});
    scans[at->second].records.push_back({period, dsp});
    if (!std::isnan(dsp)) ++fitted;
  }
  if (fitted < 2)
    throw InputError(name, lines.size(), "a table of fewer than two fitted trials has no periodogram");
  return scans;
}

}  // namespace lcfit::lcplot
