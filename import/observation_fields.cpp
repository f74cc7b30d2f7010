/*
 * Turns the texts of one observation into numbers and decides whether the record's fields can hold
 * them. readObservation parses the three texts, reduces the time and passes the values to
 * applyFieldRules, which may change the uncertainty before it tests the fields. A value fits when
 * formatting it at the field's width and decimals succeeds, so the tests follow the layout
 * constants and keep no limits of their own. Nothing is kept between calls, and bad values come
 * back as faults, not exceptions.
 */
#include "import/observation_fields.h"

#include <charconv>
#include <cmath>

#include "records/edit.h"
#include "records/observation_layouts.h"

namespace lcfit::import {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The grammar is checked here because from_chars also takes "nan", "inf" and hexadecimal forms.
bool wellFormed(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, while "." and "-" stop
  // here.
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponentDigits = 0;
    while (at < text.size() && isDigit(text[at])) ++at, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return at == text.size();
}

std::optional<std::string> field(double value, int width, int decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  std::string text = edit::formatReal(value, width, decimals);
  // Asterisks in the formatted text mean that the value is too wide for the field.
  if (text.find('*') != std::string::npos) return std::nullopt;
  return text;
}

// The value as the line holds it, for a message.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return excerpt(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
  if (!wellFormed(text)) return std::nullopt;
  // from_chars takes a leading minus but no plus. front() needs a text that isn't empty, which
  // wellFormed has ensured.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A well-formed text can still be out of range, such as 1e999.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

double reducedTime(double days, double offset) {
  // The offset goes in before the comparison: 51234.5 with an offset of 2400000 becomes 2451234.5
  // and is reduced to 51234.5 again.
  const double shifted = days + offset;
  return shifted > kFullJulianDateStart ? shifted - kFullJulianDateStart : shifted;
}

std::optional<std::string> timeField(double days) { return field(days, kTimeWidth, kTimeDecimals); }
std::optional<std::string> magnitudeField(double magnitude) {
  return field(magnitude, kMagnitudeWidth, kMagnitudeDecimals);
}
std::optional<std::string> uncertaintyField(double uncertainty) {
  return field(uncertainty, kUncertaintyWidth, kUncertaintyDecimals);
}

bool vanishesInField(double uncertainty) {
  // Written as a negation so that NaN also gives false.
  if (!(uncertainty > 0.0)) return false;
  const std::optional<std::string> text = uncertaintyField(uncertainty);
  // Looks for a digit other than zero: 0.0004 is written with zeros only and vanishes, 0.0006
  // rounds to .001 and doesn't. A value too large for the field gives false here.
  return text && text->find_first_of("123456789") == std::string::npos;
}

bool errorFloorFits(double floor) { return floor > 0.0 && uncertaintyField(floor) && !vanishesInField(floor); }

std::optional<FieldFault> applyFieldRules(ImportedObservation& observation, const std::string (&shown)[3],
                                          std::optional<double> errorFloor, std::string_view floorOption) {
  // Raising comes before the field tests, so with a floor of 0.005 an uncertainty of 0.0002 is
  // accepted as 0.005. Zero and negative values stay, as they mean that none was given.
  if (errorFloor && observation.uncertainty > 0.0 && observation.uncertainty < *errorFloor) {
    observation.uncertainty = *errorFloor;
  }
  // -5 becomes 0 here, while -0.5 fits and is kept. Without this step the test below would refuse
  // the line for an uncertainty that counts as not given.
  if (observation.uncertainty <= 0.0 && !uncertaintyField(observation.uncertainty)) observation.uncertainty = 0.0;
  if (!timeField(observation.time)) {
    return FieldFault{0, "time " + shown[0] +
                             " needs more than the 11 columns of the time field after reduction "
                             "(at most 99999.99999 days)"};
  }
  if (!magnitudeField(observation.magnitude)) {
    return FieldFault{1, "magnitude " + shown[1] + " does not fit the magnitude field (-9.999 to 99.999)"};
  }
  if (!uncertaintyField(observation.uncertainty)) {
    return FieldFault{2, "uncertainty " + shown[2] + " does not fit the uncertainty field (-0.999 to 9.999)"};
  }
  if (vanishesInField(observation.uncertainty)) {
    return FieldFault{2, "uncertainty " + shown[2] +
                             " is below the field's 0.001 steps and would be written as .000, which lcfit "
                             "replaces by 0.010 (" + std::string(floorOption) + " raises such values to E)"};
  }
  return std::nullopt;
}

std::variant<ImportedObservation, LineFault> readObservation(const FieldTexts& texts,
                                                             const FieldPlace (&places)[3],
                                                             double timeOffset, long line,
                                                             std::optional<double> errorFloor) {
  const std::string_view all[3] = {texts.time, texts.magnitude, texts.uncertainty};
  double values[3] = {};
  // The first text that isn't a number ends the reading, before any field rule is applied.
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> value = parseDecimal(all[i]);
    if (!value) {
      const std::string shown = trimmed(all[i]);
      return LineFault{line, places[i].column, places[i].name,
                       shown.empty() ? std::string("no number") : "'" + shown + "' is not a number"};
    }
    values[i] = *value;
  }
  ImportedObservation observation{reducedTime(values[0], timeOffset), values[1], values[2], line};
  // Messages quote the line's own texts, since the time may have been shifted and reduced by now.
  const std::string shown[3] = {trimmed(all[0]), trimmed(all[1]), trimmed(all[2])};
  // The fault's field number indexes places, so both must keep the order time, magnitude,
  // uncertainty.
  if (const auto fault = applyFieldRules(observation, shown, errorFloor))
    return LineFault{line, places[fault->field].column, places[fault->field].name, fault->reason, true};
  return observation;
}

}  // namespace lcfit::import
