#pragma once
// What the search judged of its minima, as a table and as members of its document: the full period or its
// half and the period adopted, and the amplitude and epoch of each minimum's model.

#include <optional>
#include <string>

#include "analysis/json_document.h"
#include "analysis/search.h"

namespace lcfit::analysis {

// The two nested tests and the adopted period with its reason and settings line.
std::string periodChoiceTable(const PeriodChoice& choice, const std::optional<ModelShape>& shape);

// One line a minimum: rank, peak-to-peak amplitude and its sigma, epoch of minimum light.
std::string shapesTable(const SearchResult& result);

// "amplitude_mag", "amplitude_sigma_mag", "epoch_min_jd", "maxima_per_cycle" (null where not known).
void addShapeMembers(json::Document& into, const std::optional<ModelShape>& shape);

// "adopted": {...}, "period_tests": [...] (both null without a choice).
void addPeriodChoiceMembers(json::Document& into, const std::optional<PeriodChoice>& choice,
                            const std::optional<ModelShape>& shape);

// The signals found by prewhitening and their joint fit.
std::string signalsTable(const SignalsResult& signals);

// "signals": [...], "signals_search": {...} (both null when none were looked for).
void addSignalsMembers(json::Document& into, const std::optional<SignalsResult>& signals);

// The spectral window's deepest dips.
std::string windowTable(const SpectralWindow& window);

// "window": {"period_h", "peaks": [...]} (null when not made).
void addWindowMembers(json::Document& into, const std::optional<SpectralWindow>& window);

// The best minimum's false alarm probability, analytic and (when made) from the bootstrap.
std::string falseAlarmLine(const SearchResult& result);

// "false_alarm_probability": {"analytic": p, "bootstrap": p or null, ...} (null without either).
void addFalseAlarmMembers(json::Document& into, const SearchResult& result);

}  // namespace lcfit::analysis
