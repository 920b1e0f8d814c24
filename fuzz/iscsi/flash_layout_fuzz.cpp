// A Gen2 flash layout table as read from flash: the 8-byte header, then the
// rows. Every row that lands in the cache carries the region code its index
// stands for in the model's region-number table; the cache never grows past
// its 52 rows. The first input byte picks the model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "zvutil.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + sizeof(FlashLayoutTableHeader)) return 0;
  const std::int32_t model = (data[0] & 1) != 0 ? isdm::kModel8342 : isdm::kModel8242;
  FlashLayoutTableHeader h{};
  std::memcpy(&h, data + 1, sizeof h);
  if (!isdm::layout_header_ok(h)) return 0;
  std::span<const std::uint8_t> rows(data + 1 + sizeof h, size - 1 - sizeof h);
  // The library reads four bytes per unit of the length word.
  if (rows.size() > 4u * h.fltLength) rows = rows.first(4u * h.fltLength);
  FlashLayoutTableEntry slot[isdm::kFltRows + 1];
  std::memset(slot, 0, sizeof slot);
  slot[isdm::kFltRows].region_code = 0xA5;  // a guard past the cache's rows
  isdm::fill_layout_slot(rows, model, slot);
  check(slot[isdm::kFltRows].region_code == 0xA5);
  const std::uint32_t(*numbers)[2] = model == isdm::kModel8342 ? g_Gen2BirchRegionNumbers : g_Gen2RegionNumbers;
  for (int i = 0; i < isdm::kFltRows; ++i) {
    if (slot[i].size == 0 && slot[i].begin_address == 0 && slot[i].region_code == 0) continue;
    check(slot[i].region_code == (numbers[i][1] & 0xFF));
    check(slot[i].reserved_1 == 0 && slot[i].reserved_2 == 0);
  }
  return 0;
}
