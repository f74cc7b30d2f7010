/*
 * Decides whether the best period, its double or its half is adopted, and words the reason.
 * choosePeriod fits the doubled and halved models with refinedNear, then hands each nested pair to
 * oddHarmonics, which tests it under one or two groupings. Those results pick the model, or the
 * count of maxima does when a double-peaked curve was asked for. oddHarmonics takes the ungrouped
 * input, because it makes its own set for each grouping it tests.
 */
#include "analysis/adopted_period.h"

#include <algorithm>
#include <cstdio>

#include "analysis/refine.h"
#include "analysis/settings_line.h"

namespace lcfit::analysis {

namespace {

// Odd, so that the middle trial, index 20, falls on the nested period itself.
constexpr int kLocalTrials = 41;

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// The minimum at `order` nearest `period`: a scan across the dip's width there (one cycle of the
// highest harmonic over the baseline either side), refined as the search refines its minima.
PeriodModel refinedNear(const ObservationSet& set, double period, std::int32_t order, double baselineDays,
                        std::int32_t workers) {
  PeriodModel model;
  model.order = order;
  model.period = period;
  // One zero point per light curve and two coefficients per harmonic are taken off: 100 points, 3
  // curves and order 4 leave 89. With none left the model goes back with fitted false, which the
  // callers check.
  const double dof = double(set.NTOT()) - set.NLC() - 2.0 * order;
  if (!(dof > 0)) return model;
  const double frequency = 24.0 / period;  // per day
  const double half = baselineDays > 0 ? 0.5 / (order * baselineDays) : 0.0;
  std::vector<double> periods;
  // The window must stay narrow against the frequency, or its low end would near zero and the
  // periods run off. For 8 hours, order 4 and 10 days, frequency is 3 and half 0.0125, so the
  // periods rise from about 7.967 to 8.033 hours. Otherwise a single trial is scanned, which has
  // no neighbours to form a dip, and the fallback fit below is taken.
  if (half > 0 && half < frequency / 4) {
    for (int i = 0; i < kLocalTrials; ++i) {
      // Longest period first backwards: ordered by period.
      const double f = frequency + half - 2.0 * half * i / (kLocalTrials - 1);
      periods.push_back(24.0 / f);
    }
  } else {
    periods.push_back(period);
  }
  const std::vector<ScanPoint> scan = scanPeriods(set, periods, order, workers);
  // The dip nearest the nested period: a lowest point at the window's edge is another dip's
  // flank (poorly determined models wander there), and without a dip the nested period itself
  // is fitted, without an uncertainty.
  std::size_t lowest = scan.size();
  const std::size_t centre = scan.size() / 2;
  for (std::size_t i = 1; i + 1 < scan.size(); ++i) {
    const bool dip = scan[i].fitted() && scan[i - 1].fitted() && scan[i + 1].fitted() &&
                     scan[i].dsp <= scan[i - 1].dsp && scan[i].dsp <= scan[i + 1].dsp;
    if (dip && (lowest == scan.size() || (i > centre ? i - centre : centre - i) <
                                             (lowest > centre ? lowest - centre : centre - lowest)))
      lowest = i;
  }
  if (lowest == scan.size()) {
    // The fit is made at the period read back from its text, so that the DSP belongs to the digits
    // reported. Where there is no text, the period is fitted as given and periodText stays empty.
    const auto text = periodFieldText(period);
    model.periodText = text.value_or("");
    model.period = text ? periodFromField(*text) : period;
    const TrialFit fit = fitAt(set, model.period, order);
    model.fitted = fit.status == 0 && !fit.tablesTooLarge;
    if (model.fitted) model.dsp = fit.DSP;
    return model;
  }
  const RefinedMinimum refined = refineMinimum(set, scan, lowest, order, dof, true, workers);
  model.period = refined.period;
  model.periodText = refined.periodText;
  model.sigma = refined.sigma;
  model.fitted = refined.fitted;
  model.dsp = refined.dsp;
  return model;
}

OddHarmonicsTest oddHarmonics(std::string name, const PeriodModel& simple, const PeriodModel& complex,
                              const ObservationSet& input, const PeriodChoiceRequest& request) {
  OddHarmonicsTest test;
  test.name = std::move(name);
  test.simple = simple;
  test.complex = complex;
  std::vector<Grouping> groupings = {request.grouping};
  const ObservationSet searched = regrouped(input, request.grouping, request.nightGapHours);
  // Nights is added only where it gives more zero points than the search's own grouping.
  if (request.grouping != Grouping::Nights &&
      regrouped(input, Grouping::Nights, request.nightGapHours).NLC() > searched.NLC())
    groupings.push_back(Grouping::Nights);
  // A simple model of order 0 has no harmonics and may pass unfitted; it arises as P/2 when the
  // best order is 1.
  if (!complex.fitted || (simple.order > 0 && !simple.fitted)) return test;
  test.significant = true;
  for (const Grouping grouping : groupings) {
    const ObservationSet set = regrouped(input, grouping, request.nightGapHours);
    NestedFTest f;
    f.grouping = grouping;
    f.simple = fitModelAt(set, simple.period, simple.order, grouping);
    f.complex = fitModelAt(set, complex.period, complex.order, grouping);
    f.probability = nestedFTest(f.simple, f.complex);
    // A test without a probability neither supports nor vetoes. With p = 1e-5 by light curves and
    // 0.02 by nights, the second clears significant, as 0.02 is not below 0.001.
    if (f.probability) {
      test.made = true;
      test.significant =
          test.significant && *f.probability < kOddHarmonicsThreshold && f.complex.bic < f.simple.bic;
    }
    test.tests.push_back(std::move(f));
  }
  // Without this, a pair for which no test could be made would keep the starting value true.
  test.significant = test.significant && test.made;
  return test;
}

// "p = 3e-82 (zero points: curves), 1e-80 (nights)"
std::string probabilities(const OddHarmonicsTest& test) {
  if (!test.made) return "not tested: a model without a fit or without degrees of freedom";
  std::string out = "F-test p = ";
  bool first = true;
  for (const NestedFTest& f : test.tests) {
    out += first ? "" : ", ";
    const std::string zeroPoints = "zero points " + std::string(groupingName(f.grouping));
    // The BIC figure is complex less simple, so a negative one favours the odd harmonics.
    if (f.probability) {
      // Below the smallest double the F distribution's tail is not zero, only too small to hold.
      out += (*f.probability > 0 ? format("%.2g", *f.probability) : std::string("< 1e-300")) + " (" + zeroPoints + ", BIC " +
             format("%+.1f", f.complex.bic - f.simple.bic) + ")";
    } else {
      out += "no test with " + zeroPoints +
             (f.complex.degreesOfFreedom <= 0 ? std::string(" (no degrees of freedom left)") : std::string(" (no fit)"));
    }
    first = false;
  }
  return out;
}

std::string verdict(const OddHarmonicsTest& test) {
  return "the odd harmonics of " + test.name + (test.significant ? " are significant" : " are not significant") +
         " (" + probabilities(test) + ")";
}

}  // namespace

PeriodChoice choosePeriod(const ObservationSet& input, const PeriodChoiceRequest& request) {
  PeriodChoice choice;
  choice.doublePeaked = request.doublePeaked;
  const ObservationSet set = regrouped(input, request.grouping, request.nightGapHours);
  const PeriodModel& best = request.best;
  const std::int32_t k = best.order;
  const PeriodModel doubled = refinedNear(set, 2.0 * best.period, 2 * k, request.baselineDays, request.workers);
  PeriodModel halved;
  // Integer division: order 5 gives 2, and order 1 gives 0, which skips the refinement and rules
  // out P/2.
  halved.order = k / 2;
  halved.period = best.period / 2.0;
  if (halved.order > 0) halved = refinedNear(set, best.period / 2.0, k / 2, request.baselineDays, request.workers);
  choice.doubled = oddHarmonics("2P", best, doubled, input, request);
  choice.halved = oddHarmonics("P", halved, best, input, request);
  if (best.fitted) choice.maxima = modelShape(set, best.period, k).maxima;

  const std::string threshold = format("; threshold %g", kOddHarmonicsThreshold);
  AdoptedPeriod& adopted = choice.adopted;
  // Here the model's shape decides and the F-test is only reported; P/2 is not a candidate.
  if (request.doublePeaked) {
    if (choice.maxima == 1 && doubled.fitted) {
      adopted = {doubled, "2P", "double-peaked: the best minimum's model has one maximum a cycle; " +
                                    verdict(choice.doubled) + threshold, ""};
    } else {
      adopted = {best, "P", format("double-peaked: the best minimum's model has %d maxima a cycle; ", choice.maxima) +
                                verdict(choice.doubled) + threshold, ""};
    }
  } else if (choice.doubled.significant) {
    adopted = {doubled, "2P", verdict(choice.doubled) + threshold, ""};
  } else if (choice.halved.made && !choice.halved.significant && halved.order > 0 && halved.fitted) {
    // The half needs a test that was made and failed: an unmade one also has significant false,
    // but says nothing about the odd harmonics of P.
    adopted = {halved, "P/2", verdict(choice.halved) + "; " + verdict(choice.doubled) + threshold, ""};
  } else {
    adopted = {best, "P", verdict(choice.doubled) + "; " + verdict(choice.halved) + threshold, ""};
  }
  if (!adopted.model.periodText.empty()) adopted.settingsLine = settingsLine(adopted.model.order, adopted.model.periodText);
  return choice;
}

}  // namespace lcfit::analysis
