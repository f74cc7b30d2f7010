/*
 * Reads the three text forms behind a periodogram: lcfit's fixed-width scan records, lcscan's scan
 * table and its spectral window table. The readers load the lines, check row after row and throw
 * InputError at the first fault, so a caller gets complete data or none. Comment lines at the head
 * of a scan table pass through readRecord, which collects lcscan's settings in the TableRecord
 * returned with the rows. Rows of the two csv forms come back sorted by period, which the callers
 * rely on; scan records keep their file order.
 */
#include "lcplot/scan_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>

#include "cli/reading_options.h"
#include "output/output_layouts.h"
#include "lcplot/input_error.h"
#include "lcplot/record_reading.h"
#include "records/layout.h"

namespace lcfit::lcplot {

namespace {

// lcfit writes each fit as period F9.5 and DSP F9.5, nothing else on the line.
constexpr std::size_t kScanRecordLength = 18;

// The layout is parsed at the first call and kept for the life of the program, so the returned
// reference stays valid.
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
  // The whole text must be used up, so "5.2h" and an empty field fail. std::from_chars also
  // accepts infinities and other spellings of nan; isfinite turns those away, which leaves the
  // exact word "nan" as the one way to a NaN. Callers must expect it.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The views point into the line, which must outlive them. Empty fields are kept: "a,,b" gives
// three, "a," two and an empty line one, so a count of columns notices a missing value.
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
  // readAllRecords is called for its error report in the usual words; should it succeed after all,
  // its records are used.
  if (!file) return readAllRecords(name);
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  // Read as a stream up to the first control character that no table holds (a file of NUL
  // bytes, /dev/zero): the line it stands in is refused, and nothing after it is read.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    const char* end = std::find_if(buffer, buffer + got, [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f;
    });
    // The control character itself is kept, hence the + 1: one found at offset 10 appends 11
    // bytes. Its line therefore still carries it when the row is checked.
    text.append(buffer, end == buffer + got ? got : static_cast<std::size_t>(end - buffer) + 1);
    if (end != buffer + got) break;
  }
  // The error state belongs to the stream and has to be asked for before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return readAllRecords(name);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack its line end, and a final line end adds no empty line: "a\r\nb" and
    // "a\r\nb\n" both give "a" and "b". Empty lines in between are kept so that line numbers in
    // messages stay right.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text, start, stop - start);
    start = end + 1;
  }
  return lines;
}

