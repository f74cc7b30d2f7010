#include "analysis/scan_table.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <vector>

#include "analysis/fit_status.h"
#include "analysis/grouping.h"
#include "analysis/numbers.h"
#include "fit/split_pool.h"

namespace lcfit::analysis {
namespace {

// One reading option as "read=--name=value", its blanks and "%" written %20 and %25 so that the
// record's parts stay apart.
std::string readingPart(const std::string& option, const std::string& value = "") {
  std::string part = " read=" + option;
  if (!value.empty()) part += "=";
  for (const char c : value) {
    if (c == '%' || c == ' ' || static_cast<unsigned char>(c) < 0x20) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      part += code;
    } else {
      part += c;
    }
  }
  return part;
}

std::string joinedList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

}  // namespace

// The comment line before the table's header: what was scanned, so that a reader refining the
// minima (lcplot) fits the same observations, read the same way, at the same order and zero
// points. The input ends the line, so that any name reads back whole; a name with a line break
// is left out.
std::string scanTableRecord(const std::string& table, const std::string& input, const SearchOptions& search,
                        const import::ImportOptions& reading, const SearchResult* result) {
  std::string record = "# lcscan order=" + std::to_string(search.grid.order) +
                       " zero-points=" + std::string(groupingName(search.grouping)) +
                       " night-gap-h=" + exactText(search.nightGapHours);
  if (!reading.columns.empty()) record += readingPart("--columns", joinedList(reading.columns));
  if (reading.bandColumn) {
    std::string band = *reading.bandColumn;
    if (!reading.bandOrder.empty()) band.append("=").append(joinedList(reading.bandOrder));
    record += readingPart("--band", band);
  }
  if (reading.groupBy) record += readingPart("--group-by", *reading.groupBy);
  if (!reading.blocks.empty()) {
    std::vector<std::string> blocks;
    for (const int block : reading.blocks) blocks.push_back(std::to_string(block));
    record += readingPart("--blocks", joinedList(blocks));
  }
  if (reading.timeOffset != 0.0) record += readingPart("--time-offset", exactText(reading.timeOffset));
  if (reading.errorFloor) record += readingPart("--error-floor", exactText(*reading.errorFloor));
  if (reading.skipBad) record += readingPart("--skip-bad");
  if (result && result->periodChoice && result->periodChoice->adopted.model.fitted) {
    const PeriodModel& adopted = result->periodChoice->adopted.model;
    record += " adopted-h=" + exactText(adopted.period) + " adopted-order=" + std::to_string(adopted.order);
  }
  if (result && result->signals && !result->signals->signals.empty()) {
    std::vector<std::string> periods, orders;
    for (const Signal& signal : result->signals->signals) {
      periods.push_back(exactText(signal.period));
      orders.push_back(std::to_string(signal.order));
    }
    record += " signals-h=" + joinedList(periods) + " signals-order=" + joinedList(orders);
  }
  if (input.find_first_of("\r\n") == std::string::npos) {
    namespace fs = std::filesystem;
    std::error_code fromError, toError;
    const fs::path folder = fs::path(table).parent_path();
    const fs::path from = fs::absolute(folder.empty() ? fs::path(".") : folder, fromError).lexically_normal();
    const fs::path to = fs::absolute(input, toError).lexically_normal();
    // From the table's folder where the input lies in it or below; else the whole name (a
    // table beside its input moves with it, one elsewhere keeps finding it).
    fs::path named = fromError ? fs::path() : to.lexically_relative(from);
    if (named.empty() || *named.begin() == "..") named = to;
    if (!toError) record += " input=" + named.string();
  }
  return record + "\n";
}

namespace {

// exactText's digits, written in place.
template <typename Real>
char* shortestAt(char* at, char* end, Real value) {
  if (std::isnan(value)) return std::copy_n("nan", 3, at);
  if (std::isinf(value)) return value > 0 ? std::copy_n("inf", 3, at) : std::copy_n("-inf", 4, at);
  return std::to_chars(at, end, value).ptr;
}

// Rows formatted a piece at a time, the pieces claimed by the workers in order and written by
// the caller in order; a worker runs at most kAhead pieces ahead of the writer, which bounds
// the memory to some megabytes whatever the table's length.
constexpr std::size_t kPieceRows = 4096;

class PieceWriter {
 public:
  PieceWriter(std::span<const ScanPoint> points, std::size_t workers)
      : points_(points), pieces_((points.size() + kPieceRows - 1) / kPieceRows), ahead_(4 * workers + 4),
        texts_(ahead_), ready_(ahead_, false) {}

