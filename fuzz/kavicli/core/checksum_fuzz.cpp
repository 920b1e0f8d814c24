// Checksum verification of regions and the line-end converters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/utils.h"
#include "fuzz_support.h"

// Takes the first input byte as an offset and the rest as the region for the checksum calls, then
// runs the whole input through both line-end converters, once for each flag value.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int offset = data[0];
  int length = static_cast<int>(size - 1);
  VerifyChecksum32(data + 1, length, offset);
  std::vector<std::uint8_t> region(data + 1, data + size);
  ComputeChecksum32(region.data(), length, offset, 1);
  ComputeChecksum16(region.data(), length, offset, 1);
  ComputeChecksum8(region.data(), length, offset, 1);

  for (int flag = 0; flag < 2; ++flag) {
    FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    char* buf = nullptr;
    std::size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    if (in != nullptr && out != nullptr) {
      ConvertDosFileToUnixFile(in, out, flag);
      // Puts the second converter back at the first byte, wherever the first one left the stream.
      std::rewind(in);
      ConvertUnixFileToDosFile(in, out, flag);
      FileBinary(in);
    }
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
    // The memory stream may move buf until it is closed, so the free must follow fclose.
    std::free(buf);
  }
  return 0;
}
