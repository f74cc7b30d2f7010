/*
 * Reads ALCDEF text into light curves in two stages. readBlocks walks the lines as a state machine
 * and collects one Block per STARTMETADATA; readAlcdef then picks blocks by number and merges them
 * into labelled curves. A fault of structure throws at once, while a DATA line with a missing or
 * unreadable value is handed to badLines and adds no observation.
 */
#include "import/alcdef_reader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "import/observation_fields.h"
#include "records/edit.h"

namespace lcfit::import {

namespace {

std::string upper(std::string_view text) {
  std::string result(text);
  // toupper is undefined for a negative char, hence the cast. The result keeps the length of the
  // text, so readBlocks can test the upper-case copy and cut the original line at the same offset.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

bool isComment(std::string_view line) {
  const std::string_view content = trimBlanks(line);
  return content.empty() || content.front() == '#';
}

// One block as read, before --blocks and --group-by are applied. startLine is kept so that a fault
// found later, such as a missing --group-by key, can still name the block's first line.
struct Block {
  long startLine = 0;
  std::map<std::string, std::string> metadata;  // the first value of each key
  std::optional<char> delimiter;                // from DELIMITER
  std::vector<ImportedObservation> observations;

  // A missing key and an empty value look the same here; readAlcdef searches metadata itself where
  // the difference matters.
  std::string value(const std::string& key) const {
    const auto found = metadata.find(key);
    return found == metadata.end() ? std::string() : found->second;
  }
};

std::optional<char> delimiterNamed(std::string_view name) {
  const std::string key = upper(name);
  if (key == "PIPE" || key == "|") return '|';
  if (key == "TAB") return '\t';
  if (key == "COMMA" || key == ",") return ',';
  if (key == "SEMICOLON" || key == ";") return ';';
  return std::nullopt;
}

// Fields of a DATA line's value; a file without DELIMITER gets the pipe, or the tab where the
// line holds no pipe.
std::vector<std::string_view> dataFields(std::string_view value, std::optional<char> delimiter) {
  // Without DELIMITER the choice is made anew for each line. A line with neither pipe nor tab
  // comes back as one field, which readBlocks then reports as a missing MAG.
  const char separator =
      delimiter.value_or(value.find('|') == std::string_view::npos && value.find('\t') != std::string_view::npos
                             ? '\t'
                             : '|');
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = value.find(separator, start);
    // Empty fields are kept so that positions stay true: "a||c" gives three fields, and the fault
    // can point at the second. The views point into the caller's line and must not outlive it.
    fields.push_back(trimBlanks(value.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                 : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

std::string phaseText(const std::string& phase) {
  const std::optional<double> angle = parseDecimal(phase);
  if (!angle) return {};
  const std::string text = edit::formatReal(*angle, 6, 2);
  // An asterisk in the formatted text counts as having no phase, so the curve gets an empty text
  // instead.
  return text.find('*') == std::string::npos ? text : std::string();
}

// STARTMETADATA leads from Outside to Metadata, ENDMETADATA to Data, and ENDDATA back to Outside;
// a STARTMETADATA in Data goes straight to Metadata.
enum class Place { Outside, Metadata, Data };

std::vector<Block> readBlocks(const std::vector<std::string>& lines, const ImportOptions& options,
                              BadLines& badLines) {
  static const FieldPlace kPlaces[3] = {{1, "JD"}, {2, "MAG"}, {3, "MAGERR"}};
  std::vector<Block> blocks;
  Place place = Place::Outside;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const long number = static_cast<long>(index) + 1;
    const std::string_view line = trimBlanks(lines[index]);
    if (line.empty()) continue;
    const std::string keyword = upper(line);
    // failAt throws, so the code after a call can rely on the condition just tested, as the substr
    // calls on the key and on the DATA value do.
    auto structureFault = [&](const std::string& reason) {
      failAt(badLines.file(), {number, 1, "", reason});
    };
    switch (place) {
      case Place::Outside:
        if (line.front() == '#') continue;
        if (keyword != "STARTMETADATA") structureFault("expected STARTMETADATA, found '" + excerpt(line) + "'");
        // Each move to Metadata pushes a block first, so blocks.back() is valid in the Metadata
        // and Data states.
        blocks.push_back({number, {}, std::nullopt, {}});
        place = Place::Metadata;
        break;
      case Place::Metadata: {
        if (keyword == "ENDMETADATA") {
          place = Place::Data;
          break;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) {
          structureFault("expected KEY=VALUE or ENDMETADATA, found '" + excerpt(line) + "'");
        }
        const std::string key = upper(trimBlanks(line.substr(0, equals)));
        const std::string value(trimBlanks(line.substr(equals + 1)));
        Block& block = blocks.back();
        block.metadata.emplace(key, value);
        if (key == "DELIMITER") {
          block.delimiter = delimiterNamed(value);
          if (!block.delimiter) {
            // find counts from 0, so one is added to count from 1 and one more to step past the
            // sign: in "DELIMITER=FOO" it stands at 9 and the column is 11. The untrimmed line is
            // searched so that leading blanks count too.
            const auto column = static_cast<int>(lines[index].find('=') + 2);
            failAt(badLines.file(), {number, column, "DELIMITER",
                                     "unknown delimiter '" + excerpt(value) + "' (PIPE, TAB, COMMA or SEMICOLON)"});
          }
        }
        break;
      }
      case Place::Data: {
        if (keyword == "ENDDATA") {
          place = Place::Outside;
          break;
        }
        // Files from the ALCDEF database leave out ENDDATA: the next block ends this one.
        if (keyword == "STARTMETADATA") {
          blocks.push_back({number, {}, std::nullopt, {}});
          place = Place::Metadata;
          break;
        }
        if (keyword.rfind("DATA=", 0) != 0) structureFault("expected DATA= or ENDDATA, found '" + excerpt(line) + "'");
        const std::vector<std::string_view> fields = dataFields(line.substr(5), blocks.back().delimiter);
        if (fields.size() < 3 || fields[0].empty() || fields[1].empty() || fields[2].empty()) {
          // Counts the filled fields before the gap. The test above ensures a gap among the first
          // three, so the count is at most 2 and kPlaces[missing] exists: "DATA=2450000.5|12.3"
          // gives 2, hence column 3, MAGERR.
          std::size_t missing = 0;
          while (missing < fields.size() && !fields[missing].empty()) ++missing;
          badLines.handle({number, static_cast<int>(missing) + 1, kPlaces[missing].name, "missing value"});
          break;
        }
        // Fields after the third are ignored.
        const auto read = readObservation({fields[0], fields[1], fields[2]}, kPlaces, options.timeOffset, number,
                                          options.errorFloor);
        if (const auto* fault = std::get_if<LineFault>(&read)) {
          badLines.handle(*fault);
        } else {
          blocks.back().observations.push_back(std::get<ImportedObservation>(read));
        }
        break;
      }
    }
  }
  // Only an open metadata section is a fault at the end of the text; a last block without ENDDATA
  // is accepted.
  if (place == Place::Metadata) {
    failAt(badLines.file(), {blocks.back().startLine, 0, "",
                             "the block that starts on this line ends without ENDMETADATA"});
  }
  return blocks;
}

}  // namespace

bool looksLikeAlcdef(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (isComment(line)) continue;
    return upper(trimBlanks(line)) == "STARTMETADATA";
  }
  return false;
}

std::string sessionLabel(const std::string& sessionDate, const std::string& sessionTime) {
  // Only the length and the two dashes are checked: "2008-05-03" with "04:15:30" becomes "080503
  // 04:15".
  const bool isoDate = sessionDate.size() == 10 && sessionDate[4] == '-' && sessionDate[7] == '-';
  std::string label = isoDate ? sessionDate.substr(2, 2) + sessionDate.substr(5, 2) + sessionDate.substr(8, 2)
                              : sessionDate;
  if (!sessionTime.empty()) {
    if (!label.empty()) label += ' ';
    label.append(sessionTime, 0, 5);
  }
  return label;
}

ImportedSet readAlcdef(const std::vector<std::string>& lines, const ImportOptions& options,
                       BadLines& badLines) {
  std::vector<Block> blocks = readBlocks(lines, options, badLines);
  ImportedSet set;
  set.format = "ALCDEF";
  set.blocks = static_cast<long>(blocks.size());
  if (!options.blocks.empty()) {
    std::vector<Block> kept;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // Walking the blocks rather than the option keeps file order and takes a repeated number
      // once: --blocks 3,1,3 keeps block 1, then block 3.
      if (std::find(options.blocks.begin(), options.blocks.end(), static_cast<int>(i) + 1) != options.blocks.end()) {
        kept.push_back(std::move(blocks[i]));
      }
    }
    for (int wanted : options.blocks) {
      // Moving elements out leaves blocks.size() unchanged, so this still compares with the count
      // of the whole file.
      if (wanted > static_cast<int>(blocks.size())) {
        throw ImportError(badLines.file(), "--blocks " + std::to_string(wanted) + ": the file holds " +
                          std::to_string(blocks.size()) + " blocks");
      }
    }
    blocks = std::move(kept);
  }

  std::vector<std::string> groupValues;  // the --group-by value of each curve
  for (Block& block : blocks) {
    if (set.title.empty()) {
      set.title = block.value("OBJECTNAME");
      if (set.title.empty()) set.title = block.value("OBJECTNUMBER");
    }
    // An index equal to curves.size() stands for a curve still to be opened; without --group-by
    // that is the case for each block.
    std::size_t curve = set.curves.size();
    if (options.groupBy) {
      const auto found = block.metadata.find(*options.groupBy);
      if (found == block.metadata.end()) {
        failAt(badLines.file(), {block.startLine, 0, "",
                                 "the block that starts on this line has no " + *options.groupBy +
                                     " for --group-by"});
      }
      // groupValues and set.curves grow together, so an index into one fits the other: the values
      // V, R, V give curves 0, 1, 0.
      curve = static_cast<std::size_t>(std::find(groupValues.begin(), groupValues.end(), found->second) -
                                       groupValues.begin());
      if (curve == groupValues.size()) groupValues.push_back(found->second);
    }
    // Label and phase come from the block that opens the curve; later blocks of the same group add
    // only observations.
    if (curve == set.curves.size()) {
      ImportedCurve opened;
      opened.label = options.groupBy ? groupValues[curve]
                                     : sessionLabel(block.value("SESSIONDATE"), block.value("SESSIONTIME"));
      opened.phaseText = phaseText(block.value("PHASE"));
      set.curves.push_back(std::move(opened));
    }
    auto& target = set.curves[curve].observations;
    target.insert(target.end(), block.observations.begin(), block.observations.end());
  }
  if (options.title) set.title = *options.title;
  return set;
}

}  // namespace lcfit::import
