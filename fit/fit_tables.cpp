#include "fit/fit_tables.h"

#include <unistd.h>

#include <new>

namespace lcfit {

namespace {

template <typename T>
void grow(Table<T>& table, std::int64_t size) {
  if (static_cast<std::int64_t>(table.size()) < size) table.resize(static_cast<std::size_t>(size));
}

// A table larger than the physical memory would only be killed by the system part-way.
// The machine's memory does not change during a run: asked once, not on every fit of a scan.
bool fitsInMemory(std::int64_t bytes) {
  static const long pages = ::sysconf(_SC_PHYS_PAGES);
  static const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return true;
  return bytes / pageSize < pages;
}

}  // namespace

bool reserveFitTables(FitTables& tables, std::int64_t rows, std::int64_t columns) {
  if (rows < 0 || columns < 0) return false;
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  if (rows > 0 && columns > kLimit / rows) return false;
  const std::int64_t matrixSize = rows * columns;
  const std::int64_t bytes = static_cast<std::int64_t>(sizeof(float)) * (matrixSize + 6 * rows + 3 * columns);
  if (!fitsInMemory(bytes)) return false;
  try {
    grow(tables.designMatrix, matrixSize);
    grow(tables.rightHandSide, rows);
    grow(tables.phaseAngles, rows);
    grow(tables.harmonicAngles, rows);
    grow(tables.uncertainties, rows);
    grow(tables.centredTimes, rows);
    grow(tables.pivots, columns);
    grow(tables.work, 2 * columns + 1);  // at least one element for the residual sum
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace lcfit
