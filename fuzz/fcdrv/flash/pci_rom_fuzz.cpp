// Boot-code chains: finding each image type and its version text stays
// inside the buffer and finds an image that really is there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "flash/zv_api_flash_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  for (std::uint8_t type : {0, 1, 2, 3}) {
    std::uint64_t next = 0;
    std::optional<std::size_t> at = zv::fcdrv::find_image(in, type, &next);
    if (at) {
      std::optional<zv_pci_data_struct> ds = zv::fcdrv::image_data_struct(in, *at);
      if (*at + 2 > size || !ds || ds->code_type != type) std::abort();
    }
    char text[8];
    std::memset(text, 0x7f, sizeof text);
    if (zv::fcdrv::bootcode_version(in, type, text, sizeof text) == 0 && std::memchr(text, 0, sizeof text) == nullptr)
      std::abort();
  }
  return 0;
}
