// A random template through the area parser's three classifiers and field
// readers, line by line, and through one of the area builders over
// an area of exactly its size (the first byte picks builder, size and
// chip).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fcmodel/devicedb.h"
#include "mfgcfg/areas/areaparser.h"
#include "mfgcfg_fuzz_support.h"

// Runs each input twice: first in memory, cut into pieces of at most 99 characters, then as a file
// whose path goes to one builder. Each piece goes to all three classifiers, and the type that
// getFeatureCfgDataType reports after a parse decides whether the character or the numeric readers
// follow. The classifier has to run first, because the position it returns is what the size
// readers take. The first byte also feeds the numeric reader, so it steers both halves.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mfgcfgfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string piece = text.substr(at, std::min<std::size_t>(end - at, 99));
    // Advance before the cut at an embedded NUL: a piece that starts with NUL shrinks to nothing,
    // and stepping by that length would loop forever.
    at += piece.size();
    piece.resize(std::strlen(piece.c_str()));
    for (int (*parse)(char*) : {parseFeatureCfgDataType, parseUserInfoDataType, parseActiveCfgDataType}) {
      char line[100] = {};
      std::memcpy(line, piece.data(), piece.size());
      const int position = parse(line);
      const int type = getFeatureCfgDataType();
      if ((type & FC_TYPE_CHAR) != 0) {
        std::uint8_t out[512] = {};
        const int n = getFeatureCfgDataCharSize(line, position);
        if (n >= 0 && n <= 512) getFeatureCfgDataChar(line, n, out);
      } else if ((type & FC_TYPE_NUM) != 0) {
        const int width = getFeatureCfgDataNumSize(line, position);
        std::uint8_t out[512];
        if (getFeatureCfgDataNumBufSize(line, width, data[0], data[0] % 8) > 0) getFeatureCfgDataNum(out);
      }
    }
  }
  static constexpr int kSizes[] = {256, 0x10000, 7, 1};
  static constexpr std::uint16_t kChips[] = {0x8031, 0x2031, 0x8041, 0x8001};
  static SDMDevice device{};
  device = SDMDevice{};
  // Bits 0-1 pick the size, bits 2-3 the chip and bits 5-7 the builder: 0x4D gives 0x10000 bytes,
  // chip 0x8001 and updateUserInfoBuffer. Builder values 5 to 7 share the default.
  device.DeviceChipProperty.DeviceID = kChips[(data[0] >> 2) & 3];
  const int areaSize = kSizes[data[0] & 3];
  const std::string path = corefuzz::write_input("area.dat", data + 1, size - 1);
  std::vector<std::uint8_t> area(static_cast<std::size_t>(areaSize), 0x5A);
  switch (data[0] >> 5) {
    case 0: updateFeatureCfgBuffer(&device, path.c_str(), area.data(), areaSize, 0xA6); break;
    case 1: updateFeatureCfgBuffer(&device, path.c_str(), area.data(), areaSize, 19); break;
    case 2: updateUserInfoBuffer(&device, path.c_str(), area.data(), areaSize, 0x80); break;
    case 3: updateUserInfoBufferForK7X(&device, path.c_str(), area.data(), areaSize, 0x80); break;
    case 4: updateActiveCfgBufferForK7X(&device, path.c_str(), area.data(), areaSize, 0x93); break;
    default: updateActiveCfgBuffer(&device, path.c_str(), area.data(), areaSize, 0x91);
  }
  return 0;
}
