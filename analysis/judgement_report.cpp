/*
 * Presents the results of a period search in two forms: plain-text tables for people and members
 * added to a JSON document for scripts. The table functions return finished text, while the add
 * functions write into a document the caller owns, in the order they are called, since that
 * document keeps insertion order. A result that is absent still gets its top-level keys, set to
 * null, so a script finds the same names whatever was computed. Nothing is calculated here beyond
 * frequency offsets; the values come from the result types, rounded in the tables and exact in the
 * JSON.
 */
#include "analysis/judgement_report.h"

#include <cstdio>

#include "analysis/json_document.h"

namespace lcfit::analysis {

namespace {

// Holds at most 511 characters and cuts the rest silently, so free text of unknown length, such as
// reasons, is appended with + instead. The values go through C varargs: each must match its
// conversion, and a std::string must be passed as c_str(). A c_str() of a temporary is good here
// because the temporary lives until the whole calling expression ends.
std::string format(const char* pattern, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

std::string modelText(const PeriodModel& model) {
  // Order 0 is tested first because such a model has no harmonics, so neither its period nor a
  // missing fit is worth printing.
  if (model.order == 0) return "zero points only";
  if (!model.fitted) return format("%.8g h order %d: no fit", model.period, model.order);
  return format("%s h order %d (DSP %.6f)", model.periodText.c_str(), model.order, static_cast<double>(model.dsp));
}

std::string testLines(const OddHarmonicsTest& test) {
  std::string out = format("  odd harmonics of %-2s: %s against %s: %s\n", test.name.c_str(),
                           modelText(test.complex).c_str(), modelText(test.simple).c_str(),
                           !test.made ? "not tested" : test.significant ? "significant" : "not significant");
  for (const NestedFTest& f : test.tests) {
    // Without a probability the row gives the cause instead: a complex model with 0 or fewer
    // degrees of freedom is named as such, and other cases read "no fit".
    if (!f.probability) {
      out += format("    zero points %-6s  no test: %s\n", std::string(groupingName(f.grouping)).c_str(),
                    f.complex.degreesOfFreedom <= 0 ? "no degrees of freedom left" : "no fit");
      continue;
    }
    // A probability too small for a double arrives as 0 and is printed as a bound, since "0" would
    // claim certainty. The BICs are shown separately for each model, with "-" for one that was not
    // fitted.
    out += format("    zero points %-6s  F-test p %10s   BIC %12s against %12s\n",
                  std::string(groupingName(f.grouping)).c_str(),
                  *f.probability > 0 ? format("%.3g", *f.probability).c_str() : "< 1e-300",
                  f.complex.fitted ? format("%.3f", f.complex.bic).c_str() : "-",
                  f.simple.fitted ? format("%.3f", f.simple.bic).c_str() : "-");
  }
  return out;
}

json::Document periodModelDocument(const PeriodModel& model) {
  return {{"period_h", json::number(model.period)},
          {"sigma_h", json::number(model.sigma)},
          {"order", model.order},
          {"fitted", model.fitted},
          {"dsp", model.fitted ? json::number(model.dsp) : nullptr}};
}

json::Document fitDocument(const ModelFit& fit) {
  return {{"parameters", fit.parameters},
          {"degrees_of_freedom", fit.degreesOfFreedom},
          {"fitted", fit.fitted},
          {"dsp", fit.fitted ? json::number(fit.dsp) : nullptr},
          {"chi_square", fit.fitted ? json::number(fit.chiSquare) : nullptr},
          {"bic", fit.fitted ? json::number(fit.bic) : nullptr}};
}

json::Document testDocument(const OddHarmonicsTest& test) {
  // Created as an array explicitly, so that a test without entries is written as [] and not as
  // null.
  json::Document tests = json::Document::array();
  for (const NestedFTest& f : test.tests) {
    // The braces hold pairs that begin with a string, which the library reads as an object; each
    // push therefore adds one object to the array. A missing probability becomes null through the
    // optional overload of number.
    tests.push_back({{"zero_points", std::string(groupingName(f.grouping))},
                     {"complex", fitDocument(f.complex)},
                     {"simple", fitDocument(f.simple)},
                     {"f_test_probability", json::number(f.probability)}});
  }
  return {{"odd_harmonics_of", test.name},
          {"complex", periodModelDocument(test.complex)},
          {"simple", periodModelDocument(test.simple)},
          {"tests", tests},
          {"made", test.made},
          {"significant", test.significant}};
}

}  // namespace

std::string periodChoiceTable(const PeriodChoice& choice, const std::optional<ModelShape>& shape) {
  std::string out = format("full period or half (F-test threshold %g)\n", kOddHarmonicsThreshold);
  out += testLines(choice.doubled);
  out += testLines(choice.halved);
  const AdoptedPeriod& a = choice.adopted;
  const PeriodModel& m = a.model;
  // The period's own text is preferred because it keeps the digits it was given with; eight
  // significant digits stand in when there is none.
  out += format("adopted: %s h", m.periodText.empty() ? format("%.8g", m.period).c_str() : m.periodText.c_str());
  if (m.sigma) out += format(" +- %.3e h", *m.sigma);
  // The relation "P" means the best minimum itself, so it is replaced by those words; any other
  // relation is printed as it stands, followed by "of the best minimum".
  out += format(" order %d (%s%s)\n", m.order, a.relation == "P" ? "the best minimum" : a.relation.c_str(),
                a.relation == "P" ? "" : " of the best minimum");
  // The shape has to belong to the adopted model, as it is printed beneath it without a period of
  // its own. The ending is chosen by the count: 1 gives "maximum", 2 gives "maxima".
  if (shape && shape->fitted) {
    out += format("  amplitude %.4f", shape->amplitude);
    if (shape->amplitudeSigma) out += format(" +- %.4f", *shape->amplitudeSigma);
    out += format(" mag peak to peak, minimum light at %.6f, %d maxim%s a cycle\n", shape->epochMinimumLight,
                  shape->maxima, shape->maxima == 1 ? "um" : "a");
  }
  out += "  reason: " + a.reason + "\n";
  if (!a.settingsLine.empty()) out += "  settings line: \"" + a.settingsLine + "\"\n";
  return out;
}

std::string shapesTable(const SearchResult& result) {
  std::string out = " rank  amplitude (mag)      sigma   minimum light  maxima\n";
  for (const FoundMinimum& m : result.minima) {
    // A minimum without a usable shape keeps its row, so the ranks run on without gaps and can be
    // matched with other tables of the same minima.
    if (!m.shape || !m.shape->fitted) {
      out += format("%5d  %15s\n", m.rank, "no fit");
      continue;
    }
    const ModelShape& s = *m.shape;
    out += format("%5d  %15.5f %10s %15.6f %7d\n", m.rank, s.amplitude,
                  s.amplitudeSigma ? format("%.5f", *s.amplitudeSigma).c_str() : "-", s.epochMinimumLight, s.maxima);
  }
  return out;
}

void addShapeMembers(json::Document& into, const std::optional<ModelShape>& shape) {
  // One flag governs all four members, so values left in a shape that was not fitted cannot reach
  // the document.
  const bool known = shape && shape->fitted;
  into["amplitude_mag"] = known ? json::number(shape->amplitude) : nullptr;
  into["amplitude_sigma_mag"] = known ? json::number(shape->amplitudeSigma) : nullptr;
  into["epoch_min_jd"] = known ? json::number(shape->epochMinimumLight) : nullptr;
  // The explicit Document is needed because an integer and nullptr have no common type for the
  // conditional operator.
  into["maxima_per_cycle"] = known ? json::Document(shape->maxima) : nullptr;
}

void addPeriodChoiceMembers(json::Document& into, const std::optional<PeriodChoice>& choice,
                            const std::optional<ModelShape>& shape) {
  if (!choice) {
    into["adopted"] = nullptr;
    into["period_tests"] = nullptr;
    return;
  }
  const AdoptedPeriod& a = choice->adopted;
  json::Document adopted = {{"period_h", json::number(a.model.period)},
                            {"sigma_h", json::number(a.model.sigma)},
                            {"order", a.model.order},
                            {"reason", a.reason},
                            {"relation", a.relation},
                            {"double_peaked", choice->doublePeaked},
                            {"dsp", a.model.fitted ? json::number(a.model.dsp) : nullptr},
                            {"settings_line", a.settingsLine}};
  // Added before the object is copied into the document; a change to adopted after the next line
  // would not show there. The shape members follow settings_line in the output.
  addShapeMembers(adopted, shape);
  into["adopted"] = adopted;
  // Both elements are objects, not pairs beginning with a string, so these braces make an array:
  // the doubled test first, then the halved one.
  into["period_tests"] = {testDocument(choice->doubled), testDocument(choice->halved)};
}

std::string signalsTable(const SignalsResult& result) {
  std::string out = format("signals (prewhitened, fitted together; a signal-to-noise ratio below %g stops)\n",
                           kSignalToNoiseStop);
  out += "  signal    period (h)     sigma (h)  order  amplitude (mag)      sigma     S/N  minimum light  combination\n";
  for (std::size_t i = 0; i < result.signals.size(); ++i) {
    const Signal& s = result.signals[i];
    out += format("  %6zu %13.8g %13s %6d %16.5f %10s %7.1f %14.6f  %s\n", i + 1, s.period,
                  s.sigma ? format("%.3e", *s.sigma).c_str() : "-", s.order, s.amplitude,
                  s.amplitudeSigma ? format("%.5f", *s.amplitudeSigma).c_str() : "-", s.snr, s.epochMinimumLight,
                  s.combination.empty() ? "-" : s.combination.c_str());
  }
  // With no signal found there is no joint fit to describe, but the heading, the definition of S/N
  // and the reason for stopping are still printed.
  if (!result.signals.empty())
    out += format("  joint fit: DSP %.6f, %d degrees of freedom, %d Gauss-Newton steps%s\n", result.dsp,
                  result.degreesOfFreedom, result.iterations, result.converged ? "" : " (not converged)");
  out += format("  S/N: the strongest harmonic's semi-amplitude over the mean of one-harmonic fits to the residuals "
                "over %g cycle a day around it\n",
                kNoiseWindowCycles);
  if (!result.stop.empty()) out += "  stopped: " + result.stop + "\n";
  return out;
}

void addSignalsMembers(json::Document& into, const std::optional<SignalsResult>& result) {
  // Null means that no search for signals was made; a search that found none gives an empty array
  // and a filled signals_search.
  if (!result) {
    into["signals"] = nullptr;
    into["signals_search"] = nullptr;
    return;
  }
  json::Document signals = json::Document::array();
  for (const Signal& s : result->signals) {
    signals.push_back({{"period_h", json::number(s.period)},
                       {"sigma_h", json::number(s.sigma)},
                       {"order", s.order},
                       {"amplitude_mag", json::number(s.amplitude)},
                       {"amplitude_sigma_mag", json::number(s.amplitudeSigma)},
                       {"snr", json::number(s.snr)},
                       {"combination", json::textOrNull(s.combination)},
                       {"frequency_per_day", json::number(s.frequency)},
                       {"frequency_sigma_per_day", json::number(s.frequencySigma)},
                       {"epoch_min_jd", json::number(s.epochMinimumLight)},
                       {"strongest_harmonic", s.strongestHarmonic},
                       {"noise_frequencies", s.noiseFrequencies}});
  }
  into["signals"] = signals;
  // The limits used are written beside the results, so that a reader can interpret them without
  // this program. Here snr is a sentence defining the ratio, while in a signal's own object it is
  // the number.
  into["signals_search"] = {
      {"requested", result->requested},
      {"found", result->signals.size()},
      {"stop", json::textOrNull(result->stop)},
      {"snr_stop", json::number(kSignalToNoiseStop)},
      {"noise_window_per_day", json::number(kNoiseWindowCycles)},
      {"snr", "semi-amplitude of the strongest harmonic over the mean semi-amplitude of one-harmonic fits to the "
              "residuals of all signals over the window around that harmonic's frequency"},
      {"joint_dsp", json::number(result->dsp)},
      {"degrees_of_freedom", result->degreesOfFreedom},
      {"iterations", result->iterations},
      {"converged", result->converged}};
}

std::string windowTable(const SpectralWindow& window) {
  std::string out = format("spectral window: a sinusoid at %.8g h sampled at the observation times; its deepest dips\n",
                           window.period);
  out += "     period (h)   freq. offset (/d)     power  relation\n";
  // Periods in hours become cycles per day as 24 / period. For a window period of 6 h (4 a day), a
  // peak at 4.8 h (5 a day) has the offset +1; a peak at a longer period has a negative one.
  for (const WindowPeak& p : window.peaks)
    out += format("  %13.8g %19.6f %9.4f  %s\n", p.period, 24.0 / p.period - 24.0 / window.period, p.power,
                  p.relation.empty() ? "-" : p.relation.c_str());
  return out;
}

void addWindowMembers(json::Document& into, const std::optional<SpectralWindow>& window) {
  if (!window) {
    into["window"] = nullptr;
    return;
  }
  json::Document peaks = json::Document::array();
  for (const WindowPeak& p : window->peaks) {
    // The offset is worked out as in windowTable but written unrounded. An empty relation stays an
    // empty string here, where the table prints "-".
    peaks.push_back({{"period_h", json::number(p.period)},
                     {"frequency_offset_per_day", json::number(24.0 / p.period - 24.0 / window->period)},
                     {"power", json::number(p.power)},
                     {"dsp", json::number(p.dsp)},
                     {"relation", p.relation}});
  }
  into["window"] = {{"period_h", json::number(window->period)}, {"peaks", peaks}};
}

std::string falseAlarmLine(const SearchResult& result) {
  // An empty string lets the caller append the result without asking whether the estimate exists.
  if (!result.analyticFalseAlarm) return "";
  const AnalyticFalseAlarm& a = *result.analyticFalseAlarm;
  return format("false alarm probability of the best minimum, analytic: %.3g over the grid's band (%.3g at its "
                "frequency alone, %.3g upcrossings expected; Baluev's approximation for %d harmonics)\n",
                a.probability, a.single, a.upcrossings, result.order);
}

void addFalseAlarmMembers(json::Document& into, const SearchResult& result) {
  // The whole member is null only when neither estimate exists. With the bootstrap alone, analytic
  // is null and its three companion members are left out; with the analytic one alone, bootstrap
  // is null.
  if (!result.analyticFalseAlarm && !result.bootstrap) {
    into["false_alarm_probability"] = nullptr;
    return;
  }
  json::Document probability = json::Document::object();
  if (result.analyticFalseAlarm) {
    const AnalyticFalseAlarm& a = *result.analyticFalseAlarm;
    probability["analytic"] = json::number(a.probability);
    probability["analytic_single_frequency"] = json::number(a.single);
    probability["upcrossings"] = json::number(a.upcrossings);
    probability["power"] = json::number(a.power);
  } else {
    probability["analytic"] = nullptr;
  }
  probability["bootstrap"] = result.bootstrap ? json::number(result.bootstrap->falseAlarm()) : nullptr;
  into["false_alarm_probability"] = probability;
}

}  // namespace lcfit::analysis
