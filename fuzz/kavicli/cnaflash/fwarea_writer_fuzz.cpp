// A random template through the writer that saves a region image as a data
// file: the first byte picks the image size; the image lies in a block of
// exactly its size, so any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cnaflash/fwarea/template.h"
#include "fwarea_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fwareafuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::uint32_t kSizes[] = {0x3000, 0x100, 5, 1};
  const std::uint32_t imageSize = kSizes[data[0] & 3];
  const std::string path = corefuzz::write_input("fwarea_template.dat", data + 1, size - 1);
  const std::string out = corefuzz::write_input("fwarea_saved.dat", data, 0);
  std::vector<std::uint8_t> image(imageSize);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 29 + 1);
  WriteFwAreaBufferToFile(image.data(), path.c_str(), out.c_str(), 0x0242, 0x1E5A, imageSize);
  return 0;
}
