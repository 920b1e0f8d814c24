// Interim bodies of the engine's address checks, weak so that the engine's
// own address-text unit replaces them as soon as both are linked.
// TODO(pending): the engine's address checks and texts (delete this file once they are built)
#include <cstdio>
#include <cstring>

#include "addr_checks.h"
#include "tcix/tcix_core.h"

#define ZV_INTERIM __attribute__((weak))

namespace {

// Holds the text of the latest IPv6 failure. A successful check does not clear it, so go by the
// return value, not by whether a text is present.
char g_message[256];

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Does no checking: anything that is not a digit or a to f is treated as A to F. The character
// scan in ipv6addr_IsIPv6Address and the dot and slash tests in parse_groups keep other characters
// away.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Parses n colon-separated groups of [begin, end) into 16-bit values; the
// last one may be a dotted IPv4 tail (two groups) when tailAllowed.
int parse_groups(const char* begin, const char* end, std::uint16_t* groups, int room, bool tailAllowed, int* error) {
  int n = 0;
  const char* p = begin;
  // An empty range skips the loop and gives 0 groups, which is what lets "::" and "::1" pass.
  while (p < end) {
    const char* q = p;
    while (q < end && *q != ':') ++q;
    // The caller has already cut out the "::", so an empty token here is a stray colon, as in
    // ":1:2".
    const std::size_t len = static_cast<std::size_t>(q - p);
    if (len == 0) {
      *error = 6;
      std::snprintf(g_message, sizeof g_message, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters");
      return -1;
    }
    if (std::memchr(p, '.', len) != nullptr) {
      // Sixteen bytes because IPv4addStrToUint can write that many; a dotted IPv4 tail fills four.
      std::uint8_t v4[16] = {};
      char part[32] = {};
      if (!tailAllowed || q != end || len >= sizeof part) {
        *error = 8;
        std::snprintf(g_message, sizeof g_message, "Suspected location of dots for IPv6 address string");
        return -1;
      }
      std::memcpy(part, p, len);
      if (n + 2 > room || IPv4addStrToUint(part, v4) != 0) {
        *error = 7;
        std::snprintf(g_message, sizeof g_message, "Suspected IPv4 part \"%s\" of IPv6 address string", part);
        return -1;
      }
      groups[n++] = static_cast<std::uint16_t>(v4[0] << 8 | v4[1]);
      groups[n++] = static_cast<std::uint16_t>(v4[2] << 8 | v4[3]);
    } else {
      // The character scan lets a slash through and it is refused here, so "fe80::1/64" ends with
      // error 15.
      if (len > 4 || n + 1 > room || std::memchr(p, '/', len) != nullptr) {
        *error = 15;
        std::snprintf(g_message, sizeof g_message, "Suspected token of IPv6 address string");
        return -1;
      }
      std::uint16_t v = 0;
      for (const char* c = p; c < q; ++c) v = static_cast<std::uint16_t>(v << 4 | hex_value(*c));
      groups[n++] = v;
    }
    p = q < end ? q + 1 : q;
    // Without this test a final colon would go unnoticed, because the loop stops once p reaches
    // end.
    if (q < end && p == end) {  // trailing single ':'
      *error = 6;
      std::snprintf(g_message, sizeof g_message, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters");
      return -1;
    }
  }
  return n;
}

}  // namespace

extern "C" {

ZV_INTERIM void ipv6addr_init_error_msg(void) { std::memset(g_message, 0, sizeof g_message); }
ZV_INTERIM const char* ipv6addr_get_error_msg(void) { return g_message; }

// Accepts exactly 4 or 16 decimal numbers and returns 0 on success. out16 stays untouched on
// failure, and a 4-number text writes just its first four bytes.
ZV_INTERIM int IPv4addStrToUint(const char* text, std::uint8_t* out16) {
  if (text == nullptr || out16 == nullptr) return TCIX_ERR_ADDRESS_FORMAT;
  std::uint8_t bytes[16] = {};
  int n = 0;
  // -1 means no digit since the last dot, which is how "1..2" and "1.2.3." are refused.
  int value = -1;
  for (const char* p = text;; ++p) {
    if (*p >= '0' && *p <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (*p - '0');
      // Testing after each digit also keeps a long run of digits from overflowing the int.
      if (value > 255) return TCIX_ERR_ADDRESS_FORMAT;
    } else if (*p == '.' || *p == '\0') {
      if (value < 0 || n == 16) return TCIX_ERR_ADDRESS_FORMAT;
      bytes[n++] = static_cast<std::uint8_t>(value);
      value = -1;
      if (*p == '\0') break;
    } else {
      return TCIX_ERR_ADDRESS_FORMAT;
    }
  }
  if (n != 4 && n != 16) return TCIX_ERR_ADDRESS_FORMAT;
  std::memcpy(out16, bytes, static_cast<std::size_t>(n));
  return 0;
}

// Returns 1 for a valid address and 0 otherwise, the reverse of IPv4addStrToUint. error and out16
// may be null; out16 is cleared first, so a refused text leaves it all zero.
ZV_INTERIM int ipv6addr_IsIPv6Address(const char* text, int* error, std::uint8_t* out16) {
  int scratch = 0;
  if (error == nullptr) error = &scratch;
  *error = 0;
  if (out16 != nullptr) std::memset(out16, 0, 16);
  if (text == nullptr || text[0] == '\0') {
    *error = 1;
    std::snprintf(g_message, sizeof g_message, "String NULL of IPv6 address string");
    return 0;
  }
  const std::size_t len = strnlen(text, 128);
  if (len >= 128) {
    *error = 1;
    std::snprintf(g_message, sizeof g_message, "String of IPv6 address string is too long");
    return 0;
  }
  for (std::size_t i = 0; i < len; ++i) {
    const char c = text[i];
    if (c != ':' && c != '.' && c != '/' && !is_hex(c)) {
      *error = 2;
      std::snprintf(g_message, sizeof g_message, "Unexpected char %c (0x%02x) as part of IPv6 address string", c,
                    static_cast<unsigned char>(c));
      return 0;
    }
  }
  if (std::strchr(text, ':') == nullptr) {
    *error = 15;
    std::snprintf(g_message, sizeof g_message, "Unable to find : in IPv6 address string");
    return 0;
  }
  const char* end = text + len;
  const char* gap = std::strstr(text, "::");
  // Searching from gap + 1 finds a second "::" and also catches ":::".
  if (gap != nullptr && (std::strstr(gap + 1, "::") != nullptr)) {
    *error = 6;
    std::snprintf(g_message, sizeof g_message, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters");
    return 0;
  }
  std::uint16_t left[8] = {}, right[8] = {};
  int nl = 0, nr = 0;
  if (gap == nullptr) {
    nl = parse_groups(text, end, left, 8, true, error);
    if (nl < 0) return 0;
    if (nl != 8) {
      *error = 15;
      std::snprintf(g_message, sizeof g_message, "Suspected number of tokens %d for IPv6 address string; Expecting 8", nl);
      return 0;
    }
  } else {
    // The "::" stands for at least one zero group, which leaves 7 for both sides together. A
    // dotted tail cannot come before it.
    nl = parse_groups(text, gap, left, 7, false, error);
    if (nl < 0) return 0;
    nr = parse_groups(gap + 2, end, right, 7, true, error);
    if (nr < 0) return 0;
    if (nl + nr > 7) {
      *error = 15;
      std::snprintf(g_message, sizeof g_message, "Suspected number of tokens %d for IPv6 address string; Expecting 0-7",
                    nl + nr);
      return 0;
    }
  }
  std::uint16_t groups[8] = {};
  for (int i = 0; i < nl; ++i) groups[i] = left[i];
  // The right side is aligned to the end: for "2001:db8::1" the 1 lands in group 7 and groups 2 to
  // 6 stay zero.
  for (int i = 0; i < nr; ++i) groups[8 - nr + i] = right[i];
  if (out16 != nullptr)
    for (int i = 0; i < 8; ++i) {
      out16[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
      out16[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
    }
  return 1;
}

// out must hold 40 bytes: eight groups of four digits, seven colons and the terminator. A nonzero
// zeroPad keeps leading zeros.
ZV_INTERIM void ipv6addr_build_ipv6_str_compact(const std::uint8_t* address, int zeroPad, char* out) {
  if (out == nullptr) return;
  out[0] = '\0';
  if (address == nullptr) return;
  bool zero[8];
  for (int g = 0; g < 8; ++g) zero[g] = address[2 * g] == 0 && address[2 * g + 1] == 0;
  // The longest zero run wins, the leftmost among equals.
  int runStart = -1, runLen = 0;
  // Lengths are tried from 8 down to 1, so a lone zero group is shortened too: 1:0:2:3:4:5:6:7
  // gives 1::2:3:4:5:6:7.
  for (int len = 8; len >= 1 && runStart < 0; --len)
    for (int s = 0; s + len <= 8 && runStart < 0; ++s) {
      bool all = true;
      for (int k = s; k < s + len; ++k) all = all && zero[k];
      if (all) {
        runStart = s;
        runLen = len;
      }
    }
  std::size_t at = 0;
  for (int g = 0; g < 8; ++g) {
    if (runStart >= 0 && g > runStart && g < runStart + runLen) continue;
    if (g == runStart) {
      at += static_cast<std::size_t>(std::snprintf(out + at, 40 - at, "::"));
      continue;
    }
    // The low byte keeps two digits when the high byte is not zero; otherwise 0d08 would come out
    // as d8.
    const unsigned hi = address[2 * g], lo = address[2 * g + 1];
    if (zeroPad != 0)
      at += static_cast<std::size_t>(std::snprintf(out + at, 40 - at, "%02x%02x", hi, lo));
    else if (hi != 0)
      at += static_cast<std::size_t>(std::snprintf(out + at, 40 - at, "%x%02x", hi, lo));
    else
      at += static_cast<std::size_t>(std::snprintf(out + at, 40 - at, "%x", lo));
    // No colon before the zero run, since its "::" already supplies it.
    if (g != 7 && g + 1 != runStart) at += static_cast<std::size_t>(std::snprintf(out + at, 40 - at, ":"));
  }
}

}  // extern "C"
