#pragma once
// The records of the observation file as loading reads them, and their echo on the console.

#include <string_view>

#include "records/layout.h"
#include "records/observation_layouts.h"

namespace lcfit {

// Every record is first read whole; its first character says what it is.
inline constexpr std::string_view kFileRecordLayout = "(A80)";
// The echo of a header, comment or end record.
inline constexpr std::string_view kRecordEchoLayout = "(1X, A80)";
// An observation record ("V" in column 1): time, magnitude, uncertainty; the same layout that
// writers of observation files use.
inline constexpr std::string_view kObservationLayout = kObservationRecordLayout;
inline constexpr std::string_view kObservationEchoLayout = "(1X, F11.5, F7.3, F5.3)";
// A header record: the title, and the label and phase text of the next light curve.
inline constexpr std::string_view kHeaderLayout = kHeaderRecordLayout;

inline constexpr NamedLayout kInputLayouts[] = {
    {"FileRecord", kFileRecordLayout},     {"RecordEcho", kRecordEchoLayout},
    {"Observation", kObservationLayout},   {"ObservationEcho", kObservationEchoLayout},
    {"Header", kHeaderLayout},
};

}  // namespace lcfit
