// The address text parsers over any text: nothing is written past the 16
// output bytes and a valid parse always names its protocol.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/ossimpl.h"
#include "uapi/ipv6addr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::uint8_t out[16];
  int found = 0;
  const int type = data[0] % 3 == 0 ? 4 : data[0] % 3 == 1 ? 6 : 0;
  const int rc = ipaddr::cnaIPaddStrToUintWithProtType(text.c_str(), out, type, &found);
  if ((rc == 0) != (found != 0)) __builtin_trap();
  if (std::strlen(ipaddr::ipv6addr_get_error_msg()) >= 255) __builtin_trap();
  return 0;
}
