// What the bulk update reads of an image description (the version text may
// fill its field without a terminator), the flash-update status texts and
// the import filter over letters from outside.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "port_maint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  ISDM_IMAGE_MODEL image{};
  std::memcpy(&image, data, size < sizeof image ? size : sizeof image);
  const int major = tcix::image_major(image.version, sizeof image.version);
  if (major < 0 || major > 99) __builtin_trap();
  if (hba_GetiSCSIFlashUpdateStatusDescription(image.model) == nullptr) __builtin_trap();

  char letters[64] = {};
  const std::size_t rest = size > sizeof image ? size - sizeof image : 0;
  std::memcpy(letters, data + (size - rest), rest < sizeof letters - 1 ? rest : sizeof letters - 1);
  char out[8];
  static constexpr std::uint32_t kModels[] = {0x4010, 0x4022, 0x4032, 0x8242, 0x8342, 0x8442};
  const std::uint32_t from = kModels[image.model % 6];
  const std::uint32_t to = kModels[(image.model >> 8) % 6];
  if (HBA_get_clone_operations(from, to, letters, out, sizeof out) == 0 && std::strlen(out) >= sizeof out)
    __builtin_trap();
  return 0;
}
