/*
 * Reads lcfit's result and summary files into structures and evaluates the fitted curve from them.
 * readResultRecords walks the block table kResultFileBlocks in order, and ResultReader hands out
 * each block's lines, reads them with the block's layout and keeps the place in the file for
 * messages. The solution record must come first: its NLC says how often the light curve blocks
 * repeat, and its order is compared with the plot header's. The summary is checked against a
 * finished ResultFile, so that has to be read before it.
 */
#include "lcplot/result_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "lcplot/input_error.h"
#include "lcplot/record_reading.h"
#include "output/output_layouts.h"
#include "records/edit.h"
#include "records/layout.h"

namespace lcfit::lcplot {

namespace {

// The lines of one block as a record source; counts what the layout takes, so that a failure
// names its record.
class BlockSource final : public RecordSource {
 public:
  // Keeps a view, not a copy: the lines must outlive the source.
  explicit BlockSource(std::span<const std::string> lines) : lines_(lines) {}
  std::optional<std::string> nextRecord() override {
    if (taken_ >= lines_.size()) return std::nullopt;
    // The count is raised as the line is handed out, so taken() - 1 is the index of the line last
    // read.
    return lines_[taken_++];
  }
  bool inMemory() const override { return true; }
  std::size_t taken() const { return taken_; }

 private:
  std::span<const std::string> lines_;
  std::size_t taken_ = 0;
};

bool startsWith(const std::string& line, char c) { return !line.empty() && line[0] == c; }

// A target points at the variable that was filled. Only the floating-point kinds can hold an
// infinity or NaN, so the others pass.
bool finite(const Target& target) {
  if (const auto* f = std::get_if<float*>(&target)) return std::isfinite(**f);
  if (const auto* d = std::get_if<double*>(&target)) return std::isfinite(**d);
  return true;
}

// A field that lcfit filled with asterisks although the picture does not need its value (a
// block number from 100 on, a T0 or a period too wide for the plot trailer): read as zero.
void neutralise(std::string& line, std::size_t column, int width, int decimals) {
  // Columns count from 1, as in the layouts. A line too short for the field is left as it is, and
  // so is a field that is only partly asterisks.
  const std::size_t at = column - 1;
  if (line.size() < at + static_cast<std::size_t>(width)) return;
  if (line.compare(at, static_cast<std::size_t>(width),
                   std::string(static_cast<std::size_t>(width), '*')) != 0)
    return;
  // A negative number of decimals marks an integer field.
  const std::string zero =
      decimals < 0 ? edit::formatInteger(0, width) : edit::formatReal(0.0, width, decimals);
  // The zero fills the same width, so later columns stay in place and checkText, writing the zero
  // it is given, gets the same line again.
  line.replace(at, static_cast<std::size_t>(width), zero);
}

// The result file's records, cut into the blocks of kResultFileBlocks and read with their
// layouts. Record numbers in messages count from 1 at the top of the file.
class ResultReader {
 public:
  ResultReader(const std::string& name, std::vector<std::string> lines) : name_(name), lines_(std::move(lines)) {}

  bool atEnd() const { return next_ >= lines_.size(); }
  std::size_t nextNumber() const { return next_ + 1; }

  // The next `count` lines, all of which must be there.
  std::vector<std::string> take(std::size_t count, const char* what) {
    // The message names the record after the last one, where the next line should have been.
    if (next_ + count > lines_.size())
      throw InputError(name_, lines_.size() + 1,
                       std::string("truncated: the file ends inside ") + what);
    std::vector<std::string> block(lines_.begin() + static_cast<std::ptrdiff_t>(next_),
                                   lines_.begin() + static_cast<std::ptrdiff_t>(next_ + count));
    // Remembered so that read and checkText can turn a line's place in the block into its record
    // number in the file.
    first_ = next_;
    next_ += count;
    return block;
  }

  // The lines from here up to the first one for which `ends` holds (or the end of the file).
  template <typename Ends>
  std::vector<std::string> takeUntil(Ends ends) {
    // The line that ends the block is not consumed; it opens the next one. The result may be
    // empty, which callers have to check where it matters.
    std::size_t end = next_;
    while (end < lines_.size() && !ends(lines_[end])) ++end;
    // Cannot run past the end, since the search stops there, so the description stays empty.
    return take(end - next_, "");
  }