// lcscan's record of its scan; a comment line of anyone else is passed over.
void readRecord(const std::string& name, std::size_t line, std::string_view text, TableRecord& record) {
  constexpr std::string_view kStart = "# lcscan ";
  if (text.substr(0, kStart.size()) != kStart) return;
  text.remove_prefix(kStart.size());
  record.present = true;
  const auto fault = [&](const std::string& what) {
    return InputError(name, line, "lcscan's record of the scan: " + what);
  };
  // Periods and orders arrive under separate keys, in either sequence, so they are gathered here
  // and matched after the loop.
  std::vector<double> adoptedPeriods, signalPeriods;
  std::vector<std::int32_t> adoptedOrders, signalOrders;
  while (!text.empty()) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) throw fault("\"" + std::string(text) + "\" is not KEY=VALUE");
    const std::string_view key = text.substr(0, equals);
    text.remove_prefix(equals + 1);
    // This key must stand last: whatever follows it on the line, even text that looks like another
    // KEY=VALUE, belongs to the name.
    if (key == "input") {
      // The name runs to the end of the line, blanks and all.
      if (text.empty()) throw fault("an empty input name");
      record.input = std::string(text);
      break;
    }
    // One blank ends a value. From "order=2 zero-points=one" the value is "2" and
    // "zero-points=one" remains; without a blank the rest is the value and the loop ends.
    const std::size_t blank = text.find(' ');
    const std::string_view value = text.substr(0, blank);
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    if (key == "order") {
      std::int32_t order = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), order);
      if (error != std::errc() || end != value.data() + value.size() || order < 1)
        throw fault("the order is not a whole number above 0: \"" + std::string(value) + "\"");
      record.order = order;
    } else if (key == "zero-points") {
      if (value == "one") {
        record.grouping = analysis::Grouping::One;
      } else if (value == "curves") {
        record.grouping = analysis::Grouping::LightCurves;
      } else if (value == "nights") {
        record.grouping = analysis::Grouping::Nights;
      } else {
        throw fault("zero points \"" + std::string(value) + "\" (one, curves or nights)");
      }
    } else if (key == "read") {
      std::string option;
      for (std::size_t i = 0; i < value.size(); ++i) {
        unsigned code = 0;
        // Percent codes let a value hold a blank, which would otherwise end it: "a%20b" becomes "a
        // b". Both hex digits must be there; a "%" without them is kept as it stands.
        if (value[i] == '%' && i + 2 < value.size() &&
            std::from_chars(value.data() + i + 1, value.data() + i + 3, code, 16).ptr == value.data() + i + 3) {
          option += static_cast<char>(code);
          i += 2;
        } else {
          option += value[i];
        }
      }
      const std::size_t equals = option.find('=');
      const std::string optionName = option.substr(0, equals);
      const std::optional<std::string> attached =
          equals == std::string::npos ? std::nullopt : std::optional<std::string>(option.substr(equals + 1));
      // The result has three meanings: no value for an option that is not known, an empty text for
      // success, and any other text for what is wrong with it.
      const std::optional<std::string> read =
          cli::setReadingOption(record.reading, optionName, attached);
      if (!read) throw fault("an unknown reading option " + optionName);
      if (!read->empty()) throw fault(*read);
    } else if (key == "night-gap-h") {
      double hours = 0;
      // Written as !(hours > 0) rather than hours <= 0 because tableNumber lets "nan" through, and
      // a NaN fails every ordered comparison.
      if (!tableNumber(value, hours) || !(hours > 0)) throw fault("a night gap that is not above 0 hours");
      record.nightGapHours = hours;
    } else if (key == "adopted-h" || key == "signals-h") {
      std::vector<double>& into = key == "adopted-h" ? adoptedPeriods : signalPeriods;
      // A key given twice on the line counts with its last value. An empty list is refused, since
      // fields returns one empty item for it.
      into.clear();
      for (const std::string_view item : fields(value)) {
        double hours = 0;
        if (!tableNumber(item, hours) || !(hours > 0))
          throw fault(std::string(key) + ": \"" + std::string(item) + "\" is not a period above 0 hours");
        into.push_back(hours);
      }
    } else if (key == "adopted-order" || key == "signals-order") {
      std::vector<std::int32_t>& into = key == "adopted-order" ? adoptedOrders : signalOrders;
      into.clear();
      for (const std::string_view item : fields(value)) {
        std::int32_t order = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), order);
        if (error != std::errc() || end != item.data() + item.size() || order < 1)
          throw fault(std::string(key) + ": \"" + std::string(item) + "\" is not a whole number above 0");
        into.push_back(order);
      }
    }
    // A key this version does not know is left for the versions that write it.
  }
  // Each period with its order, or the record is not lcscan's.
  if (adoptedPeriods.size() > 1 || adoptedPeriods.size() != adoptedOrders.size())
    throw fault("adopted-h and adopted-order do not give one period with its order");
  if (signalPeriods.size() != signalOrders.size())
    throw fault("signals-h gives " + std::to_string(signalPeriods.size()) + " periods, signals-order " +
                std::to_string(signalOrders.size()) + " orders");
  // The checks above leave at most one adopted period and an order to go with it, so index 0 is
  // valid in both vectors.
  if (!adoptedPeriods.empty()) record.adopted = MarkedPeriod{adoptedPeriods[0], adoptedOrders[0]};
  record.signals.clear();
  // Periods and orders are paired by position: 5.2,7.1 with orders 2,1 gives 5.2 h at order 2 and
  // 7.1 h at order 1.
  for (std::size_t i = 0; i < signalPeriods.size(); ++i) record.signals.push_back({signalPeriods[i], signalOrders[i]});
}

}  // namespace

