// Address texts: arbitrary text through the IPv4 check and the IPv6 parser;
// an accepted IPv6 text must read back the same from its compact and full
// forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/addrtext/addrtext.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  int code = 0;
  ipv6addr_IsIPv4Address(text.c_str(), &code);
  std::uint8_t v4[16] = {};
  IPv4addStrToUint(text.c_str(), v4);
  std::uint8_t a[16];
  int error = 0;
  if (ipv6addr_IsIPv6Address(text.c_str(), &error, a) != 1) return 0;
  char compact[40], full[40], mixed[40];
  for (const char* form : {ipv6addr_build_ipv6_str_compact(a, 0, compact), ipv6addr_build_ipv6_str(a, 1, full)}) {
    if (std::strlen(form) > 39) std::abort();
    std::uint8_t back[16];
    if (ipv6addr_IsIPv6Address(form, &error, back) != 1 || std::memcmp(a, back, 16) != 0) std::abort();
  }
  ipv6addr_couldbe_ipv4_as_ipv6_mixed_notation(a, mixed);
  return 0;
}