  // Reads the block last taken with `layout` into `targets`.
  void read(std::span<const std::string> block, std::string_view layout,
            std::span<const Target> targets) {
    BlockSource source(block);
    ReadRequest request;
    request.conversionFailure = true;
    const ReadOutcome outcome = readRecords(source, parseLayout(layout), targets, request);
    // With first_ = 3 and two lines taken, the failing line is record 5. At least one is added, so
    // that a block from which nothing was taken is reported at its first record.
    const std::size_t record = first_ + std::max<std::size_t>(source.taken(), 1);
    if (outcome == ReadOutcome::ConversionFailure) {
      // Looks at the line last taken, where the conversion stopped, to tell a field that
      // overflowed from other text.
      if (block[source.taken() - 1].find('*') != std::string::npos)
        throw InputError(name_, record,
                         "a field full of asterisks (a value too wide for its field)");
      throw InputError(name_, record, "not a number where one is expected");
    }
    if (outcome != ReadOutcome::Done) throw InputError(name_, record, "truncated");
    for (const Target& target : targets)
      if (!finite(target)) throw InputError(name_, record, "a value that is not finite");
  }

  // A block of commands for the plotting program holds fixed texts around its values: written
  // again from the values read, it must give the same lines, or the file is not lcfit's.
  void checkText(std::span<const std::string> block, std::string_view layout, const Values& values,
                 const char* what) {
    // The values must be the ones just read from this block, so read has to come first. A layout
    // that writes fewer lines than the block holds counts as a difference too.
    MemorySink again;
    writeRecords(again, parseLayout(layout), values);
    for (std::size_t i = 0; i < block.size(); ++i)
      if (i >= again.records.size() || again.records[i] != block[i])
        throw InputError(name_, first_ + i + 1,
                         std::string("not a result file of lcfit: this line of ") + what +
                             " should read \"" +
                             (i < again.records.size() ? again.records[i] : "") + "\"");
  }

