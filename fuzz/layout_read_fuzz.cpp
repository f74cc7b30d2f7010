// Reads arbitrary bytes as one record through layouts that hold every input item kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/fatal_error.h"
#include "records/layout.h"

using namespace lcfit;

// The first byte picks a layout and the remaining bytes are the record, which is read twice: once
// with the end of input and conversion failures switched on as options, once with the default
// options.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RecordLayout layouts[] = {
      parseLayout("(I5, 2F10.5, I5, F10.2)"),
      parseLayout("(10X, F11.5, 7X, F6.3, F5.3)"),
      parseLayout("(A9, A12, 14X, A6)"),
      parseLayout("(A16)"),
      parseLayout("(A3, 2(I2, F4.1), 1X, A20/I3)"),
      parseLayout("(F12.5, F7.0, I12)"),
  };
  if (size == 0) return 0;
  // Six layouts: a first byte of 8 gives 8 % 6 = 2, the layout of A9, A12 and A6. The size check
  // must come first, since size - 1 would wrap for an empty input.
  const RecordLayout& layout = layouts[data[0] % (sizeof layouts / sizeof layouts[0])];
  const std::string record(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::int32_t i1 = 0, i2 = 0, i3 = 0;
  float f1 = 0, f2 = 0, f3 = 0;
  double d1 = 0, d2 = 0;
  std::string a1(9, ' '), a2(12, ' '), a3(6, ' ');
  const Target targets[] = {&i1, &d1, &d2, &i2, &f1};
  const Target observation[] = {&d1, &f1, &f2};
  const Target header[] = {&a1, &a2, &a3};
  const Target name[] = {&a1};
  const Target mixed[] = {&a3, &i1, &f1, &i2, &f2, &a2, &i3};
  const Target wide[] = {&d1, &f3, &i3};
  // Same order as `layouts`, because one index serves both arrays; a new layout needs its target
  // list at the same place.
  const std::span<const Target> all[] = {targets, observation, header, name, mixed, wide};
  const auto which = static_cast<std::size_t>(&layout - layouts);

  MemorySource source(record);
  try {
    readRecords(source, layout, all[which], {.endOfInput = true, .conversionFailure = true});
  } catch (const FatalError&) {
    // Reading past the end of the single record is a reportable failure, not a fault.
  }
  // A second source starts at the beginning of the record, whatever the first pass consumed.
  MemorySource strict(record);
  try {
    readRecords(strict, layout, all[which]);
  } catch (const FatalError&) {
  }
  return 0;
}
