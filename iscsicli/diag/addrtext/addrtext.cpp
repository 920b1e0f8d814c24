// Address bytes to text (full, compact, mixed notation), the dotted IPv4
// check, masked comparison, the bad-address list and the family choice of a
// new target entry.
#include "addrtext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tcix/tcix_core.h"
#include "zv/export.h"

namespace {

const char kBadList[] = "::1";

// Network order, high byte first: bytes 0x20 and 0x01 make 0x2001.
int group(const std::uint8_t* a, int k) { return (a[2 * k] << 8) | a[2 * k + 1]; }

// One group as the full form writes it.
int put_group(char* out, const std::uint8_t* a, int k, int zeroPad) {
  // Bytes 0x0d and 0xb8 give "0db8" padded and "db8" otherwise. Once the high byte prints, the low
  // one needs both digits: 0x01 and 0x05 must read "105", not "15".
  const unsigned hi = a[2 * k], lo = a[2 * k + 1];
  if (zeroPad != 0) return std::sprintf(out, "%02x%02x", hi, lo);
  if (hi != 0) return std::sprintf(out, "%x%02x", hi, lo);
  return std::sprintf(out, "%x", lo);
}

}  // namespace

// Returns the caller's buffer so that the call can stand inside a printf. A null address gives an
// empty text. The longest result is eight groups of four digits and seven colons, 39 characters
// and the end mark.
ZV_API char* ipv6addr_build_ipv6_str(const std::uint8_t* address, int zeroPad, char* buffer) {
  if (buffer == nullptr) return nullptr;
  buffer[0] = '\0';
  if (address == nullptr) return buffer;
  char* p = buffer;
  for (int k = 0; k < 8; ++k) {
    p += put_group(p, address, k, zeroPad);
    if (k < 7) *p++ = ':';
  }
  *p = '\0';
  return buffer;
}

// Finds the run to shorten first, then writes. For 2001:db8:0:0:1:0:0:1 both runs have length 2,
// the left one wins with start 2, and the text is "2001:db8::1:0:0:1". A single zero group is
// shortened too, and sixteen zero bytes give "::".
ZV_API char* ipv6addr_build_ipv6_str_compact(const std::uint8_t* address, int zeroPad, char* buffer) {
  if (buffer == nullptr) return nullptr;
  buffer[0] = '\0';
  if (address == nullptr) return buffer;
  // The longest run of zero groups, the leftmost among equals.
  int start = -1, length = 0;
  for (int k = 0; k < 8;) {
    if (group(address, k) != 0) {
      ++k;
      continue;
    }
    // The group at k is zero here, so n ends at 1 or more and the outer loop always moves on.
    int n = 0;
    while (k + n < 8 && group(address, k + n) == 0) ++n;
    // Strictly greater, so a later run of equal length does not replace the first.
    if (n > length) {
      start = k;
      length = n;
    }
    k += n;
  }
  char* p = buffer;
  for (int k = 0; k < 8; ++k) {
    // The "::" brings the colons of both its sides. That is why the group just before start writes
    // none, and why the rest of the run is skipped without output.
    if (k == start) {
      p += std::sprintf(p, "::");
      continue;
    }
    if (start >= 0 && k > start && k < start + length) continue;
    p += put_group(p, address, k, zeroPad);
    if (k < 7 && k + 1 != start) *p++ = ':';
  }
  *p = '\0';
  return buffer;
}

ZV_API int ipv6addr_couldbe_ipv4_as_ipv6_mixed_notation(const std::uint8_t* address, char* buffer) {
  if (address == nullptr) return 0;
  for (int i = 0; i < 8; ++i)
    if (address[i] != 0) return 0;
  if ((address[8] | address[10] | address[12] | address[14]) != 0) return 0;
  if ((address[9] | address[11] | address[13] | address[15]) == 0) return 0;
  if (buffer != nullptr)
    std::sprintf(buffer, "::%u.%u.%u.%u", address[9], address[11], address[13], address[15]);
  return 1;
}

