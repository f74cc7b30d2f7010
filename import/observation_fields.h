#pragma once
// Turns the three texts of an observation (time, magnitude, uncertainty) into the values that
// the observation record will hold, or into the fault of the line: text where a number goes, a
// NaN or infinity, a value that does not fit its field.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "import/import_error.h"
#include "import/imported_set.h"

namespace lcfit::import {

// A decimal number: optional sign, digits with at most one point, optional exponent (E or e).
// Nothing for anything else (NaN, infinity, hexadecimal, empty, trailing text) or a value
// beyond the range of a double. The result is the double nearest to the decimal value.
std::optional<double> parseDecimal(std::string_view text);

// Times at or below this are taken as reduced already; above it, as full Julian dates.
inline constexpr double kFullJulianDateStart = 2400000.0;

// Adds the offset, then reduces a full Julian date by 2,400,000 (exact in binary for every
// date of the last million years).
double reducedTime(double days, double offset);

// The text that the observation record's field holds for the value, or nothing when the value
// does not fit the field.
std::optional<std::string> timeField(double days);
std::optional<std::string> magnitudeField(double magnitude);
std::optional<std::string> uncertaintyField(double uncertainty);

// Where each of the three values stands in its line, for the fault message.
struct FieldPlace {
  int column = 0;
  std::string name;
};

struct FieldTexts {
  std::string_view time, magnitude, uncertainty;
};

// True for a positive uncertainty that the field's three decimals write as zero (below 0.0005):
// lcfit would read it as no uncertainty at all and use its 0.010 instead.
bool vanishesInField(double uncertainty);

// True for a floor that shows in the field's three decimals and fits it (0.0005 to 9.999).
bool errorFloorFits(double floor);

// The rules of the values of every observation, whoever reads them (a line of a file, Python's
// arrays): the floor first, then the fields. An uncertainty of zero or below means none given
// (lcfit fits 0.010 for it), whatever its value: one below the field's -0.999 is held as 0.
// Nothing when the values fit; else the field (0 time, 1 magnitude, 2 uncertainty) and why not,
// `shown` giving the values as the caller had them and `floorOption` how it sets a floor.
struct FieldFault {
  int field = 0;
  std::string reason;
};
std::optional<FieldFault> applyFieldRules(ImportedObservation& observation, const std::string (&shown)[3],
                                          std::optional<double> errorFloor,
                                          std::string_view floorOption = "--error-floor E");

// errorFloor: every positive uncertainty below it is raised to it (--error-floor); without one,
// an uncertainty that vanishes in its field is a fault of the line.
std::variant<ImportedObservation, LineFault> readObservation(const FieldTexts& texts,
                                                             const FieldPlace (&places)[3],
                                                             double timeOffset, long line,
                                                             std::optional<double> errorFloor = std::nullopt);

}  // namespace lcfit::import