  void work() {
    for (;;) {
      std::size_t piece = 0;
      {
        std::unique_lock lock(mutex_);
        if (stopping_ || next_ >= pieces_) return;
        piece = next_++;
        // Its slot is free once the piece kAhead before it is written.
        spaceFreed_.wait(lock, [&] { return stopping_ || piece < written_ + ahead_; });
        if (stopping_) return;
      }
      std::string text;
      try {
        text.reserve(kPieceRows * 64);
        const std::size_t first = piece * kPieceRows, last = std::min(points_.size(), first + kPieceRows);
        for (std::size_t i = first; i < last; ++i) appendScanTableRow(text, points_[i]);
      } catch (...) {
        // Out of memory: the writer, waiting for this piece, hears of it.
        {
          std::lock_guard lock(mutex_);
          if (!failure_) failure_ = std::current_exception();
        }
        stop();
        return;
      }
      {
        std::lock_guard lock(mutex_);
        texts_[piece % ahead_] = std::move(text);
        ready_[piece % ahead_] = true;
      }
      pieceReady_.notify_all();
    }
  }

  void writeAll(const std::function<void(std::string_view)>& write) {
    try {
      for (std::size_t piece = 0; piece < pieces_; ++piece) {
        std::string text;
        {
          std::unique_lock lock(mutex_);
          pieceReady_.wait(lock, [&] { return ready_[piece % ahead_] || failure_; });
          if (!ready_[piece % ahead_]) std::rethrow_exception(failure_);
          text = std::move(texts_[piece % ahead_]);
          ready_[piece % ahead_] = false;
          written_ = piece + 1;
        }
        spaceFreed_.notify_all();
        write(text);
      }
    } catch (...) {
      stop();
      throw;
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    spaceFreed_.notify_all();
    pieceReady_.notify_all();
  }

 private:
  std::span<const ScanPoint> points_;
  std::size_t pieces_;
  std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable pieceReady_, spaceFreed_;
  std::vector<std::string> texts_;  // by piece modulo ahead_, guarded by mutex_
  std::vector<bool> ready_;         // guarded by mutex_
  std::size_t next_ = 0, written_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;  // guarded by mutex_
};

}  // namespace

void appendScanTableRow(std::string& out, const ScanPoint& point) {
  // Two doubles and two floats of at most 24 characters each, the status name, the commas.
  const std::string_view status = statusName(point.fitStatus());
  char text[4 * 24 + 8];
  char* at = text;
  char* const end = text + sizeof text;
  at = shortestAt(at, end, point.period);
  *at++ = ',';
  at = shortestAt(at, end, 24.0 / point.period);
  *at++ = ',';
  at = shortestAt(at, end, point.dsp);
  *at++ = ',';
  at = shortestAt(at, end, point.pe);
  *at++ = ',';
  out.append(text, at);
  out.append(status);
  out.append(point.exact ? ",1\n" : ",0\n");
}

std::string scanTableRow(const ScanPoint& point) {
  std::string row;
  appendScanTableRow(row, point);
  return row;
}

void writeScanTableRows(std::span<const ScanPoint> points, std::int32_t workers,
                        const std::function<void(std::string_view)>& write) {
  const std::size_t parts = static_cast<std::size_t>(std::max(workers, 1));
  if (parts > 1 && points.size() > kPieceRows) {
    PieceWriter writer(points, parts);
    if (runBeside(parts, [&](std::size_t) { writer.work(); }, [&] { writer.writeAll(write); })) return;
  }
  // One thread (or the pool busy with another job): the rows in order, a piece at a time.
  std::string text;
  for (std::size_t first = 0; first < points.size(); first += kPieceRows) {
    text.clear();
    for (std::size_t i = first; i < std::min(points.size(), first + kPieceRows); ++i) appendScanTableRow(text, points[i]);
    write(text);
  }
}

}  // namespace lcfit::analysis
