// Random E-port data files through the section merges over a combined
// buffer of exactly 4096 bytes (any number of sections, any region), and
// random hex-word factory defaults files into a region image whose record
// is then checked, named and copied into control blocks of random sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cnaflash/fwarea/template.h"
#include "fcmodel/devicedb.h"
#include "mfgcfg/regions/eport.h"
#include "mfgcfg/regions/iscsi.h"
#include "mfgcfg_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mfgcfgfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static SDMDevice device{};
  const std::string path = corefuzz::write_input("region.dat", data + 2, size - 2);
  constexpr int kRegions[] = {0x76, 0x85, 0xA7, 0xA8, 0x10};
  const int region = kRegions[data[1] % 5];
  switch (data[0] % 3) {
    case 0: {
      std::vector<std::uint8_t> buffer(4096);
      UpdateBirchEPortParametersBuffer(&device, path.c_str(), buffer.data(), 4096, region);
      break;
    }
    case 1: {
      std::vector<std::uint8_t> buffer(4096);
      UpdateK7XEPortParametersBuffer(&device, path.c_str(), buffer.data(), 4096, region);
      break;
    }
    default: {
      std::vector<std::uint8_t> image(0x2000, 0xFF);
      updateBufferFromHex32File(&device, path.c_str(), image.data(), static_cast<int>(image.size()), 0x6F);
      std::vector<std::uint8_t> board(0x5000);
      for (std::size_t i = 0; i < board.size(); ++i) board[i] = image[i % image.size()];
      IsIscsiFactoryDefaultsValid(image.data(), board.data());
      IsBirchIscsiFactoryDefaultsValid(image.data(), board.data());
      DeriveIqnInfoFromBirchBrdConfig(image.data(), board.data());
      ComputeIscsiFactoryDefaultsChecksum(image.data(), 6176);
      const std::size_t blockSize = 0x8000 + (std::size_t{data[1]} << 4);
      std::vector<std::uint8_t> block(blockSize, 0xFF);
      PopulateBirchIFCBfromIscsiFactoryDefaults(image.data(), block.data(), static_cast<std::uint32_t>(blockSize));
      PopulateIFCBfromIscsiFactoryDefaults(image.data(), block.data(), static_cast<std::uint32_t>(blockSize));
    }
  }
  return 0;
}
