// A random template through the DCB walks over a 1024-byte image in a block
// of exactly that size: the first byte picks the chip type 15 decode or
// update, the K7X or the Birch decode.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fcmodel/devicedb.h"
#include "mfgcfg/mpi/dcb.h"
#include "mfgcfg_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mfgcfgfuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static SDMDevice device{};
  const std::string path = corefuzz::write_input("dcb.dat", data + 1, size - 1);
  std::vector<std::uint8_t> image(1024);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 29 + 3);
  MpiConfigTableParams record{};
  record.PortAccessNo = data[0] >> 7;
  record.SANPriorityCoS = data[0] >> 2;
  switch (data[0] & 3) {
    case 0: GetDataCenterBridgingParamsFromCNA(&device, path.c_str(), image.data(), 1024, &record); break;
    case 1: UpdateDataCenterBridgingParamsFromCNA(&device, path.c_str(), image.data(), 1024, &record); break;
    case 2: GetK7XDataCenterBridgingParamsFromCNA(&device, path.c_str(), image.data(), 1024, &record); break;
    default: GetBirchCNADataCenterBridgingParams(&device, path.c_str(), image.data(), 1024, &record);
  }
  return 0;
}
