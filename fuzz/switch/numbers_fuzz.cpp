// Attribute texts read as numbers, counts and hexadecimal bytes: the parsers
// take every text whole or answer the default, a count never leaves its
// bounds, and nothing is written past a target.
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
  // A count is 0 .. limit when taken, 0 when refused.
  int count = -1;
  const ZSW_RESULT_T counted = zsw_libReadCount(c, 16, &count);
  if (count < 0 || count > 16 || (counted != ZSW_SUCCESS && count != 0)) std::abort();
  std::uint8_t wwn[8 + 4];
  std::memset(wwn, 0xEE, sizeof wwn);
  const int written = zsw_StrToByte(wwn, c, static_cast<int>(size), 8);
  if (written < 0 || written > 8) std::abort();
  for (int i = 8; i < 12; ++i) {
    if (wwn[i] != 0xEE) std::abort();
  }
  return 0;
}
