// A random template through the NVRAM builder's walk: the first byte picks
// the image size (256 or 512), whether the serial number is written and
// whether the global image is built; the rest is the template file. The
// image sits between guard bytes that must come out untouched.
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
  const std::string path = corefuzz::write_input("template.dat", data + 1, size - 1);
  static SDMDevice device{};
  std::uint8_t buffer[16 + 512 + 16];
  std::memset(buffer, 0xA5, sizeof buffer);
  std::uint8_t* image = buffer + 16;
  char serial[32] = "";
  if ((flags & 2) != 0) std::strcpy(serial, "b12345");
  NOVRAMProgOptionTable[1].value = (flags & 4) != 0 ? 1 : 0;
  if ((flags & 8) != 0)
    updateGlobalNvramBuffer(&device, path.c_str(), serial, image, imageSize, (flags >> 1) & 1, 1);
  else
    updateNvramBuffer(&device, path.c_str(), serial, image, imageSize, (flags >> 1) & 1, 1);
  updateIscsiNvramBuffer(&device, path.c_str(), image, imageSize, 0);
  for (std::size_t i = 0; i < 16; ++i)
    if (buffer[i] != 0xA5 || buffer[16 + imageSize + i] != 0xA5) std::abort();
  return 0;
}
