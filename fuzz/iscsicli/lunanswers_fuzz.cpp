// The answers a target gives to the LUN load: a REPORT LUNS list (its stated
// length never trusted) and a device-identification page, both cut at any
// length. The first byte picks which.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "targets/tgt_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Exactly the bytes given, so a read past them is seen.
  std::vector<std::uint8_t> answer(data + 1, data + size);
  const auto n = static_cast<std::uint32_t>(answer.size());
  if ((data[0] & 1) == 0) {
    const std::uint32_t count = tcix::report_luns_count(answer.data(), n, kMaxLuns);
    if (count > kMaxLuns || (count != 0 && 8 + 8ull * count > n)) std::abort();
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < count; ++i) sum += tcix::report_luns_entry(answer.data(), i);
    if (sum == 0xFFFFFFFF) std::abort();
  } else {
    HBATgtWWULN_t r{};
    if (tcix::vpd83_first_designator(answer.data(), n, &r)) HBATGT_GetWWULNStr(r.Id, static_cast<int>(r.Length));
  }
  return 0;
}
