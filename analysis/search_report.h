#pragma once
// The search as people read it (a table) and as scripts read it (one JSON document).

#include <string>
#include <vector>

#include "analysis/json_document.h"
#include "analysis/search.h"
#include "records/csv_row.h"

namespace lcfit::analysis {

// The minima, one line each, best first: rank, period, sigma, DSP, PE, relation, settings line.
std::string minimaTable(const SearchResult& result);

// The model comparison at the best period, orders then groupings.
std::string comparisonTable(const Comparison& comparison);

// Counts, grid, minima, comparison and bootstrap.
std::string searchReport(const SearchResult& result);

// The same as JSON: "object", "observations", "light_curves", "baseline_days", "order",
// "zero_points", "grid" {"spacing", "trials", "scanned", "failed", "complete", ...}, "minima"
// [{"rank", "period_h", "frequency_per_day", "sigma_h", "dsp", "pe", "alias", "settings_line",
// "status" ("fitted", "not determined", "no fit"), "precision" ("32-bit", or "double" with
// "precision_reason"), "settings_line_reproduces", ...}], "variability" {"chi_square",
// "degrees_of_freedom", "probability", "varies", "reason"}, "comparison" and "bootstrap" (null
// when not made).
// One document, built as an nlohmann-json value from the result (analysis/json_document.h);
// searchJson is its text and a line end.
json::Document searchDocument(const SearchResult& result);
std::string searchJson(const SearchResult& result);

// The summary of many objects, one CSV row each: object,input,observations,light_curves,
// baseline_days,best_period_h,sigma_h,dsp,pe,second_period_h,second_relation,settings_line,
// adopted_period_h,adopted_sigma_h,adopted_order,adopted_reason,error (the adopted columns empty
// where no period was adopted).
// The object is the input's file name up to its first "."; without a result (the object could
// not be searched) only the names and the error are filled in.
std::string summaryHeader();
std::string summaryRow(const std::string& input, const SearchResult* result, const std::string& error);
// The same with the object named apart from the input (one of many objects in one file).
std::string summaryRow(const std::string& object, const std::string& input, const SearchResult* result,
                       const std::string& error);

// The summary's CSV fields (records/csv_row.h), under the names the analysis has used.
using ::lcfit::csvField;
using ::lcfit::csvFieldsOf;

}  // namespace lcfit::analysis
