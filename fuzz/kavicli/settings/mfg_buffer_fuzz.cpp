// A random template through the manufacturing image builder: the first byte
// picks the image size (256 or 512) and whether the global flag is set; the
// rest is the template file. The image sits between guard bytes that must
// come out untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../core/fuzz_support.h"
#include "core/frontend.h"
#include "fcmodel/devicedb.h"
#include "settings/mfgnvram.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const int imageSize = (flags & 1) != 0 ? 512 : 256;
  const std::string path = corefuzz::write_input("template.dat", data + 1, size - 1);
  static SDMDevice device{};
  static std::uint8_t current[512];
  std::uint8_t buffer[16 + 512 + 16];
  std::memset(buffer, 0xA5, sizeof buffer);
  bUpdateGlobalNVRAM = (flags & 2) != 0 ? 1 : 0;
  ZMFGUpdateNvramBuffer(&device, path.c_str(), buffer + 16, current, imageSize, (flags >> 2) & 1);
  for (std::size_t i = 0; i < 16; ++i)
    if (buffer[i] != 0xA5 || buffer[16 + imageSize + i] != 0xA5) std::abort();
  return 0;
}
