// Host descriptions are files a test or a user writes: any text must be
// either read or refused with a DescriptionError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zvsim/host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    zvsim::parse_host(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", "");
  } catch (const zvsim::DescriptionError&) {
  }
  return 0;
}
