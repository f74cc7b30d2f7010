#include "analysis/scan_table.h"

#include <cstdio>
#include <filesystem>

#include "analysis/fit_status.h"
#include "analysis/grouping.h"
#include "analysis/numbers.h"

namespace lcfit::analysis {
namespace {

// One reading option as "read=--name=value", its blanks and "%" written %20 and %25 so that the
// record's parts stay apart.
std::string readingPart(const std::string& option, const std::string& value = "") {
  std::string part = " read=" + option;
  if (!value.empty()) part += "=";
  for (const char c : value) {
    if (c == '%' || c == ' ' || static_cast<unsigned char>(c) < 0x20) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      part += code;
    } else {
      part += c;
    }
  }
  return part;
}

std::string joinedList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

}  // namespace

// The comment line before the table's header: what was scanned, so that a reader refining the
// minima (lcplot) fits the same observations, read the same way, at the same order and zero
// points. The input ends the line, so that any name reads back whole; a name with a line break
// is left out.
std::string scanTableRecord(const std::string& table, const std::string& input, const SearchOptions& search,
                        const import::ImportOptions& reading, const SearchResult* result) {
  std::string record = "# lcscan order=" + std::to_string(search.grid.order) +
                       " zero-points=" + std::string(groupingName(search.grouping)) +
                       " night-gap-h=" + exactText(search.nightGapHours);
  if (!reading.columns.empty()) record += readingPart("--columns", joinedList(reading.columns));
  if (reading.bandColumn) {
    std::string band = *reading.bandColumn;
    if (!reading.bandOrder.empty()) band.append("=").append(joinedList(reading.bandOrder));
    record += readingPart("--band", band);
  }
  if (reading.groupBy) record += readingPart("--group-by", *reading.groupBy);
  if (!reading.blocks.empty()) {
    std::vector<std::string> blocks;
    for (const int block : reading.blocks) blocks.push_back(std::to_string(block));
    record += readingPart("--blocks", joinedList(blocks));
  }
  if (reading.timeOffset != 0.0) record += readingPart("--time-offset", exactText(reading.timeOffset));
  if (reading.errorFloor) record += readingPart("--error-floor", exactText(*reading.errorFloor));
  if (reading.skipBad) record += readingPart("--skip-bad");
  if (result && result->periodChoice && result->periodChoice->adopted.model.fitted) {
    const PeriodModel& adopted = result->periodChoice->adopted.model;
    record += " adopted-h=" + exactText(adopted.period) + " adopted-order=" + std::to_string(adopted.order);
  }
  if (result && result->signals && !result->signals->signals.empty()) {
    std::vector<std::string> periods, orders;
    for (const Signal& signal : result->signals->signals) {
      periods.push_back(exactText(signal.period));
      orders.push_back(std::to_string(signal.order));
    }
    record += " signals-h=" + joinedList(periods) + " signals-order=" + joinedList(orders);
  }
  if (input.find_first_of("\r\n") == std::string::npos) {
    namespace fs = std::filesystem;
    std::error_code fromError, toError;
    const fs::path folder = fs::path(table).parent_path();
    const fs::path from = fs::absolute(folder.empty() ? fs::path(".") : folder, fromError).lexically_normal();
    const fs::path to = fs::absolute(input, toError).lexically_normal();
    // From the table's folder where the input lies in it or below; else the whole name (a
    // table beside its input moves with it, one elsewhere keeps finding it).
    fs::path named = fromError ? fs::path() : to.lexically_relative(from);
    if (named.empty() || *named.begin() == "..") named = to;
    if (!toError) record += " input=" + named.string();
  }
  return record + "\n";
}

std::string scanTableRow(const ScanPoint& point) {
    return exactText(point.period) + "," + exactText(24.0 / point.period) + "," + exactText(point.dsp) + "," +
         exactText(point.pe) + "," + std::string(statusName(point.fitStatus())) +
         (point.exact ? ",1\n" : ",0\n");
}

}  // namespace lcfit::analysis