std::vector<ScanRecord> readScanFile(const std::string& name) {
  const std::vector<std::string> lines = readAllRecords(name);
  if (lines.empty()) throw InputError(name, "empty: no fit has been made on this observation file");
  std::vector<ScanRecord> records;
  records.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The length is checked before the fields are read because they are found by column: two
    // fields of 9 characters make 18, and one character too few or too many means another kind of
    // line.
    if (line.size() != kScanRecordLength)
      throw InputError(
          name, i + 1,
          line.size() < kScanRecordLength
              ? "truncated: a scan record holds 18 characters, this one " +
                    std::to_string(line.size())
              : "not a scan record (" + std::to_string(line.size()) + " characters, 18 expected)");
    ScanRecord record;
    // The targets point into the local record, so readFields must fill it before it is copied into
    // the vector. It also refuses values that are not finite, which leaves the sign of the DSP to
    // check.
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

std::vector<WindowPoint> readWindowTable(const std::string& name) {
  const std::vector<std::string> lines = tableLines(name);
  constexpr std::string_view kHeader = "period_h,frequency_per_day,dsp,power";
  if (lines.empty() || lines[0] != kHeader)
    throw InputError(name, 1, "not a spectral window of lcscan: the first line should read \"" +
                                  std::string(kHeader) + "\"");
  std::vector<WindowPoint> points;
  points.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> row = fields(lines[i]);
    if (row.size() != 4)
      throw InputError(name, i + 1, "a row of " + std::to_string(row.size()) + " columns, 4 expected");
    // Frequency and DSP must be numbers for the row to count as sound, but just the period and the
    // power are kept.
    double period = 0, frequency = 0, dsp = 0, power = 0;
    if (!tableNumber(row[0], period) || !tableNumber(row[1], frequency) || !tableNumber(row[2], dsp) ||
        !tableNumber(row[3], power))
      throw InputError(name, i + 1, "not a number where one is expected");
    if (!(period > 0)) throw InputError(name, i + 1, "a trial period that is not above 0");
    if (power > 1.0) throw InputError(name, i + 1, "a power above 1");
    points.push_back({period, power});
  }
  if (points.size() < 2) throw InputError(name, lines.size(), "a window of fewer than two trials");
  // The window is later compared with the scan's trials place by place, which needs both in period
  // order. The check above has removed NaN periods, which would break the sort's ordering.
  std::stable_sort(points.begin(), points.end(),
                   [](const WindowPoint& a, const WindowPoint& b) { return a.period < b.period; });
  return points;
}

std::string windowBeside(const std::string& tableName) {
  std::string name = tableName;
  // The longer ending is tried first: STAR.scan.csv gives STAR.window.csv, where ".csv" alone
  // would leave STAR.scan. A name that is nothing but an ending is not shortened.
  for (const std::string_view end : {".scan.csv", ".csv"}) {
    if (name.size() > end.size() && lower(name.substr(name.size() - end.size())) == end) {
      name.resize(name.size() - end.size());
      break;
    }
  }
  return name + ".window.csv";
}

bool isScanTableName(const std::string& name) {
  return name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".csv";
}

