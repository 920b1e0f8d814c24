// A random template laying out a random saved image: the first byte picks
// the image size (256 or 512 bytes follow it) and the default-template flag;
// the rest is the template file. The output goes to a scratch file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../core/fuzz_support.h"
#include "settings/savenvram.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t imageSize = (flags & 1) != 0 ? 512 : 256;
  if (size < 1 + imageSize) return 0;
  // The writer reads a 512-byte buffer; a 256-byte image is followed by zeros.
  std::vector<std::uint8_t> image(512, 0);
  std::memcpy(image.data(), data + 1, imageSize);
  const std::string in = corefuzz::write_input("template.dat", data + 1 + imageSize, size - 1 - imageSize);
  const std::string out = corefuzz::scratch_dir() + "/saved.dat";
  DumpNVRAMtoFile(image.data(), in.c_str(), out.c_str(), 0x0141, 0x1E5A, (flags >> 1) & 1);
  return 0;
}
