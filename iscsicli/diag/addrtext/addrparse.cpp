// The engine's own IPv6 text parser and dotted IPv4 reader, with their
// message buffer. The main library has parsers of the same names with other
// results; this copy answers with the engine's result numbers.
#include "addrtext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "support/tcix_log.h"
#include "zv/export.h"

namespace tcixaddr {

char g_error[256];

namespace {

constexpr std::size_t kMaxIPv6Text = 127;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_dec(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string> split(const std::string& text, const char* delimiters) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (std::strchr(delimiters, c) != nullptr) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Converts hexadecimal groups into out from byte `at`, two bytes each.
bool put_groups(const std::vector<std::string>& groups, std::uint8_t* out, std::size_t at, bool leading, int* error) {
  for (const std::string& g : groups) {
    std::uint16_t v = 0;
    const int rc = hex_to_bin(g, &v);
    if (rc != 0) {
      *error = rc + 100;
      if (leading)
        mksprintf(g_error, sizeof g_error,
                      "Suspected token \"%s\" for IPv6 address string; Maybe problem with mixed notation", g.c_str());
      else
        mksprintf(g_error, sizeof g_error, "Suspected token \"%s\" for IPv6 address string", g.c_str());
      return false;
    }
    out[at++] = static_cast<std::uint8_t>(v >> 8);
    out[at++] = static_cast<std::uint8_t>(v & 0xFF);
  }
  return true;
}

}  // namespace

}  // namespace tcixaddr

ZV_API int mksprintf(char* buffer, std::size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0) return 0;
  std::memset(buffer, 0, size);
  if (size < 2) return 0;
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(buffer, size - 1, format, ap);
  va_end(ap);
  return n;
}

ZV_API void ipv6addr_init_error_msg(void) { std::memset(tcixaddr::g_error, 0, sizeof tcixaddr::g_error); }
ZV_API char* ipv6addr_get_error_msg(void) { return tcixaddr::g_error; }

namespace tcixaddr {
using ::mksprintf;

int get_tokens_cnt(const char* text, const char* delimiters, int* error) {
  *error = 0;
  if (text == nullptr || text[0] == '\0' || delimiters == nullptr) {
    *error = 1;
    return 0;
  }
  try {
    return static_cast<int>(split(text, delimiters).size());
  } catch (const std::bad_alloc&) {
    // The host's process goes on: the count is reported as failed.
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for size %u in fn get_tokens_cnt\n",
             static_cast<unsigned>(std::strlen(text) + 1));
    *error = 2;
    return 0;
  }
}

int contains_pat_in_str_cnt(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr || pattern[0] == '\0') return 0;
  int n = 0;
  const std::size_t len = std::strlen(pattern);
  for (const char* p = std::strstr(text, pattern); p != nullptr; p = std::strstr(p + len, pattern)) ++n;
  return n;
}

std::string get_str_before_or_after(const std::string& text, int flag, const std::string& pattern) {
  const std::size_t at = pattern.empty() ? std::string::npos : text.find(pattern);
  if (flag == 0) return at == std::string::npos ? text : text.substr(0, at);
  if (at == std::string::npos || at + pattern.size() >= text.size()) return {};
  return text.substr(at + pattern.size());
}

std::string get_str_after_chars(const std::string& text, const std::string& pattern) {
  const std::size_t at = pattern.empty() ? std::string::npos : text.rfind(pattern);
  if (at == std::string::npos) return {};
  return text.substr(at + pattern.size());
}

int ipv6_CORE_verifyNumStr(const char* text) {
  if (text == nullptr || text[0] == '\0') return 1;
  for (const char* p = text; *p != '\0'; ++p)
    if (!is_dec(*p)) return 1;
  return 0;
}

