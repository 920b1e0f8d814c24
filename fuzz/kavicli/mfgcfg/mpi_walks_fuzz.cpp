// A random template or data file through each walk over a fixed image: the
// first byte picks the walk and the image size; the image lies in a block of
// exactly its size, so any byte past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fcmodel/devicedb.h"
#include "mfgcfg_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mfgcfgfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static SDMDevice device{};
  const std::uint8_t flags = data[0];
  static constexpr int kSizes[] = {0x1100, 0x2000, 64, 1};
  const int imageSize = kSizes[(flags >> 2) & 3];
  const std::string path = corefuzz::write_input("mpi.dat", data + 1, size - 1);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(imageSize));
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
  switch (flags & 3) {
    case 0: updateMpiBuffer(&device, path.c_str(), image.data(), imageSize, 0x41); break;
    case 1: ValidateMpiBufferForSaveToFileOperation(&device, path.c_str(), image.data(), imageSize, 0x41); break;
    default:
      PopulateMpiBufferReadFromFile(&device, 0x41, imageSize, path.c_str());
      FreeMpiBufferReadFromFile();
  }
  return 0;
}
