// The virtual port and virtual fabric command arguments: the first byte
// picks the parser (bit 0) and the command type (the rest), the remainder is
// the argument text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../core/fuzz_support.h"
#include "fabric/vfabric.h"
#include "fabric/vport_options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int cmd = (data[0] >> 1) % 8;
  if (size > 257) size = 257;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();
  if ((data[0] & 1) == 0)
    ParseVportParameters(cmd, text.c_str());
  else
    ParseVSANParameters(cmd, text.c_str());
  FreeUserVportOptions();
  return 0;
}
