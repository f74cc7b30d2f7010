/*
 * Turns delimited text into light curves. delimitedStart finds the first line with content, which
 * fixes the separator for the whole text and may be the header row. resolveColumn then maps the
 * wanted names or numbers to indexes, and readDelimited splits and reads the rows below. A column
 * that cannot be resolved throws before any row is read, while a faulty row is handed to badLines
 * and left out.
 */
#include "import/delimited_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "import/observation_fields.h"

namespace lcfit::import {

namespace {

bool isComment(std::string_view line) {
  const std::string_view content = trimBlanks(line);
  return content.empty() || content.front() == '#';
}

bool sameName(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because equal reads as many characters from b as a holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool allDigits(std::string_view text) {
  // Signs and points are not digits, so "+2" or "1.5" is looked up as a column name.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string separatorName(Separator separator) {
  switch (separator) {
    case Separator::Comma: return "CSV";
    case Separator::Semicolon: return "semicolon-separated text";
    case Separator::Tab: return "TSV";
    case Separator::Whitespace: return "whitespace columns";
  }
  return {};
}

}  // namespace

Separator separatorOf(std::string_view firstLine) {
  if (firstLine.find('\t') != std::string_view::npos) return Separator::Tab;
  if (firstLine.find(',') != std::string_view::npos) return Separator::Comma;
  if (firstLine.find(';') != std::string_view::npos) return Separator::Semicolon;
  return Separator::Whitespace;
}

std::vector<std::string> splitFields(std::string_view line, Separator separator) {
  std::vector<std::string> fields;
  // A run of blanks counts as one separator, so this branch never yields an empty field, and a
  // blank line yields no fields at all.
  if (separator == Separator::Whitespace) {
    std::size_t at = 0;
    while (true) {
      at = line.find_first_not_of(" \t", at);
      if (at == std::string_view::npos) break;
      const std::size_t end = line.find_first_of(" \t", at);
      fields.emplace_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      if (end == std::string_view::npos) break;
      at = end;
    }
    return fields;
  }
  const char mark = separator == Separator::Comma ? ',' : separator == Separator::Semicolon ? ';' : '\t';
  std::size_t at = 0;
  while (true) {
    std::string field;
    std::size_t end = line.find(mark, at);
    const std::string_view raw =
        trimBlanks(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (separator == Separator::Comma && !raw.empty() && raw.front() == '"') {
      // A quoted field may hold the separator; "" inside it is one quote.
      std::size_t close = at + line.substr(at).find('"') + 1;
      // close starts just past the opening quote. For the line "a,b",c it runs from 1 to the
      // closing quote at 4, and the search from there finds the comma at 5. An unclosed quote runs
      // to the end of the line and makes this the last field.
      while (close < line.size()) {
        if (line[close] == '"') {
          if (close + 1 < line.size() && line[close + 1] == '"') {
            field += '"';
            close += 2;
            continue;
          }
          break;
        }
        field += line[close++];
      }
      // The earlier search may have stopped at a separator inside the quotes, so end is found
      // again. Text between the closing quote and the next separator is dropped.
      end = line.find(mark, close);
    } else {
      field = std::string(raw);
    }
    // Empty fields are kept, also after a trailing separator: "1,2," gives three fields.
    fields.push_back(std::move(field));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return fields;
}

Column resolveColumn(const std::string& wanted, const std::vector<std::string>& header, long headerLine,
                     const BadLines& lines, const char* role) {
  const std::string& file = lines.file();
  if (allDigits(wanted)) {
    // The command line allows column numbers of up to kLastColumnNumber only.
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
    // On overflow from_chars returns an error and leaves number at 0, so this test has to come
    // before the one for 0.
    if (error != std::errc() || number > kLastColumnNumber) {
      throw ImportError(file, "the " + std::string(role) + " column number " + excerpt(wanted) + " is beyond " +
                        std::to_string(kLastColumnNumber));
    }
    if (number == 0) throw ImportError(file, "column numbers start at 1 (the " + std::string(role) + " column 0)");
    const std::size_t index = number - 1;
    // An index past the header is accepted here, and readDelimited checks it against each row. The
    // role then stands in for the name.
    return {index, index < header.size() ? header[index] : std::string(role)};
  }
  if (header.empty()) {
    throw ImportError(file, "the " + std::string(role) + " column '" + excerpt(wanted) +
                      "' is a name, but the file has no header row; give its number");
  }
  for (std::size_t i = 0; i < header.size(); ++i) {
    // Where names repeat, the leftmost column wins.
    if (sameName(header[i], wanted)) return {i, header[i]};
  }
  std::string known;
  for (const std::string& name : header) { if (!known.empty()) known += ", "; known += name; }
  failAt(file, {lines.fileLine(headerLine), 0, "",
                "no column named '" + excerpt(wanted) + "' for the " + role + " (the header names " +
                    excerpt(known) + ")"});
}

std::optional<DelimitedStart> delimitedStart(const std::vector<std::string>& lines) {
  std::size_t first = 0;
  while (first < lines.size() && isComment(lines[first])) ++first;
  if (first == lines.size()) return std::nullopt;
  DelimitedStart start;
  start.separator = separatorOf(lines[first]);
  std::vector<std::string> fields = splitFields(lines[first], start.separator);
  // One number is enough to make the line data: "JD,mag,err" is a header, but "2450000.5,x,0.1" is
  // already the first row.
  if (std::none_of(fields.begin(), fields.end(),
                   [](const std::string& field) { return parseDecimal(field).has_value(); })) {
    start.header = std::move(fields);
    start.headerLine = static_cast<long>(first) + 1;
    ++first;
  }
  start.firstRow = first;
  return start;
}

bool isCommentLine(std::string_view line) { return isComment(line); }

ImportedSet readDelimited(const std::vector<std::string>& lines, const ImportOptions& options,
                          BadLines& badLines) {
  ImportedSet set;
  const std::optional<DelimitedStart> start = delimitedStart(lines);
  if (!start) return set;
  const Separator separator = start->separator;
  set.format = separatorName(separator);
  const std::vector<std::string>& header = start->header;
  const long headerLine = start->headerLine;
  std::size_t first = start->firstRow;

  const std::vector<std::string> defaults = {"1", "2", "3"};
  const std::vector<std::string>& wanted = options.columns.empty() ? defaults : options.columns;
  static const char* const kRoles[3] = {"time", "magnitude", "uncertainty"};
  Column columns[3];
  // Reads wanted[0] to wanted[2], so a non-empty options.columns must hold at least three entries.
  for (int i = 0; i < 3; ++i) columns[i] = resolveColumn(wanted[i], header, headerLine, badLines, kRoles[i]);
  std::optional<Column> band;
  if (options.bandColumn) band = resolveColumn(*options.bandColumn, header, headerLine, badLines, "band");

  const FieldPlace places[3] = {{static_cast<int>(columns[0].index) + 1, columns[0].name},
                                {static_cast<int>(columns[1].index) + 1, columns[1].name},
                                {static_cast<int>(columns[2].index) + 1, columns[2].name}};

  std::vector<std::string> bandValues = options.bandOrder;
  // bandValues and set.curves must match index for index. Opening the listed bands now fixes their
  // order, and a listed band without rows still has its empty curve here.
  for (const std::string& value : bandValues) set.curves.push_back({value, "", {}});

  for (std::size_t index = first; index < lines.size(); ++index) {
    if (isComment(lines[index])) continue;
    const long number = static_cast<long>(index) + 1;
    const std::vector<std::string> fields = splitFields(lines[index], separator);
    // The indexes are checked before fields is read with them. Only the first gap is kept, in the
    // order time, magnitude, uncertainty, band: the row "2450000.5,12.3" with the default columns
    // gives column 3.
    std::optional<LineFault> missing;
    for (const Column& column : columns) {
      if (column.index >= fields.size() && !missing) {
        missing = LineFault{number, static_cast<int>(column.index) + 1, column.name, "missing value"};
      }
    }
    if (band && band->index >= fields.size() && !missing) {
      missing = LineFault{number, static_cast<int>(band->index) + 1, band->name, "missing value"};
    }
    if (missing) {
      badLines.handle(*missing);
      continue;
    }
    const auto read = readObservation({fields[columns[0].index], fields[columns[1].index], fields[columns[2].index]},
                                      places, options.timeOffset, number, options.errorFloor);
    if (const auto* fault = std::get_if<LineFault>(&read)) {
      badLines.handle(*fault);
      continue;
    }
    std::size_t curve = 0;
    if (band) {
      const std::string& value = fields[band->index];
      // The band is looked up after the values were read, so a faulty row opens no curve. Values
      // are compared exactly: V and v are two bands, although column names ignore case.
      curve = static_cast<std::size_t>(std::find(bandValues.begin(), bandValues.end(), value) - bandValues.begin());
      if (curve == bandValues.size()) {
        // A given order is a closed list, and another band is a fault of the line; without one, a
        // new value opens the next curve.
        if (!options.bandOrder.empty()) {
          std::string listed;
          for (const std::string& name : options.bandOrder) { if (!listed.empty()) listed += ","; listed += name; }
          badLines.handle({number, static_cast<int>(band->index) + 1, band->name,
                           "band '" + excerpt(value) + "' is not among " + excerpt(listed)});
          continue;
        }
        bandValues.push_back(value);
        set.curves.push_back({value, "", {}});
      }
    } else if (set.curves.empty()) {
      // Opened by the first row that reads well, so a text without such a row leaves no curve.
      set.curves.push_back({});
    }
    ImportedObservation observation = std::get<ImportedObservation>(read);
    // The text may be only a part of a file, so the stored line is the one in the file, not in the
    // text.
    observation.line = badLines.fileLine(observation.line);
    set.curves[curve].observations.push_back(observation);
  }
  set.title = options.title.value_or(std::string());
  return set;
}

}  // namespace lcfit::import
