/*
 * Turns typed IPv4 text into a network-order address and offers a cheaper test of the dotted
 * shape. parse_inetaddr wraps inet_aton1, logging a refusal and folding it into its integer
 * result. validate_ip counts dots and does not check the size of the numbers, so a caller that
 * wants a usable four-part address runs both tests.
 */
#include "fabric/switch_address.h"

#include <arpa/inet.h>

#include <cctype>

#include "core/logmessage.h"

namespace {

constexpr int kInvalid = 529;

int digit_value(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';  // 8 and 9 count in octal parts too
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" {

int inet_aton1(const char* text, std::uint32_t* out) {
  if (text == nullptr) return 0;
  const char* p = text;
  std::uint32_t parts[4] = {};
  int stored = 0;
  std::uint64_t value = 0;
  for (;;) {
    unsigned base = 10;
    if (*p == '0') {
      base = 8;
      ++p;
      if (*p == 'x' || *p == 'X') {
        base = 16;
        ++p;
      }
    }
    // Starts over for each part; after the loop it holds the last part, which was not stored.
    value = 0;
    for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
      value = value * base + static_cast<unsigned>(d);
      // A part beyond 32 bits would wrap into a different address.
      if (value > 0xFFFFFFFFu) return 0;
    }
    if (*p != '.') break;
    if (stored == 3 || value > 255) return 0;
    parts[stored++] = static_cast<std::uint32_t>(value);
    ++p;
  }
  // White space ends the address, and whatever follows it is ignored.
  if (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) == 0) return 0;
  const auto last = static_cast<std::uint32_t>(value);
  std::uint32_t address = 0;
  // The last part fills all bytes the earlier ones left: in 10.1.2 two parts are stored, so the 2
  // may go up to 0xFFFF and the address is 0x0A010002.
  switch (stored + 1) {
    case 1:
      address = last;
      break;
    case 2:
      if (last > 0xFFFFFF) return 0;
      address = parts[0] << 24 | last;
      break;
    case 3:
      if (last > 0xFFFF) return 0;
      address = parts[0] << 24 | parts[1] << 16 | last;
      break;
    default:
      if (last > 0xFF) return 0;
      address = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | last;
      break;
  }
  if (out != nullptr) *out = htonl(address);
  return 1;
}

int validate_ip(const char* text) {
  if (text == nullptr) return kInvalid;
  int dots = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '.') continue;
    // Only the character right after the third dot decides.
    if (++dots == 3) return p[1] >= '0' && p[1] <= '9' ? 0 : kInvalid;
  }
  return dots == 2 ? 0 : kInvalid;
}

int parse_inetaddr(const char* text) {
  std::uint32_t address = 0;
  if (inet_aton1(text, &address) == 0) {
    TCLILogMessage(100, "Invalid IP address `%s'.", text != nullptr ? text : "");
    return kInvalid;
  }
  return static_cast<int>(address);
}

}  // extern "C"
