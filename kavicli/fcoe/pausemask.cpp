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
    p += std::strspn(p, "=,\n\r\t");
    if (*p == '\0') break;
    std::size_t len = std::strcspn(p, "=,\n\r\t");
    const char* next = p + len;
    // Blanks around a priority are taken; a token of blanks only is empty.
    while (len > 0 && *p == ' ') ++p, --len;
    while (len > 0 && p[len - 1] == ' ') --len;
    if (len > 0) {
      // Every token is one priority, 0 to 7, in digits: a word, a sign or a
      // trailing character names no priority and refuses the whole list.
      int value = 0;
      for (std::size_t i = 0; i < len; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        value = value * 10 + (p[i] - '0');
        if (value > 7) return -1;
      }
      flags[value] = 1;
    }
    p = next;
  }
  CopyBitMask(flags);
  return 0;
}

}  // extern "C"
