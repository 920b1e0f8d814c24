// The NIC driver's VPD answer: at most 30 entries, each text terminated,
// whatever lengths the bytes claim.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cna_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CNA_VPD_INFO info;
  std::memset(&info, 0xAB, sizeof info);
  cna::parse_vpd(std::span<const std::uint8_t>(data, size), &info);
  if (info.NumEntries > 30) std::abort();
  for (std::uint32_t i = 0; i < info.NumEntries; ++i) {
    const CNA_VPD_ENTRY& e = info.Entries[i];
    if (e.Tag[sizeof e.Tag - 1] != 0 || e.FieldData[sizeof e.FieldData - 1] != 0 ||
        e.Description[sizeof e.Description - 1] != 0)
      std::abort();
  }
  return 0;
}
