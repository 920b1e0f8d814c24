// A random OEM template laid over a random image: the first byte picks the
// image size (256 or 512) and the overlay (the 256-byte one with its enable
// table, or the 512-byte one); the next 512 bytes are the image the template
// is laid over, the rest the template file. The image sits between guard
// bytes that must come out untouched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../core/fuzz_support.h"
#include "fcmodel/devicedb.h"
#include "settings/updatenvram.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const int imageSize = (flags & 1) != 0 ? 512 : 256;
  const std::size_t held = std::min<std::size_t>(size - 1, 512);
  static SDMDevice device{};
  // The 256-byte overlay's enable table follows the chip family.
  static constexpr std::uint16_t kIds[4] = {0x2300, 0x2312, 0x2322, 0x2532};
  device.DeviceChipProperty.DeviceID = kIds[(flags >> 2) & 3];
  std::uint8_t buffer[16 + 512 + 16];
  std::memset(buffer, 0xA5, sizeof buffer);
  std::uint8_t* image = buffer + 16;
  std::memset(image, 0, 512);
  std::memcpy(image, data + 1, held);
  const std::string path = corefuzz::write_input("oem.dat", data + 1 + held, size - 1 - held);
  char serial[32] = "";
  if ((flags & 2) != 0)
    updateRawNvramTemplateBufferFor2GbHBA(&device, path.c_str(), serial, image, imageSize, 0, 1);
  else
    updateRawNvramTemplateBufferFor4GbHBA(&device, path.c_str(), serial, image, imageSize, 0, 1);
  for (std::size_t i = 0; i < 16; ++i)
    if (buffer[i] != 0xA5 || buffer[16 + 512 + i] != 0xA5) std::abort();
  return 0;
}
