// BIOS settings carried from an old option ROM into a new chain: the input is
// a 16-bit little-endian length of the old image, the old image, then the
// new chain. Both buffers are exactly as long as the call is told.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/coreutil_flash.h"
#include "fcmodel/devicedb.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t old_size = data[0] | std::size_t{data[1]} << 8;
  data += 2;
  size -= 2;
  if (old_size > size) old_size = size;
  std::vector<std::uint8_t> chain(data + old_size, data + size);
  if (chain.empty()) return 0;
  // The old image is as long as the new chain, as the callers' buffers are.
  std::vector<std::uint8_t> old(data, data + old_size);
  old.resize(chain.size(), 0xFF);
  SDMDevice device{};
  device.DeviceChipProperty.DeviceID = 0x2532;
  CorePreserveKXCDefaults(&device, old.data(), chain.data(), static_cast<std::uint32_t>(chain.size()));
  return 0;
}
