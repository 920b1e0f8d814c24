// The switch address texts: the menu and command-line parsers and the
// in-band change's dotted-quad check, on any text (NUL-ended copy). What the
// strict check takes, the general parser takes with the same address.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fabric/switch_address.h"
#include "fabric/switch_ops_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* t = text.c_str();
  std::uint32_t general = 0;
  const int taken = inet_aton1(t, &general);
  inet_aton1(t, nullptr);
  validate_ip(t);
  parse_inetaddr(t);
  std::uint8_t quad[4] = {};
  if (zvfabric::parse_dotted_quad(t, quad)) {
    const std::uint32_t strict = static_cast<std::uint32_t>(quad[0]) << 24 | quad[1] << 16 | quad[2] << 8 | quad[3];
    // Leading zeros make an octal part for the general parser only.
    const bool octal = text.find(".0") != std::string::npos || t[0] == '0';
    if (!octal && (taken == 0 || ntohl(general) != strict)) std::abort();
  }
  return 0;
}
