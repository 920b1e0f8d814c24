// The per-priority pause flags of the FCoE engine's parameters.
#include <cstdlib>
#include <cstring>

#include "fcoe/alder.h"
#include "fcoe/params.h"

namespace {
std::int32_t iUserMask[8];
}

extern "C" {

std::uint8_t g_AlderFCMap[3];

int setBitMask(int mask) {
  for (int i = 0; i < 8; ++i) iUserMask[i] = (mask >> i) & 1;
  return mask & 0xFF;
}

int getBitMask(void) {
  int mask = 0;
  for (int i = 0; i < 8; ++i)
    if (iUserMask[i] == 1) mask |= 1 << i;
  return mask;
}

void CopyBitMask(const std::int32_t* flags) {
  if (flags != nullptr) std::memcpy(iUserMask, flags, sizeof iUserMask);
}

int GetAlderPriorityFlag(int priority) { return priority >= 0 && priority < 8 ? iUserMask[priority] : 0; }

int GetAlderPauseBitMask(const char* text) {
  if (text == nullptr) return -1;
  std::int32_t flags[8] = {};
  const char* p = text;
  while (*p != '\0') {
    const std::size_t skip = std::strspn(p, "=,\n\r\t");
    p += skip;
    if (*p == '\0') break;
    const std::size_t len = std::strcspn(p, "=,\n\r\t");
    // A negative priority names no flag; taken as "no digits" it would
    // quietly set priority 0.
    if (p[0] == '-' && len > 1 && p[1] >= '0' && p[1] <= '9') return -1;
    // Leading digits only; a token without digits reads 0.
    long value = 0;
    for (std::size_t i = 0; i < len && p[i] >= '0' && p[i] <= '9'; ++i) {
      value = value * 10 + (p[i] - '0');
      if (value > 7) return -1;
    }
    flags[value] = 1;
    p += len;
  }
  CopyBitMask(flags);
  return 0;
}

}  // extern "C"
