// A random data file or template through each firmware-area walk over a
// region image: the first byte picks the walk and the region size, the
// second the chip. The image lies in a block of exactly its size, so any
// byte past it is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/validate.h"
#include "fwarea_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fwareafuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t walk = data[0];
  SDMDevice* device = fwareafuzz::port(data[1]);
  static constexpr int kSizes[] = {0x3000, 0x1300, 0x100, 3};
  static constexpr int kRegions[] = {19, 43, 186, 113};
  const int imageSize = kSizes[(walk >> 4) & 3];
  const int region = kRegions[(walk >> 6) & 3];
  const std::string path = corefuzz::write_input("fwarea.dat", data + 2, size - 2);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(imageSize));
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
  switch (walk & 7) {
    case 0: updateFwAreaBuffer(device, path.c_str(), image.data(), imageSize, region); break;
    case 1: updateBufferFromHex32File(device, path.c_str(), image.data(), imageSize, 0); break;
    case 2: ValidateFirmwareDataFile(device, region, path.c_str(), image.data(), imageSize); break;
    case 3: ValidateFwAreaBufferForSaveToFileOperation(device, path.c_str(), image.data(), imageSize, region); break;
    case 4: updateBirchSerdesTableBuffer(device, path.c_str(), image.data(), imageSize, 186); break;
    case 5: updateBirchFCBoardCfgBuffer(device, path.c_str(), image.data(), imageSize, 186); break;
    case 6: updateBirchBoardConfigBuffer(device, path.c_str(), image.data(), imageSize, 113); break;
    default:
      PopulateFwPreloadTableBufferReadFromFile(device, region, static_cast<std::uint32_t>(imageSize), path.c_str());
      FreeOptionRomBufferReadFromFile();
  }
  return 0;
}