int hex_to_bin(const std::string& group, std::uint16_t* value) {
  if (group.size() > 4) {
    mksprintf(g_error, sizeof g_error, "Token \"%s\" contains too many chars %ld > 4", group.c_str(),
                  static_cast<long>(group.size()));
    return 1;
  }
  std::uint16_t v = 0;
  for (char c : group) {
    if (!is_hex(c)) return 1;
    const int nibble = is_dec(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    v = static_cast<std::uint16_t>((v << 4) | nibble);
  }
  *value = v;
  return 0;
}

int dec_to_bin(const std::string& number, std::uint8_t* value) {
  int v = 0;
  for (char c : number) {
    if (!is_dec(c)) {
      mksprintf(g_error, sizeof g_error, "Unexpected char %c 0x%02x in decima string of IPv6 address", c,
                    static_cast<unsigned char>(c));
      return 1;
    }
    if (v <= 255) v = v * 10 + (c - '0');
  }
  if (number.empty() || v > 255) {
    mksprintf(g_error, sizeof g_error, "Unexpected valule %d of IPv4 address. Expecting 0-255", v);
    return 2;
  }
  *value = static_cast<std::uint8_t>(v);
  return 0;
}

int is_dot_loc_ok(const std::string& separators) {
  const std::string s = get_str_before_or_after(separators, 0, "/");
  return s.size() >= 3 && s.compare(s.size() - 3, 3, "...") == 0 ? 1 : 0;
}

int tokenize_ipv6_addr(const char* text, std::uint8_t* out16, int* error) {
  *error = 0;
  std::string address = get_str_before_or_after(text, 0, "/");
  std::size_t limit = 16;
  // A dotted tail fills the last four bytes; the groups go before it.
  if (address.find('.') != std::string::npos) {
    const std::size_t colon = address.rfind(':');
    const std::string tail = colon == std::string::npos ? address : address.substr(colon + 1);
    const std::vector<std::string> numbers = split(tail, ".");
    if (numbers.size() != 4 || tail.find(':') != std::string::npos) {
      *error = 15;
      mksprintf(g_error, sizeof g_error, "Suspected token \"%s\" for IPv6 address string", tail.c_str());
      return 0;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      const int rc = dec_to_bin(numbers[i], &out16[12 + i]);
      if (rc != 0) {
        *error = rc + 100;
        mksprintf(g_error, sizeof g_error, "Suspected token \"%s\" for IPv6 address string", numbers[i].c_str());
        return 0;
      }
    }
    address = colon == std::string::npos ? std::string() : address.substr(0, colon + 1);
    limit = 12;
  }
  const bool compressed = address.find("::") != std::string::npos;
  const std::vector<std::string> leading = split(get_str_before_or_after(address, 0, "::"), ".:/");
  const std::vector<std::string> trailing =
      compressed ? split(get_str_before_or_after(address, 1, "::"), ":.") : std::vector<std::string>{};
  // Groups that cannot all fit are refused, "::" standing for at least one.
  const std::size_t bytes = 2 * (leading.size() + trailing.size()) + (compressed ? 2 : 0);
  if (bytes > limit || (!compressed && bytes != limit)) {
    *error = 15;
    mksprintf(g_error, sizeof g_error, "Suspected number of tokens %d for IPv6 address string; Expecting 8",
                  static_cast<int>(leading.size() + trailing.size() + (limit == 12 ? 2 : 0)));
    return 0;
  }
  if (!put_groups(leading, out16, 0, true, error)) return 0;
  if (!put_groups(trailing, out16, limit - 2 * trailing.size(), false, error)) return 0;
  return 1;
}

}  // namespace tcixaddr

using namespace tcixaddr;

