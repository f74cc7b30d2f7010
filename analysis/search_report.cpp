/*
 * Turns a finished search result into its four outward forms: a text report, a JSON document, and
 * the header and rows of a CSV summary. Nothing is fitted here; what is missing from the result
 * shows up as blanks, nulls, empty fields or an absent section. The text report is put together
 * from table functions that can also be called alone, while sections on shapes, period choice,
 * signals, window and analytic false alarm come from helpers declared elsewhere. Column widths,
 * the JSON keys and the order of CSV fields are each kept in step by hand.
 */
#include "analysis/search_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/json_document.h"
#include "analysis/judgement_report.h"
#include "analysis/numbers.h"
#include "import/import_text.h"

namespace lcfit::analysis {

namespace {

// Holds at most 255 characters and cuts what is longer, so text of open length, such as a
// precision reason, is joined on with + by the callers. The values go through C varargs: each must
// match its conversion exactly, and a std::string has to be passed as c_str().
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// The keys are the same with or without a fit; without one, DSP, chi-square and BIC are null, so
// that default values are not read as results.
json::Document modelDocument(const ModelFit& model) {
  return {{"order", model.order},
          {"zero_points", std::string(groupingName(model.grouping))},
          {"zero_point_count", model.zeroPoints},
          {"parameters", model.parameters},
          {"degrees_of_freedom", model.degreesOfFreedom},
          {"fitted", model.fitted},
          {"dsp", model.fitted ? json::number(model.dsp) : nullptr},
          {"chi_square", model.fitted ? json::number(model.chiSquare) : nullptr},
          {"bic", model.fitted ? json::number(model.bic) : nullptr},
          {"f_test_probability", json::number(model.falseAlarm)}};
}

// Starts as an explicit array, so an empty list of models is still written as a list.
json::Document modelsDocument(const std::vector<ModelFit>& models) {
  json::Document out = json::Document::array();
  for (const ModelFit& model : models) out.push_back(modelDocument(model));
  return out;
}

// A model without an F-test probability gets 11 blanks, the width of "%11.3g", which keeps the BIC
// column in line.
std::string modelLine(const ModelFit& model, bool supported) {
  const std::string probability =
      model.falseAlarm ? format("%11.3g", *model.falseAlarm) : std::string(11, ' ');
  // The row ends in the DSP column with "no fit", so neither a probability nor the supported mark
  // is shown for such a model, even if `supported` is true.
  if (!model.fitted) {
    return format("  %5d %-7s %5d %6d %10s\n", model.order, std::string(groupingName(model.grouping)).c_str(),
                  model.parameters, model.degreesOfFreedom, "no fit");
  }
  return format("  %5d %-7s %5d %6d %10.6f %s %12.3f%s\n", model.order,
                std::string(groupingName(model.grouping)).c_str(), model.parameters, model.degreesOfFreedom,
                static_cast<double>(model.dsp), probability.c_str(), model.bic, supported ? "  <- supported" : "");
}

// Only the step of the spacing in use is given: per day with the oversampling for a grid even in
// frequency, in hours for one even in period.
std::string gridLine(const SearchResult& result) {
  std::string spacing =
      result.shape.evenInFrequency
          ? "even in frequency, step " + format("%.6g", result.shape.frequencyStep) + " per day (oversampling " +
                format("%g", result.grid.oversample) + ")"
          : "even in period, step " + format("%.6g", result.shape.periodStep) + " h";
  return format("grid: %lld trial periods from %.6g h to %.6g h, ", static_cast<long long>(result.shape.trials),
                result.grid.shortestPeriod, result.grid.longestPeriod) +
         spacing + format(", order %d\n", result.order);
}

}  // namespace

// Built in two passes, the rows first and the notes on precision after them, so that the notes do
// not break up the table.
std::string minimaTable(const SearchResult& result) {
  std::string out = " rank    period (h)     sigma (h)         DSP          PE  relation  settings line\n";
  for (const FoundMinimum& m : result.minima) {
    const std::string sigma = m.sigma ? format("%13.3e", *m.sigma) : std::string(13, ' ');
    // A PE that is NaN or infinite is left blank instead of being printed as "nan" or "inf".
    const std::string pe = std::isfinite(m.pe) ? format("%11.7f", static_cast<double>(m.pe)) : std::string(11, ' ');
    // Both forms fill 23 characters: 11 for the DSP, a space and 11 for the PE. Without a fit the
    // status name stands in the DSP column and the PE is blank, so the relation column stays in
    // place.
    const std::string dsp = m.fitted ? format("%11.6f ", static_cast<double>(m.dsp)) + pe
                                     : format("%11s %11s", std::string(statusName(m.status)).c_str(), "");
    out += format("%5d %13s %s %s  %-9s \"%s\"%s\n", m.rank, m.periodText.c_str(), sigma.c_str(), dsp.c_str(),
                  m.alias.empty() ? "-" : m.alias.c_str(), m.settingsLine.c_str(),
                  m.doublePrecision ? "  (double precision)" : "");
  }
  for (const FoundMinimum& m : result.minima) {
    // A reason can be present although the 32-bit figures were kept; it is then printed by itself,
    // without the sentence about double precision.
    if (!m.doublePrecision) {
      if (!m.precisionReason.empty()) out += format("rank %d: ", m.rank) + m.precisionReason + "\n";
      continue;
    }
    out += format("rank %d: period, sigma, DSP and PE from double-precision fits, which its settings line does not "
                  "reproduce (lcfit fits in 32 bits): ",
                  m.rank) +
           m.precisionReason + "\n";
  }
  return out;
}

// The two lists are marked independently, one by order and one by grouping, so the table can carry
// a supported mark in each.
std::string comparisonTable(const Comparison& comparison) {
  std::string out = format("model comparison at %.8g h\n", comparison.period);
  out += "  order zero-pt  par.   d.o.f.       DSP   F-test p          BIC\n";
  for (const ModelFit& model : comparison.orders) out += modelLine(model, model.order == comparison.supportedOrder);
  for (const ModelFit& model : comparison.groupings)
    out += modelLine(model, model.grouping == comparison.supportedGrouping);
  return out;
}

std::string searchReport(const SearchResult& result) {
  std::string out = format("%s: %d observations in %d light curves (zero points: %s) over %.3f days\n",
                           result.name.c_str(), result.observations, result.lightCurves,
                           std::string(groupingName(result.grouping)).c_str(), result.baselineDays);
  out += gridLine(result);
  out += format("scanned: %zu of %lld trial periods%s", result.scanned, static_cast<long long>(result.shape.trials),
                result.complete ? "" : " (stopped)");
  // Undetermined trials are part of `failed` and are reported separately, so they are taken off
  // here: 5 failed with 3 undetermined reads "2 without a fit, 3 not determined".
  if (result.failed > result.undetermined) out += format(", %zu without a fit", result.failed - result.undetermined);
  if (result.undetermined) {
    out += format(", %zu not determined in 32-bit arithmetic (rank-deficient or condition above 4096)",
                  result.undetermined);
  }
  out += "\n\n";
  // The order of these cases matters. Constant data also has no minima, so it is tested first; a
  // scan in which every trial failed comes before the plain lack of a dip. The test on `scanned`
  // keeps an empty scan, where 0 == 0, from being reported as all failed.
  if (!result.variability.varies) {
    out += "no period: " + constantReason(result.variability) + "\n";
  } else if (result.minima.empty() && result.scanned > 0 && result.failed == result.scanned) {
    out += result.undetermined == result.scanned ? "no minimum: no trial period's fit is determined\n"
                                                 : "no minimum: no trial period could be fitted\n";
  } else if (result.minima.empty()) {
    out += "no minimum: the scan has no dip\n";
  } else {
    out += minimaTable(result);
    // One minimum with a shape is enough for the table; with shapes switched off no heading is
    // printed.
    if (std::any_of(result.minima.begin(), result.minima.end(), [](const FoundMinimum& m) { return m.shape; })) {
      out += "\namplitude of each minimum's model (peak to peak) and its time of minimum light\n";
      out += shapesTable(result);
    }
  }
  // From here on each optional section brings its own blank line before it, so leaving one out
  // leaves no gap.
  if (result.periodChoice) {
    out += '\n';
    out += periodChoiceTable(*result.periodChoice, result.adoptedShape);
  }
  if (result.signals) {
    out += '\n';
    out += signalsTable(*result.signals);
  }
  if (result.window) {
    out += '\n';
    out += windowTable(*result.window);
  }
  if (result.comparison) {
    out += '\n';
    out += comparisonTable(*result.comparison);
  }
  if (!result.bootstrapRefusal.empty()) out += "\nbootstrap: " + result.bootstrapRefusal + "\n";
  if (result.analyticFalseAlarm) out += '\n' + falseAlarmLine(result);
  if (result.bootstrap) {
    // The blank line is added only when no analytic line came before, so the two false alarm
    // figures stand together. With no resampled scan as deep, only an upper limit is given: 0 of
    // 1000 prints "< 0.001". This divides by `scans`, and analyseScan drops a bootstrap of zero
    // scans. The c_str() pointers are good because the temporary strings live until the whole
    // statement ends.
    out += format("%sbootstrap: %d of %d resampled scans reach the best DSP: false alarm probability %s%s\n",
                  result.analyticFalseAlarm ? "" : "\n", result.bootstrap->asDeep, result.bootstrap->scans,
                  result.bootstrap->asDeep == 0 ? format("< %g", 1.0 / result.bootstrap->scans).c_str()
                                                : format("%.3g", result.bootstrap->falseAlarm()).c_str(),
                  result.bootstrap->scans < result.bootstrap->requested
                      ? format(" (stopped after %d of %d scans)", result.bootstrap->scans, result.bootstrap->requested)
                            .c_str()
                      : "");
  }
  return out;
}

// Comparison and bootstrap are written as null when not made, so their keys can be relied on. The
// bootstrap refusal and the grid's step keys appear only where they apply.
json::Document searchDocument(const SearchResult& result) {
  json::Document out = {{"object", result.name},
                        {"observations", result.observations},
                        {"light_curves", result.lightCurves},
                        {"baseline_days", json::number(result.baselineDays)},
                        {"order", result.order},
                        {"degrees_of_freedom", result.degreesOfFreedom},
                        {"zero_points", std::string(groupingName(result.grouping))}};
  json::Document grid = {{"spacing", result.shape.evenInFrequency ? "frequency" : "period"},
                         {"shortest_period_h", json::number(result.grid.shortestPeriod)},
                         {"longest_period_h", json::number(result.grid.longestPeriod)}};
  // The step's key names its unit, so a reader must look at "spacing" to know which key to expect;
  // "oversample" goes with frequency spacing only.
  if (result.shape.evenInFrequency) {
    grid["frequency_step_per_day"] = json::number(result.shape.frequencyStep);
    grid["oversample"] = json::number(result.grid.oversample);
  } else {
    grid["period_step_h"] = json::number(result.shape.periodStep);
  }
  grid["trials"] = result.shape.trials;
  grid["scanned"] = result.scanned;
  grid["failed"] = result.failed;
  grid["not_determined"] = result.undetermined;
  grid["complete"] = result.complete;
  grid["refinement_fits"] = result.refinementFits;
  out["grid"] = grid;
  json::Document minima = json::Document::array();
  for (const FoundMinimum& m : result.minima) {
    // Frequency is 24 over the period in hours, so 6 h gives 4 per day. The settings line counts
    // as reproducing the figures only if there is a fit and it was made in 32 bits; a minimum
    // without a fit therefore has false here although its precision reads "32-bit".
    json::Document minimum = {{"rank", m.rank},
                              {"period_h", json::number(m.period)},
                              {"frequency_per_day", json::number(24.0 / m.period)},
                              {"sigma_h", json::number(m.sigma)},
                              {"dsp", m.fitted ? json::number(m.dsp) : nullptr},
                              {"pe", m.fitted ? json::number(m.pe) : nullptr},
                              {"alias", m.alias},
                              {"settings_line", m.settingsLine},
                              {"scan_period_h", json::number(m.scanPeriod)},
                              {"scan_dsp", json::number(m.scanDsp)},
                              {"status", std::string(statusName(m.status))},
                              {"precision", m.doublePrecision ? "double" : "32-bit"},
                              {"precision_reason", json::textOrNull(m.precisionReason)},
                              {"settings_line_reproduces", !m.doublePrecision && m.fitted}};
    // The shape has to be added before the minimum is appended, since push_back stores a copy.
    addShapeMembers(minimum, m.shape);
    minima.push_back(minimum);
  }
  out["minima"] = minima;
  const Variability& v = result.variability;
  // Both outcomes of "reason" are wrapped as Documents to give the conditional one type; a bare
  // nullptr beside a string would be converted to a string instead of becoming a JSON null.
  out["variability"] = {{"chi_square", json::number(v.chiSquare)},
                        {"degrees_of_freedom", v.degreesOfFreedom},
                        {"probability", json::number(v.probability)},
                        {"varies", v.varies},
                        {"reason", v.varies ? json::Document(nullptr) : json::Document(constantReason(v))}};
  addPeriodChoiceMembers(out, result.periodChoice, result.adoptedShape);
  addSignalsMembers(out, result.signals);
  addWindowMembers(out, result.window);
  if (result.comparison) {
    const Comparison& c = *result.comparison;
    out["comparison"] = {{"period_h", json::number(c.period)},
                         {"orders", modelsDocument(c.orders)},
                         {"groupings", modelsDocument(c.groupings)},
                         {"supported_order", c.supportedOrder},
                         {"supported_zero_points", std::string(groupingName(c.supportedGrouping))}};
  } else {
    out["comparison"] = nullptr;
  }
  // The text report's "<" form is not used here; "as_deep" of 0 is what tells a reader that the
  // probability is only limited by the number of scans.
  if (result.bootstrap) {
    out["bootstrap"] = {{"scans", result.bootstrap->scans},
                        {"as_deep", result.bootstrap->asDeep},
                        {"false_alarm_probability", json::number(result.bootstrap->falseAlarm())}};
  } else {
    out["bootstrap"] = nullptr;
  }
  if (!result.bootstrapRefusal.empty()) out["bootstrap_refusal"] = result.bootstrapRefusal;
  addFalseAlarmMembers(out, result);
  return out;
}

std::string searchJson(const SearchResult& result) { return json::text(searchDocument(result)) + "\n"; }

// Names 17 columns; a column added or moved here needs the same change in summaryRow, including
// its count of empty fields.
std::string summaryHeader() {
  return "object,input,observations,light_curves,baseline_days,best_period_h,sigma_h,dsp,pe,second_period_h,"
         "second_relation,settings_line,adopted_period_h,adopted_sigma_h,adopted_order,adopted_reason,error\n";
}

// The object column is taken from the input's stem, not from the name in the result, so a failed
// input with no result is still named.
std::string summaryRow(const std::string& input, const SearchResult* result, const std::string& error) {
  return summaryRow(import::stemOf(input), input, result, error);
}

// `result` may be null, for an input whose search failed: the row then has the object, the input
// and the error with empty fields between. With a result, what was not found is left empty field
// by field, so every row has the same number of columns.
std::string summaryRow(const std::string& object, const std::string& input, const SearchResult* result,
                       const std::string& error) {
  std::vector<std::string> fields = {csvField(object), csvField(input)};
  if (result) {
    fields.push_back(std::to_string(result->observations));
    fields.push_back(std::to_string(result->lightCurves));
    fields.push_back(exactText(result->baselineDays));
    // Both pointers refer into the result's own list and may be null: a search without a dip has
    // neither, one with a single dip has no second.
    const FoundMinimum* best = result->minima.empty() ? nullptr : &result->minima[0];
    const FoundMinimum* second = result->minima.size() > 1 ? &result->minima[1] : nullptr;
    fields.push_back(best ? exactText(best->period) : "");
    // Tested apart from the fit, as a minimum can have a period and no sigma. The period is
    // written even without a fit, DSP and PE only with one.
    fields.push_back(best && best->sigma ? exactText(*best->sigma) : "");
    fields.push_back(best && best->fitted ? exactText(best->dsp) : "");
    fields.push_back(best && best->fitted ? exactText(best->pe) : "");
    fields.push_back(second ? exactText(second->period) : "");
    fields.push_back(second ? csvField(second->alias) : "");
    fields.push_back(best ? csvField(best->settingsLine) : "");
    // A period choice whose adopted model has no fit counts as no adopted period, and its four
    // fields stay empty.
    const AdoptedPeriod* adopted =
        result->periodChoice && result->periodChoice->adopted.model.fitted ? &result->periodChoice->adopted : nullptr;
    fields.push_back(adopted ? exactText(adopted->model.period) : "");
    fields.push_back(adopted && adopted->model.sigma ? exactText(*adopted->model.sigma) : "");
    fields.push_back(adopted ? std::to_string(adopted->model.order) : "");
    fields.push_back(adopted ? csvField(adopted->reason) : "");
  } else {
    // Stands for the 14 fields of the branch above: 3 on the observations, 4 on the best minimum,
    // 2 on the second, the settings line and 4 on the adopted period. With object, input and error
    // that makes the 17 of the header.
    fields.insert(fields.end(), 14, "");
  }
  fields.push_back(csvField(error));
  std::string row;
  // The join adds commas and no quoting, so free text must have gone through csvField before it
  // reaches `fields`.
  for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + fields[i];
  return row + "\n";
}

}  // namespace lcfit::analysis