// Returns 1 for a good address and 0 otherwise, with the reason in code: 1 no text, 2 a foreign
// character, 3 the dot count, 4 the digit count, 5 a first number above 255, 6 a later one above
// 255, 7 not four numbers. The checks run in that order.
ZV_API int ipv6addr_IsIPv4Address(const char* text, int* code) {
  int ignored = 0;
  int& rc = code != nullptr ? *code : ignored;
  rc = 0;
  char* msg = ipv6addr_get_error_msg();
  constexpr std::size_t kMsg = 256;
  if (text == nullptr || text[0] == '\0') {
    rc = 1;
    mksprintf(msg, kMsg, "NULL as IPv4 address string");
    return 0;
  }
  long dots = 0, digits = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '.') {
      ++dots;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      rc = 2;
      mksprintf(msg, kMsg, "Unexpected char %c (0x%02x) in IPv4 address string", c, static_cast<unsigned char>(c));
      return 0;
    }
  }
  if (dots != 3) {
    rc = 3;
    mksprintf(msg, kMsg, "Suspected number of dots %ld in IPv4 address string; Expecting 3", dots);
    return 0;
  }
  if (digits < 4 || digits > 12) {
    rc = 4;
    mksprintf(msg, kMsg, "Suspected number of digits %ld in IPv4 address string; Expecting 4-12", digits);
    return 0;
  }
  // strtok_r writes into its input, so it works on a copy. After the checks above the text has at
  // most 15 characters and is not cut.
  char work[128] = {};
  std::strncpy(work, text, sizeof work - 1);
  int parts = 0;
  char* save = nullptr;
  for (char* t = strtok_r(work, ".", &save); t != nullptr; t = strtok_r(nullptr, ".", &save)) {
    // At most 12 digits: the value fits a long.
    const long v = std::strtol(t, nullptr, 10);
    if (v > 255) {
      rc = parts == 0 ? 5 : 6;
      mksprintf(msg, kMsg, "Suspected value %ld in IPv4 address string; Expecting 0-255", v);
      return 0;
    }
    ++parts;
  }
  // strtok_r merges neighbouring dots. "10..3.4" passes the dot and digit counts but yields three
  // parts and ends here.
  if (parts != 4) {
    rc = 7;
    return 0;
  }
  return 1;
}

// Three answers: 1 equal, 0 different, -1 when an argument is null or the mask selects no byte.
// Testing for nonzero would take -1 for a match.
ZV_API int ipv6addr_bin_equal(const std::uint8_t* a, const std::uint8_t* b, const int* mask) {
  if (a == nullptr || b == nullptr || mask == nullptr) return -1;
  bool compared = false;
  for (int i = 0; i < 16; ++i) {
    if (mask[i] == 0) continue;
    if (a[i] != b[i]) return 0;
    compared = true;
  }
  return compared ? 1 : -1;
}

// Compares the parsed bytes, not the spelling. If both texts fail, their result numbers are ORed,
// so the value is then good for telling failure but need not name one error.
ZV_API int ipv6addr_str_equal(const char* a, const char* b, const int* mask, int protocolType) {
  std::uint8_t x[16] = {}, y[16] = {};
  const int ra = IPaddStrToUint(a, x, protocolType);
  const int rb = IPaddStrToUint(b, y, protocolType);
  if (ra != 0 || rb != 0) return ra | rb;
  return ipv6addr_bin_equal(x, y, mask);
}

ZV_API int ipv6addr_override_addr(std::uint8_t* destination, const std::uint8_t* source, const int* mask) {
  if (destination == nullptr || source == nullptr || mask == nullptr) return 0;
  for (int i = 0; i < 16; ++i)
    if (mask[i] != 0) destination[i] = source[i];
  return 0;
}

// 1 means listed; 0 means not listed or neither flag bit set. A text that cannot be parsed returns
// the parser's result instead, so nonzero alone does not mean listed.
ZV_API int ipv6addr_IsIPv6AddressOnBadList(const char* text, int flags) {
  static const int kAll[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  if ((flags & 1) != 0) {
    const int rc = ipv6addr_str_equal(text, kBadList, kAll, 6);
    if (rc != 0) return rc;
  }
  if ((flags & 2) != 0) return ipv6addr_str_equal(text, kBadList, kAll, 6);
  return 0;
}

// 0 for IPv4, 1 for IPv6, -1 when the text reads as neither. IPv4 is tried first.
ZV_API int determine_DDB_v6ddbFlag(const char* text) {
  std::uint8_t a[16] = {};
  if (IPaddStrToUint(text, a, 4) == 0) return 0;
  if (IPaddStrToUint(text, a, 6) == 0) return 1;
  return -1;
}

// A console check that returns 0 whatever it finds; the outcome is in the printed text alone.
ZV_API int ipv6addr_main_test(int argc, char** argv) {
  const char* text = argc > 1 && argv != nullptr ? argv[1] : nullptr;
  ipv6addr_init_error_msg();
  std::printf("IN=%s\n", text != nullptr ? text : "(null)");
  int code = 0;
  if (ipv6addr_IsIPv4Address(text, &code) == 1) {
    std::printf("This is IPv4 address\n");
    return 0;
  }
  std::uint8_t a[16] = {};
  int error = 0;
  const int ans = ipv6addr_IsIPv6Address(text, &error, a);
  if (ans == 1 && error == 0) {
    char full[40], compact[40], mixed[40];
    std::printf("%s\n", ipv6addr_build_ipv6_str(a, 0, full));
    std::printf("%s\n", ipv6addr_build_ipv6_str_compact(a, 0, compact));
    if (ipv6addr_couldbe_ipv4_as_ipv6_mixed_notation(a, mixed) == 1) std::printf("%s\n", mixed);
    return 0;
  }
  std::printf("ans=%d err=%d\n", ans, error);
  // The IPv4 attempt has already left a message for a text such as "::1", so a filled buffer does
  // not prove an IPv6 error. The error number has to be nonzero as well.
  if (error != 0 && ipv6addr_get_error_msg()[0] != '\0') std::printf("ERROR MSG: %s\n", ipv6addr_get_error_msg());
  return 0;
}