ZV_API int ipv6addr_IsIPv6Address(const char* text, int* error, std::uint8_t* out16) {
  if (error == nullptr || out16 == nullptr) return 0;
  std::memset(out16, 0, 16);
  *error = 0;
  if (text == nullptr || text[0] == '\0') {
    *error = 1;
    mksprintf(g_error, sizeof g_error, "String NULL of IPv6 address string");
    return 0;
  }
  const std::size_t len = strnlen(text, kMaxIPv6Text + 1);
  if (len > kMaxIPv6Text) {
    *error = 1;
    mksprintf(g_error, sizeof g_error, "String of IPv6 address string is too long (%ld>%ld",
                  static_cast<long>(std::strlen(text)), static_cast<long>(kMaxIPv6Text));
    return 0;
  }
  std::string separators;
  int dots = 0, slashes = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == ':' || c == '.' || c == '/') {
      separators += c;
      dots += c == '.';
      slashes += c == '/';
    } else if (!is_hex(c)) {
      *error = 2;
      mksprintf(g_error, sizeof g_error, "Unexpected char %c (0x%02x) as part of IPv6 address string", c,
                    static_cast<unsigned char>(c));
      return 0;
    }
  }
  int tokenError = 0;
  const int tokens = get_tokens_cnt(text, ":./", &tokenError);
  if (tokenError == 2) {
    // No memory for the count: reported as a token-count fault.
    *error = 4;
    mksprintf(g_error, sizeof g_error, "Suspected number %d of tokens of IPv6 address string; expecting 0-9", 0);
    return 0;
  }
  if (tokenError != 0) {
    *error = 3;
    mksprintf(g_error, sizeof g_error, "Unable to determine number of tokens for IPv6 address string");
    return 0;
  }
  if (tokens < 0 || tokens > 9) {
    *error = 4;
    mksprintf(g_error, sizeof g_error, "Suspected number %d of tokens of IPv6 address string; expecting 0-9",
                  tokens);
    return 0;
  }
  if (tokens == 0) {
    if (std::strstr(text, "::") != nullptr) return 1;
    *error = 5;
    mksprintf(g_error, sizeof g_error, "Suspected number %d of tokens of IPv6 address string; expecting 1-9",
                  tokens);
    return 0;
  }
  if (std::strchr(text, ':') == nullptr) {
    *error = 15;
    mksprintf(g_error, sizeof g_error, "Unable to find : in IPv6 address string");
    return 0;
  }
  const int compressions = contains_pat_in_str_cnt(text, "::");
  if (compressions > 1 || slashes > 1 || std::strstr(text, "..") != nullptr || std::strstr(text, ":::") != nullptr ||
      std::strstr(text, ":.") != nullptr || std::strstr(text, ".:") != nullptr) {
    *error = 6;
    mksprintf(g_error, sizeof g_error,
                  "Suspected IPv6 address string; Unexpected pattern of tokenizing characters");
    return 0;
  }
  if (compressions == 0) {
    const int expected = slashes == 0 ? 8 : 9;
    if (tokens != expected) {
      *error = 15;
      mksprintf(g_error, sizeof g_error, "Suspected number of tokens %d for IPv6 address string; Expecting %d",
                    tokens, expected);
      return 0;
    }
  }
  if (dots != 0 && dots != 3) {
    *error = 7;
    mksprintf(g_error, sizeof g_error, "Suspected number of dots %d IPv6 address string; Expecting 0 or 3", dots);
    return 0;
  }
  if (!tokenize_ipv6_addr(text, out16, error)) {
    std::memset(out16, 0, 16);
    return 0;
  }
  if (dots == 3 && !is_dot_loc_ok(separators)) {
    *error = 8;
    mksprintf(g_error, sizeof g_error, "Suspected location of dots for IPv6 address string");
    std::memset(out16, 0, 16);
    return 0;
  }
  return 1;
}

ZV_API int IPv4addStrToUint(const char* text, std::uint8_t* out16) {
  if (text == nullptr || out16 == nullptr) return TCIX_ERR_ADDRESS_FORMAT;
  char work[256] = {};
  const std::size_t len = strnlen(text, sizeof work);
  if (len >= sizeof work) return TCIX_ERR_ADDRESS_FORMAT;
  std::memcpy(work, text, len);
  // 4 or 16 numbers; more would not fit the 16 bytes.
  int dots = 0;
  for (std::size_t i = 0; i < len; ++i) dots += work[i] == '.';
  if (dots != 3 && dots != 15) return TCIX_ERR_ADDRESS_FORMAT;
  std::uint8_t bytes[16] = {};
  std::size_t n = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= len; ++i) {
    if (i < len && work[i] != '.') continue;
    const std::size_t partLen = i - start;
    if (partLen == 0 || partLen > 3) return TCIX_ERR_ADDRESS_FORMAT;
    int v = 0;
    for (std::size_t k = start; k < i; ++k) {
      if (!is_dec(work[k])) return TCIX_ERR_ADDRESS_FORMAT;
      v = v * 10 + (work[k] - '0');
    }
    if (v > 255) return TCIX_ERR_ADDRESS_FORMAT;
    bytes[n++] = static_cast<std::uint8_t>(v);
    start = i + 1;
  }
  std::memcpy(out16, bytes, n);
  return 0;
}

