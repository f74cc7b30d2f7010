#include "lcplot/result_file.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "lcplot/input_error.h"
#include "lcplot/record_reading.h"
#include "records/layout.h"

namespace lcfit::lcplot {

namespace {

constexpr std::size_t kModelPoints = 221;

// The records of the result file, read in order; every failure names the record.
class ResultReader {
 public:
  explicit ResultReader(const std::string& name) : name_(name), records_(readAllRecords(name)) {}

  bool atEnd() const { return next_ >= records_.size(); }
  const std::string& peek(const char* expected) const {
    if (atEnd())
      throw InputError(name_, records_.size() + 1,
                       std::string("truncated: the file ends where ") + expected + " should follow");
    return records_[next_];
  }
  // The next record; it must begin with `text`.
  const std::string& expect(const std::string& text, const char* what) {
    const std::string& record = peek(what);
    if (record.compare(0, text.size(), text) != 0)
      throw InputError(name_, number(), std::string("not a result file of lcfit: ") + what +
                                            " should begin with \"" + text + "\"");
    ++next_;
    return record;
  }
  void fields(const std::string& record, const RecordLayout& layout, const Targets& targets) {
    readFields(name_, next_, record, layout, targets);
  }
  std::size_t number() const { return next_ + 1; }  // of the next record
  void skip() { ++next_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::vector<std::string> records_;
  std::size_t next_ = 0;
};

const RecordLayout& layout(const char* text) {
  // The program's own layouts; each string is parsed once.
  static std::vector<std::pair<const char*, RecordLayout>> parsed;
  for (const auto& [key, value] : parsed)
    if (key == text) return value;
  parsed.emplace_back(text, parseLayout(text));
  return parsed.back().second;
}

const char* const kCountsLine = "(5X, I3, 9X, I4, 9X, I3, 7X, F8.1)";
const char* const kPeriodLine = "(3X, F11.6, 8X, F8.5, 7X, F9.7)";
const char* const kCoefficientLine = "(1X, 9F8.4)";
const char* const kOrderLine = "(6X, I2)";
const char* const kModelLine = "(F10.4, F8.4)";
const char* const kLabelLine = "(6X, A12)";
const char* const kDataLine = "(F10.4, F8.4, F6.3)";
const char* const kTitleLine = "(7X, A9, 6X, F9.5)";

const char* const kPlotHeader[] = {"//pos 0 0 1 1", "/ag", "/st OFF", "/sa m 1 2", "/sa n 1 2",
                                   "/sm OFF", "/sc ON", "/sd ON", "/sb OFF", "/se x OFF",
                                   "/se y OFF", "/td \"xy\"", "//abs_err", "//half_err"};
const char* const kBlockHeader[] = {"/sa n 1 2", "/sm ON", "/sc OFF", "/se y ON", "/td \"xye\""};
const char* const kTrailerMiddle[] = {"/oa g", "/oaam x ON", "/oaamm x ON", "/ogs x h",
                                      "/et y \"Relative Magnitude\"", "/orr y ON", "/oa g",
                                      "/oaam y ON", "/oaamm y ON", "/ogs y h"};

}  // namespace

ResultFile readResultFile(const std::string& name) {
  ResultReader in(name);
  ResultFile result;
  if (in.atEnd()) throw InputError(name, "empty: not a result file of lcfit");

  std::int32_t nlc = 0, ntot = 0, order = 0;
  {
    const std::string& record = in.expect("NLC =", "the solution record");
    if (record.compare(8, 9, "   NTOT =") != 0 || record.compare(21, 9, "   NFIT =") != 0 ||
        record.compare(33, 7, "   T0 =") != 0)
      throw InputError(name, in.number() - 1, "not a result file of lcfit: the solution record is damaged");
    in.fields(record, layout(kCountsLine), {&nlc, &ntot, &order, &result.T0});
  }
  result.NLC = nlc;
  result.NTOT = ntot;
  result.fitOrder = order;
  if (nlc < 1 || ntot < 1 || order < 0)
    throw InputError(name, in.number() - 1, "the counts of the solution record are impossible");
  {
    const std::string& record = in.expect("P =", "the period line of the solution record");
    in.fields(record, layout(kPeriodLine), {&result.period, &result.DSP, &result.PE});
  }
  if (!(result.period != 0.0)) throw InputError(name, in.number() - 1, "a period of zero");
  while (!in.atEnd() && in.peek("").rfind("F", 0) == 0) {
    const std::string record = in.expect("F", "a coefficient line");
    const std::size_t count = std::min<std::size_t>(9, (record.size() - 1 + 7) / 8);
    std::vector<double> values(count);
    Targets targets;
    for (double& value : values) targets.push_back(&value);
    in.fields(record, layout(kCoefficientLine), targets);
    result.coefficients.insert(result.coefficients.end(), values.begin(), values.end());
  }
  if (result.coefficients.size() < static_cast<std::size_t>(nlc + 2 * order))
    throw InputError(name, in.number(), "truncated: fewer coefficients than the light curves and the order need");

  for (const char* line : kPlotHeader) in.expect(line, "the plot header");
  {
    const std::string& record = in.expect("//lt \"", "the plot header");
    std::int32_t shownOrder = 0;
    in.fields(record, layout(kOrderLine), {&shownOrder});
    if (shownOrder != order) throw InputError(name, in.number() - 1, "the order differs from the solution's");
  }

  for (std::size_t i = 0; i < kModelPoints; ++i) {
    const std::string& record = in.peek("the model curve");
    if (record.rfind("//", 0) == 0)
      throw InputError(name, in.number(), "truncated: the model curve has " + std::to_string(i) + " of 221 lines");
    ModelPoint point;
    in.skip();
    in.fields(record, layout(kModelLine), {&point.phaseTime, &point.magnitude});
    result.model.push_back(point);
  }

  for (int block = 0; block < nlc; ++block) {
    in.expect("//nc", "a light curve's block header");
    PhasedCurve curve;
    // The block number is not read: from 100 on it does not fit its field and lcfit writes
    // asterisks; the blocks come in a fixed order anyway.
    in.expect("/sa m ", "a light curve's block header");
    for (const char* line : kBlockHeader) in.expect(line, "a light curve's block header");
    {
      const std::string& record = in.expect("//lt \"", "a light curve's block header");
      curve.label = std::string(12, ' ');
      in.fields(record, layout(kLabelLine), {&curve.label});
    }
    while (in.peek("a data line or the next block").rfind("//", 0) != 0) {
      const std::string& record = in.peek("");
      in.skip();
      PhasedPoint point;
      in.fields(record, layout(kDataLine), {&point.phaseTime, &point.magnitude, &point.uncertainty});
      curve.points.push_back(point);
    }
    if (curve.points.empty())
      throw InputError(name, in.number(), "a light curve without data lines");
    result.curves.push_back(std::move(curve));
  }

  in.expect("//nc", "the plot trailer");
  in.expect("/et x \"U. T.  Hours, 24", "the plot trailer");
  for (const char* line : kTrailerMiddle) in.expect(line, "the plot trailer");
  {
    const std::string& record = in.expect("/et g \"", "the plot trailer");
    result.title = std::string(9, ' ');
    in.fields(record, layout(kTitleLine), {&result.title, &result.plotPeriod});
  }
  in.expect("/oll 0 0", "the plot trailer");
  in.expect("/og OFF", "the plot trailer");
  if (!in.atEnd()) throw InputError(name, in.number(), "more records after the plot trailer");
  return result;
}

std::vector<CurveSummary> readSummaryFile(const std::string& name, const ResultFile& result) {
  const std::vector<std::string> records = readAllRecords(name);
  std::vector<CurveSummary> summaries;
  const RecordLayout& summaryLine = layout("(A6, 2F10.3, 4X, A12)");
  for (std::size_t i = 0; i < records.size(); ++i) {
    CurveSummary summary;
    summary.phaseText = std::string(6, ' ');
    summary.label = std::string(12, ' ');
    if (records[i].size() != 42)
      throw InputError(name, i + 1, "not a summary line (42 characters expected, found " +
                                        std::to_string(records[i].size()) + ")");
    const Targets targets{&summary.phaseText, &summary.zeroPoint, &summary.PE, &summary.label};
    readFields(name, i + 1, records[i], summaryLine, targets);
    if (i < result.curves.size() && summary.label != result.curves[i].label)
      throw InputError(name, i + 1, "the label \"" + summary.label + "\" is not that of the result file's block (\"" +
                                        result.curves[i].label + "\")");
    summaries.push_back(std::move(summary));
  }
  if (summaries.size() != result.curves.size())
    throw InputError(name, records.size() + 1, "holds " + std::to_string(summaries.size()) +
                                                   " light curves, the result file " +
                                                   std::to_string(result.curves.size()));
  return summaries;
}

double modelMagnitude(const ResultFile& result, double phaseAngle) {
  double sum = 0.0;
  const std::size_t first = static_cast<std::size_t>(result.NLC);
  for (int k = 1; k <= result.fitOrder; ++k) {
    const double theta = k * phaseAngle;
    sum += result.coefficients[first + 2 * (k - 1)] * std::sin(theta) +
           result.coefficients[first + 2 * (k - 1) + 1] * std::cos(theta);
  }
  return sum;
}

}  // namespace lcfit::lcplot
