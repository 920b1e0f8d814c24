// What a target answers about its LUNs: an INQUIRY answer of any length,
// and READ CAPACITY(10) and (16) answers turned into the capacity record.
// The first input byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sddiag.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0] % 3;
  std::span<const std::uint8_t> answer(data + 1, size - 1);
  if (pick == 0) {
    const bool counted = isdm::lun_present(answer);
    check(!counted || !answer.empty());
    return 0;
  }
  std::uint64_t last = 0, block = 0;
  const bool read = pick == 1 ? isdm::read_capacity10(answer, &last, &block)
                              : isdm::read_capacity16(answer, &last, &block);
  check(read == (answer.size() >= (pick == 1 ? 8u : 12u)));
  if (!read) return 0;
  CAPACITYISCSI cap{};
  isdm::fill_capacity(last, block, &cap);
  // The size is every block's bytes in megabytes, or all ones when that
  // does not fit 32 bits.
  const unsigned __int128 mb = ((static_cast<unsigned __int128>(last) + 1) * block) >> 20;
  check(cap.SizeMB == (mb >= 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mb)));
  check(cap.LastBlock == last && cap.BlockLength == block);
  return 0;
}
