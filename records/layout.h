#pragma once
// Record layouts: a layout string such as "(10X, F11.5, 7X, F6.3, F5.3)" is parsed once into
// items; writing and reading interpret the items against a list of values or variables.
// The conversion of one value to or from its field text is in records/edit.h.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/sink.h"
#include "records/source.h"
#include "records/value.h"

namespace lcfit {

enum class ItemKind {
  Text,       // 'text' or nH text: written as it stands
  Skip,       // nX: n blanks out, n columns skipped in
  Alpha,      // Aw
  Integer,    // Iw
  Real,       // Fw.d
  Slash,      // ends the record
  Backslash,  // leaves the last record open (console prompts)
  Group,      // r( ... )
};

struct LayoutItem {
  ItemKind kind = ItemKind::Text;
  int repeat = 1;     // value items and groups: how many times
  int width = 0;      // Aw, Iw, Fw.d: w; nX: n
  int decimals = 0;   // Fw.d: d
  std::string text;   // Text
  std::vector<LayoutItem> group;  // Group
};

struct RecordLayout {
  std::vector<LayoutItem> items;
  // Index in `items` where interpretation resumes when values are left at the closing
  // parenthesis: the last group of the outer level, or 0 when there is none.
  std::size_t reversionIndex = 0;
};

// A layout string of the program with the name its folder's table of layouts gives it.
struct NamedLayout {
  std::string_view name;
  std::string_view layout;
};

// Throws std::invalid_argument for a malformed layout string (the program's own are constants).
RecordLayout parseLayout(std::string_view layout);

// Writes the records that the layout makes of the values. A value that does not suit its item
// (text for Iw, an integer for Fw.d, ...), or values left over for a layout whose repeated part
// takes none, are faults of the caller: std::invalid_argument.
void writeRecords(RecordSink& sink, const RecordLayout& layout, std::span<const Value> values);

enum class ReadOutcome { Done, EndOfInput, ConversionFailure };

// Which outcomes the caller handles itself; the others end the run with the error report.
struct ReadRequest {
  bool endOfInput = false;
  bool conversionFailure = false;
};

// Reads one or more records into the targets, in order. On a conversion failure the targets
// before the failing field have been stored. EndOfInput means the source ended before the first
// record; an end in a later record reads as blank records. Texts and nX pass over their columns.
// A variable that does not suit its item throws std::invalid_argument.
ReadOutcome readRecords(RecordSource& source, const RecordLayout& layout,
                        std::span<const Target> targets, ReadRequest request = {});

}  // namespace lcfit
