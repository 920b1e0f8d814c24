// A flash layout answer as the driver leaves it in the readers' block: every
// row walked lies inside the block, whatever count the answer claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "optrom/regionio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> layout(data, size);
  const std::uint32_t rows = zv::optrom::layout_rows(layout);
  if (rows != 0 && zv::optrom::kLayoutHeader + zv::optrom::kLayoutRow * std::size_t{rows} > size) std::abort();
  for (std::uint32_t i = 0; i < rows; ++i) {
    const auto row = zv::optrom::layout_row(layout, i);
    if (!row || row->index != i) std::abort();
  }
  if (zv::optrom::layout_row(layout, rows)) std::abort();
  return 0;
}
