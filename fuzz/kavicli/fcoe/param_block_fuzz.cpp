// Any engine answer read as the parameter block of either engine port,
// short blocks among them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/print.h"
#include "fcoe/params.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> block(data, data + size);
  for (int port = 0; port < 2; ++port) {
    AlderParams params{};
    UpdateAlderLocalParams(block.data(), static_cast<std::uint32_t>(block.size()), &params, port);
  }
  return 0;
}
