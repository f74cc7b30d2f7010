#include "import/observation_records.h"

#include "records/layout.h"
#include "records/observation_layouts.h"
#include "records/sink.h"
#include "records/text.h"

namespace lcfit::import {

namespace {

// Aw right-justifies a shorter value, but the header's fields are read as fixed columns, so
// every text is filled to its width on the right first.
std::string leftInWidth(const std::string& text, int width) {
  std::string field = text.substr(0, static_cast<std::size_t>(width));
  field.resize(static_cast<std::size_t>(width), ' ');
  return field;
}

}  // namespace

std::string headerTitle(const std::string& title) {
  if (!title.empty() && (title.front() == 'V' || title.front() == 'X' || title.front() == '*')) {
    return " " + title;
  }
  return title;
}

std::vector<std::string> observationFileRecords(const ImportedSet& set) {
  static const RecordLayout headerLayout = parseLayout(kHeaderRecordLayout);
  static const RecordLayout observationLayout = parseLayout(kObservationRecordLayout);
  MemorySink sink;
  const std::string title = leftInWidth(headerTitle(set.title), kTitleWidth);
  for (const ImportedCurve& curve : set.curves) {
    const Value header[] = {title, leftInWidth(curve.label, kLabelWidth),
                            leftInWidth(curve.phaseText, kPhaseTextWidth)};
    writeRecords(sink, headerLayout, header);
    // A header is read as 80 columns filled with blanks, so its trailing blanks carry nothing.
    sink.records.back() = withoutTrailingBlanks(sink.records.back());
    for (const ImportedObservation& observation : curve.observations) {
      const Value fields[] = {observation.time, observation.magnitude, observation.uncertainty};
      writeRecords(sink, observationLayout, fields);
      // The layout's first ten columns are skipped on reading; column 1 marks the record.
      sink.records.back()[0] = 'V';
    }
  }
  sink.records.emplace_back("*");
  return sink.records;
}

}  // namespace lcfit::import
