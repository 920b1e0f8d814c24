// Address texts of the network displays.
#include <cstdio>

#include "commands/options.h"
#include "zv/export.h"

// Dotted decimal of the first four bytes; out holds at least 16 characters.
ZV_API char* HBA_IPAdd2Str(const std::uint8_t* address, char* out) {
  if (out == nullptr) return out;
  if (address == nullptr) {
    out[0] = '\0';
    return out;
  }
  std::snprintf(out, 16, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
  return out;
}
