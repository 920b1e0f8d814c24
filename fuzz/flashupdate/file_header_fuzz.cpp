// One image's ROM header and data structure read from a file.
// Input: start offset (2 bytes), then the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_log.h"

using namespace zv::fu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fufuzz::register_logger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const long start = data[0] | (data[1] << 8);
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data + 2), size - 2, "rb");
  if (f == nullptr) return 0;
  Pci_Header_t h;
  Pci_Data_t d;
  if (zvfuGetFileImageHeader(f, &h, &d, start)) {
    if (h.signature[0] != 0x55 || std::memcmp(d.signature, "PCIR", 4) != 0) std::abort();
    zvfuPrintDataStructure(h, d, 1);
  }
  std::fclose(f);
  return 0;
}
