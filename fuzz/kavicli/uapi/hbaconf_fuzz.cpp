// The scan of /etc/hba.conf for the Fibre Channel library's entry, on any
// file contents.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "uapi/zuapi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> copy(data, data + size);
  std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
  if (f == nullptr) return 0;
  haslibzvsdmEntry(f);
  std::fclose(f);
  return 0;
}