  // Where the block to be read begins, when it was taken in parts.
  void blockStartsAt(std::size_t index) { first_ = index; }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::vector<std::string> lines_;
  // Index from 0 of the first line not yet taken; nextNumber() turns it into a record number.
  std::size_t next_ = 0;
  std::size_t first_ = 0;  // of the block last taken
};

std::size_t commandLines(ResultBlock block) {
  for (const ResultBlockShape& shape : kResultFileBlocks)
    if (shape.block == block) return static_cast<std::size_t>(shape.lines);
  return 0;
}

void readSolutionRecord(ResultReader& in, ResultFile& result) {
  std::vector<std::string> counts = in.take(2, "the solution record");
  // NTOT has four columns: from 10,000 observations on lcfit writes asterisks there, and the
  // data lines are counted instead.
  result.NTOT = -1;
  // Column 18 is index 17, so both calls look at the same four characters. The -1 set above
  // survives only in this case and marks the count as still to be made.
  if (counts[0].size() >= 21 && counts[0].compare(17, 4, "****") == 0) neutralise(counts[0], 18, 4, -1);
  else result.NTOT = 0;
  if (counts[0].rfind("NLC =", 0) != 0 || counts[1].rfind("P =", 0) != 0)
    throw InputError(in.name(), 1,
                     "not a result file of lcfit: it should begin with \"NLC =\" and \"P =\"");
  std::vector<std::string> block = counts;
  // Noted before the lines are taken, because the message about missing coefficients needs it
  // afterwards.
  const std::size_t firstCoefficientLine = in.nextNumber();
  const std::vector<std::string> coefficientLines =
      in.takeUntil([](const std::string& l) { return !startsWith(l, 'F'); });
  block.insert(block.end(), coefficientLines.begin(), coefficientLines.end());
  // Nine coefficients of eight columns to a line after the "F"; the last line holds the rest.
  std::size_t coefficientCount = 0;
  for (const std::string& line : coefficientLines)
    coefficientCount += std::min<std::size_t>(9, (line.size() - 1 + 7) / 8);

  std::int32_t nlc = 0, ntot = 0, order = 0;
  float DSP = 0, PE = 0;
  // Sized before the addresses of its elements go into the targets; growing it later would leave
  // those pointing at freed memory.
  std::vector<float> coefficients(coefficientCount);
  Targets targets{&nlc, &ntot, &order, &result.T0, &result.period, &DSP, &PE};
  for (float& c : coefficients) targets.push_back(&c);
  // The record was taken in two parts, so the reader now holds the start of the coefficient lines.
  // The solution record begins the file, hence 0.
  in.blockStartsAt(0);
  in.read(block, kSolutionRecordFileLayout, targets);
  const bool countData = result.NTOT < 0;
  // The asterisks were replaced by zero, which would fail the next check; any count from 1 up gets
  // past it and is not kept.
  if (countData) ntot = 1;
  if (nlc < 1 || ntot < 1 || order < 0)
    throw InputError(in.name(), 1, "impossible counts in the solution record");
  if (!(result.period != 0.0)) throw InputError(in.name(), 2, "a period of zero");
  // One coefficient per light curve comes first, then a sine and a cosine for each order: two
  // light curves and order 3 need 2 + 6 = 8. modelMagnitude relies on this when it indexes them.
  if (coefficientCount < static_cast<std::size_t>(nlc + 2 * order))
    throw InputError(in.name(), firstCoefficientLine + coefficientLines.size(),
                     "truncated: " + std::to_string(coefficientCount) +
                         " coefficients where the light curves and the order need " +
                         std::to_string(nlc + 2 * order));
  result.NLC = nlc;
  // The -1 is passed on to readResultRecords, which replaces it once the data lines are known.
  result.NTOT = countData ? -1 : ntot;
  result.fitOrder = order;
  result.DSP = DSP;
  result.PE = PE;
  result.coefficients.assign(coefficients.begin(), coefficients.end());
}

}  // namespace

ResultFile readResultFile(const std::string& name) { return readResultRecords(name, readAllRecords(name)); }

ResultFile readResultRecords(const std::string& name, std::vector<std::string> records) {
  ResultReader in(name, std::move(records));
  // Caught here, since an empty file would otherwise be reported as a truncated solution record.
  if (in.atEnd()) throw InputError(name, "empty: not a result file of lcfit");
  ResultFile result;
  // Reads one block from the current place in the file. Each case takes exactly its own lines, so
  // the calls must follow the order in which the blocks were written.
  auto readBlock = [&](const ResultBlockShape& shape) {
    switch (shape.block) {
      case ResultBlock::SolutionRecord:
        readSolutionRecord(in, result);
        break;
      case ResultBlock::PlotHeader: {
        const auto block = in.take(commandLines(shape.block), "the plot header");
        std::int32_t order = 0;
        const Target targets[] = {&order};
        in.read(block, shape.layout, targets);
        in.checkText(block, shape.layout, {order}, "the plot header");
        // The header was just taken, so the record before the next one is its last line.
        if (order != result.fitOrder)
          throw InputError(name, in.nextNumber() - 1,
                           "the order differs from the solution record's");
        break;
      }
      case ResultBlock::ModelCurve: {
        const auto block = in.takeUntil([](const std::string& l) { return startsWith(l, '/'); });
        // Because the lines are taken up to the next "/", this catches a curve that is too long as
        // well as one that is too short.
        if (block.size() != static_cast<std::size_t>(shape.lines))
          throw InputError(name, in.nextNumber(),
                           "the model curve has " + std::to_string(block.size()) + " lines, not " +
                               std::to_string(shape.lines));
        // Two values to a line, held flat: line i fills elements 2i and 2i + 1.
        std::vector<float> values(2 * block.size());
        Targets targets;
        for (float& v : values) targets.push_back(&v);
        in.read(block, shape.layout, targets);
        for (std::size_t i = 0; i < block.size(); ++i)
          result.model.push_back({values[2 * i], values[2 * i + 1]});
        break;
      }
      case ResultBlock::BlockHeader: {
        auto block = in.take(commandLines(shape.block), "a light curve's block header");
        // Works on the copy that take returned. A block number of 100 or more is thus read as 0,
        // which does no harm because the number is used just for the text check and then dropped.
        neutralise(block[1], 7, 2, -1);
        std::int32_t number = 0;
        PhasedCurve curve;
        curve.label = std::string(12, ' ');
        const Target targets[] = {&number, &curve.label};
        in.read(block, shape.layout, targets);
        in.checkText(block, shape.layout, {number, curve.label}, "a light curve's block header");
        result.curves.push_back(std::move(curve));
        break;
      }
      case ResultBlock::DataLines: {
        const auto block = in.takeUntil([](const std::string& l) { return startsWith(l, '/'); });
        // takeUntil returns nothing when the next block's "/" follows at once or the file has
        // ended, and both are errors here.
        if (block.empty())
          throw InputError(name, in.nextNumber(), "a light curve without data lines");
        std::vector<float> values(3 * block.size());
        Targets targets;
        for (float& v : values) targets.push_back(&v);
        in.read(block, shape.layout, targets);
        // The points go to the curve that the preceding block header added, so that header must
        // have been read first.
        for (std::size_t i = 0; i < block.size(); ++i)
          result.curves.back().points.push_back(
              {values[3 * i], values[3 * i + 1], values[3 * i + 2]});
        break;
      }
      case ResultBlock::PlotTrailer: {
        auto block = in.take(commandLines(shape.block), "the plot trailer");
        // T0 and the period were already read from the solution record. The trailer's values only
        // serve the text check, so zeros in their place lose nothing.
        neutralise(block[1], 24, 7, 1);
        neutralise(block[12], 23, 9, 5);
        double T0 = 0.0;
        float periodHours = 0.0f;
        result.title = std::string(9, ' ');
        const Target targets[] = {&T0, &result.title, &periodHours};
        in.read(block, shape.layout, targets);
        in.checkText(block, shape.layout, {T0, result.title, periodHours}, "the plot trailer");
        break;
      }
    }
  };
  // The blocks in the order written; the per-light-curve ones as a group, once per light curve.
  const std::span<const ResultBlockShape> shapes(kResultFileBlocks);
  // With one shape A, two per light curve B and C, a last one D and an NLC of 2, the order read is
  // A, B, C, B, C, D. NLC is looked up when the group is reached, after the solution record has
  // set it.
  for (std::size_t b = 0; b < shapes.size();) {
    if (!shapes[b].perLightCurve) {
      readBlock(shapes[b++]);
      continue;
    }
    std::size_t end = b;
    while (end < shapes.size() && shapes[end].perLightCurve) ++end;
    for (int curve = 0; curve < result.NLC; ++curve)
      for (std::size_t k = b; k < end; ++k) readBlock(shapes[k]);
    // Continues behind the whole group, which has been read for each light curve by now.
    b = end;
  }
  if (!in.atEnd()) throw InputError(name, in.nextNumber(), "more records after the plot trailer");
  // Still -1 only when the count field was full of asterisks. With a period of 0.3, a point at
  // 0.01 counts and its repeat at 0.31 does not.
  if (result.NTOT < 0) {
    // The data lines one period on repeat the first tenth of the cycle.
    result.NTOT = 0;
    for (const PhasedCurve& curve : result.curves)
      for (const PhasedPoint& point : curve.points)
        if (point.phaseTime < result.period) ++result.NTOT;
  }
  return result;
}

std::vector<CurveSummary> readSummaryFile(const std::string& name, const ResultFile& result) {
  return readSummaryRecords(name, readAllRecords(name), result);
}

// Line i of the summary must describe light curve i of the result file; labels and the number of
// lines are both compared.
std::vector<CurveSummary> readSummaryRecords(const std::string& name, const std::vector<std::string>& records,
                                             const ResultFile& result) {
  std::vector<CurveSummary> summaries;
  // Parsed once, outside the loop, as each line has the same layout.
  const RecordLayout summaryLine = parseLayout(kSummaryFileLayout);
  for (std::size_t i = 0; i < records.size(); ++i) {
    CurveSummary summary;
    summary.phaseText = std::string(6, ' ');
    summary.label = std::string(12, ' ');
    // The exact length is tested before reading, so a file of another kind is reported as such and
    // not as a bad number.
    if (records[i].size() != 42)
      throw InputError(name, i + 1,
                       "not a summary line (42 characters expected, found " +
                           std::to_string(records[i].size()) + ")");
    float zeroPoint = 0, PE = 0;
    const Targets targets{&summary.phaseText, &zeroPoint, &PE, &summary.label};
    readFields(name, i + 1, records[i], summaryLine, targets);
    summary.zeroPoint = zeroPoint;
    summary.PE = PE;
    // The index is tested first because the summary may hold more lines than there are curves; the
    // count after the loop reports that.
    if (i < result.curves.size() && summary.label != result.curves[i].label)
      throw InputError(name, i + 1,
                       "the label \"" + summary.label +
                           "\" is not that of the result file's block (\"" +
                           result.curves[i].label + "\")");
    summaries.push_back(std::move(summary));
  }
  if (summaries.size() != result.curves.size())
    throw InputError(name, records.size() + 1,
                     "holds " + std::to_string(summaries.size()) +
                         " light curves, the result file " + std::to_string(result.curves.size()));
  return summaries;
}

// Sums the Fourier series at an angle in radians, one full turn to a cycle. The light curves' own
// coefficients are left out, so the result is relative to the zero point, and an order of 0 gives
// 0.
double modelMagnitude(const ResultFile& result, double phaseAngle) {
  double sum = 0.0;
  const auto first = static_cast<std::size_t>(result.NLC);
  for (int k = 1; k <= result.fitOrder; ++k) {
    const double theta = k * phaseAngle;
    // Skips one coefficient per light curve and the pairs of lower orders: with NLC = 2 and k = 3
    // the sine is at index 6 and the cosine at 7.
    const auto at = first + 2 * static_cast<std::size_t>(k - 1);
    sum +=
        result.coefficients[at] * std::sin(theta) + result.coefficients[at + 1] * std::cos(theta);
  }
  return sum;
}

}  // namespace lcfit::lcplot
