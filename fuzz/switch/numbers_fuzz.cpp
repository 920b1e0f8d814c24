// Attribute texts read as numbers and hexadecimal bytes: the parsers take
// every text whole or answer the default, and never write past their target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zsw_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* c = text.c_str();
  zsw_libStrToInt32(c, 7);
  zsw_libStrToUInt32(c, 7);
  zsw_libStrToFloat(c, 7.0);
  std::uint8_t wwn[8 + 4];
  std::memset(wwn, 0xEE, sizeof wwn);
  const int written = zsw_StrToByte(wwn, c, static_cast<int>(size), 8);
  if (written < 0 || written > 8) std::abort();
  for (int i = 8; i < 12; ++i) {
    if (wwn[i] != 0xEE) std::abort();
  }
  return 0;
}
