// A random template through the writer over a fixed image in a block of
// exactly its size (the first byte picks the size): the write stops inside
// the image whatever the template says.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mfgcfg_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mfgcfgfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t imageSize = data[0] & 1 ? 0x1100 : 48;
  const std::string tmpl = corefuzz::write_input("template.dat", data + 1, size - 1);
  const std::string out = corefuzz::scratch_dir() + "/out.dat";
  std::vector<std::uint8_t> image(imageSize);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  WriteMpiBufferToFile(image.data(), tmpl.c_str(), out.c_str(), 0x0242, 0x1E5A,
                       static_cast<std::uint32_t>(imageSize));
  return 0;
}
