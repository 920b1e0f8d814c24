// The region-version answer of a converged port: any count, entries cut
// short, versions longer than their eight slots.
#include <cstddef>
#include <cstdint>
#include <span>

#include "diag/cna/cna_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zvcna::RunningVersions v{};
  zvcna::read_region_versions(std::span<const std::uint8_t>(data, size), 10, v);
  return 0;
}