ScanTable readScanTable(const std::string& name) {
  const std::vector<std::string> lines = tableLines(name);
  ScanTable table;
  std::size_t headerLine = 0;
  // Comment lines are taken at the head of the file only; after the header a line with "#" is read
  // as a row. headerLine counts from 0, messages from 1.
  while (headerLine < lines.size() && !lines[headerLine].empty() && lines[headerLine][0] == '#') {
    readRecord(name, headerLine + 1, lines[headerLine], table.record);
    ++headerLine;
  }
  if (headerLine == lines.size()) throw InputError(name, "empty: not a scan table");
  const std::string& header = lines[headerLine];
  // lcscan's tables end with the status of each fit and whether it was fitted exactly; older
  // ones lack either column, or both.
  const bool withOrder = header.starts_with("order,");
  // The header is peeled from the left: an optional "order,", the four fixed names, then ",status"
  // and ",exact", either of which may be missing. Whatever remains makes the header unknown, so
  // the two cannot change places.
  std::string_view columnsNamed = std::string_view(header).substr(withOrder ? 6 : 0);
  constexpr std::string_view kFirst = "period_h,frequency_per_day,dsp,pe";
  bool known = columnsNamed.starts_with(kFirst);
  if (known) columnsNamed.remove_prefix(kFirst.size());
  const bool withStatus = known && columnsNamed.starts_with(",status");
  if (withStatus) columnsNamed.remove_prefix(7);
  const bool withExact = known && columnsNamed.starts_with(",exact");
  if (withExact) columnsNamed.remove_prefix(6);
  if (!known || !columnsNamed.empty()) {
    throw InputError(name, headerLine + 1,
                     "not a scan table of lcscan: the first line should read "
                     "\"period_h,frequency_per_day,dsp,pe,status,exact\"");
  }
  // The column count follows from the header: 4 for the shortest form, 5 + 1 + 1 = 7 with order,
  // status and exact.
  const std::size_t columns = (withOrder ? 5 : 4) + (withStatus ? 1 : 0) + (withExact ? 1 : 0);
  std::vector<TableScan>& scans = table.scans;
  std::map<std::int32_t, std::size_t> scanOfOrder;
  std::vector<std::vector<std::size_t>> recordLines;  // of each scan's rows, for the messages
  std::size_t fitted = 0;
  for (std::size_t i = headerLine + 1; i < lines.size(); ++i) {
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
    // A DSP of nan passes this test, so trials without a fit stay in the scan; they are left out
    // of the `fitted` count below.
    if (dsp < 0) throw InputError(name, record, "a negative DSP");
    if (withExact && row.back() != "1" && row.back() != "0")
      throw InputError(name, record, "the exact column holds 1 or 0, not \"" + std::string(row.back()) + "\"");
    if (withStatus) {
      const std::string_view status = row[(withOrder ? 5 : 4)];
      if (status != "fitted" && status != "not determined" && status != "no fit")
        throw InputError(name, record, "the status \"" + std::string(status) + "\" is none of fitted, not determined, no fit");
    }
    // Scans are numbered in the order in which their orders first appear: rows of orders 2, 4, 2
    // put the first and third in scan 0 and the second in scan 1. Without an order column the rows
    // form one scan of order 0. recordLines grows in step, so one index serves both.
    auto [at, added] = scanOfOrder.try_emplace(order, scans.size());
    if (added) {
      scans.push_back({order, {}});
      recordLines.emplace_back();
    }
    scans[at->second].records.push_back({period, dsp});
    recordLines[at->second].push_back(record);
    if (!std::isnan(dsp)) ++fitted;
  }
  if (fitted < 2)
    throw InputError(name, lines.size(), "a table of fewer than two fitted trials has no periodogram");
  // The minima are sought along the period axis: rows in any other order (sorted by DSP,
  // shuffled) are the same scan once sorted. A period given twice has no one DSP.
  for (std::size_t s = 0; s < scans.size(); ++s) {
    // Indices are sorted instead of the rows, so that a row's line number in recordLines can still
    // be found by its original place.
    std::vector<std::size_t> byPeriod(scans[s].records.size());
    for (std::size_t i = 0; i < byPeriod.size(); ++i) byPeriod[i] = i;
    const std::vector<ScanRecord>& records = scans[s].records;
    std::stable_sort(byPeriod.begin(), byPeriod.end(),
                     [&](std::size_t a, std::size_t b) { return records[a].period < records[b].period; });
    std::vector<ScanRecord> sorted;
    sorted.reserve(records.size());
    for (std::size_t i = 0; i < byPeriod.size(); ++i) {
      if (i > 0 && records[byPeriod[i]].period == records[byPeriod[i - 1]].period)
        throw InputError(name, std::max(recordLines[s][byPeriod[i]], recordLines[s][byPeriod[i - 1]]),
                         "the trial period of record " +
                             std::to_string(std::min(recordLines[s][byPeriod[i]], recordLines[s][byPeriod[i - 1]])) +
                             " again: a scan holds each trial period once");
      sorted.push_back(records[byPeriod[i]]);
    }
    // `records` refers to this same vector, so the sorted rows may replace it only after the last
    // use of that reference.
    scans[s].records = std::move(sorted);
  }
  return table;
}

}  // namespace lcfit::lcplot
