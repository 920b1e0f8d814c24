/*
 * Checks an address text in two stages: is_ipv6_address vets the characters, token count and
 * separator patterns of the whole text, then tokenize_ipv6_addr converts the groups and a dotted
 * tail to bytes. The output is cleared first, because conversion does not write the bytes "::"
 * stands for, and cleared again when conversion fails. The IPv6 path answers 1 for accepted and 0
 * for refused, with a code in *error; ipv4_address stands apart, needs no Host and answers 0 for
 * accepted. Reasons go through message into the buffer the Host lends, each one replacing the
 * last.
 */
#pragma once
// The address-text parser two libraries each carry a copy of: IPv6 texts in
// colon-separated hexadecimal groups (with "::", a prefix length and a
// dotted IPv4 tail) and dotted IPv4 texts, to 16 bytes, with the reason a
// text was refused in a message buffer. Each library keeps its own buffer,
// log and result numbers (the Host below); the parsing is this one. Texts
// come from the host and from port records: every copy is bounded and no
// group is written past the 16 output bytes.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace zv::ipv6parse {

// What a library lends the parser.
struct Host {
  // May be null, or message_size 0: message then does nothing, and parsing gives the same results.
  char* message;              // the refusal's reason
  std::size_t message_size;
  // May be null; otherwise it is called while the bad_alloc is being handled, with the text's
  // length plus one.
  void (*no_memory)(std::size_t bytes);  // logs a token count that could not be made
  int no_memory_error;        // get_tokens_cnt's *error then
};

// Counted without the terminating NUL: 127 characters pass, 128 are refused.
inline constexpr std::size_t kMaxIPv6Text = 127;

// Clears the message buffer, then formats into all but its last byte.
inline void message(const Host& h, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void message(const Host& h, const char* format, ...) {
  if (h.message == nullptr || h.message_size == 0) return;
  std::memset(h.message, 0, h.message_size);
  // A one-byte buffer has room for the terminator only, which the clearing has already put there.
  if (h.message_size < 2) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(h.message, h.message_size - 1, format, ap);
  va_end(ap);
}

// Declared ahead of its definition because put_groups calls it first.
inline int hex_to_bin(const Host& h, const std::string& group, std::uint16_t* value);

inline bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool is_dec(char c) { return c >= '0' && c <= '9'; }

// Empty pieces are dropped, so neighbouring delimiters count as one break: "2001:db8::1" split at
// ":" gives three tokens. Where the "::" stood is lost, so callers must look for it in the text
// itself.
inline std::vector<std::string> split(const std::string& text, const char* delimiters) {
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
inline bool put_groups(const Host& h, const std::vector<std::string>& groups, std::uint8_t* out, std::size_t at,
                       bool leading, int* error) {
  for (const std::string& g : groups) {
    std::uint16_t v = 0;
    const int rc = hex_to_bin(h, g, &v);
    // A failed conversion is reported as 100 plus the helper's result, which keeps it apart from
    // the small codes of the format checks. The message set here replaces the one hex_to_bin may
    // have left.
    if (rc != 0) {
      *error = rc + 100;
      if (leading)
        message(h,
                      "Suspected token \"%s\" for IPv6 address string; Maybe problem with mixed notation", g.c_str());
      else
        message(h, "Suspected token \"%s\" for IPv6 address string", g.c_str());
      return false;
    }
    // High byte first, the network order of an address: "db8" becomes 0x0db8 and is stored as 0d,
    // b8. The caller has already made sure that all groups fit.
    out[at++] = static_cast<std::uint8_t>(v >> 8);
    out[at++] = static_cast<std::uint8_t>(v & 0xFF);
  }
  return true;
}


inline int get_tokens_cnt(const Host& h, const char* text, const char* delimiters, int* error) {
  *error = 0;
  if (text == nullptr || text[0] == '\0' || delimiters == nullptr) {
    *error = 1;
    return 0;
  }
  try {
    return static_cast<int>(split(text, delimiters).size());
  } catch (const std::bad_alloc&) {
    // The host's process goes on: the count is reported as failed.
    if (h.no_memory != nullptr) h.no_memory(std::strlen(text) + 1);
    *error = h.no_memory_error;
    return 0;
  }
}

// Counts matches that do not overlap, since the search resumes after the whole pattern: "::" is
// found once in ":::", not twice.
inline int contains_pat_in_str_cnt(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr || pattern[0] == '\0') return 0;
  int n = 0;
  const std::size_t len = std::strlen(pattern);
  for (const char* p = std::strstr(text, pattern); p != nullptr; p = std::strstr(p + len, pattern)) ++n;
  return n;
}

// Flag 0 gives the part before the first match, or the whole text when there is none; another flag
// gives the part after it, or an empty string. An empty pattern counts as not found.
inline std::string get_str_before_or_after(const std::string& text, int flag, const std::string& pattern) {
  const std::size_t at = pattern.empty() ? std::string::npos : text.find(pattern);
  if (flag == 0) return at == std::string::npos ? text : text.substr(0, at);
  if (at == std::string::npos || at + pattern.size() >= text.size()) return {};
  return text.substr(at + pattern.size());
}

// Cuts at the last match, unlike get_str_before_or_after, which uses the first: for "a:b:c" and
// ":" this gives "c".
inline std::string get_str_after_chars(const std::string& text, const std::string& pattern) {
  const std::size_t at = pattern.empty() ? std::string::npos : text.rfind(pattern);
  if (at == std::string::npos) return {};
  return text.substr(at + pattern.size());
}

// Answers 0 when the text is all decimal digits and 1 otherwise, null and empty included, so the
// result is an error code and not a truth value.
inline int ipv6_CORE_verifyNumStr(const char* text) {
  if (text == nullptr || text[0] == '\0') return 1;
  for (const char* p = text; *p != '\0'; ++p)
    if (!is_dec(*p)) return 1;
  return 0;
}

inline int hex_to_bin(const Host& h, const std::string& group, std::uint16_t* value) {
  // Four digits fill the 16 bits exactly; a fifth would shift the first one out unnoticed.
  if (group.size() > 4) {
    message(h, "Token \"%s\" contains too many chars %ld > 4", group.c_str(),
                  static_cast<long>(group.size()));
    return 1;
  }
  std::uint16_t v = 0;
  for (char c : group) {
    if (!is_hex(c)) return 1;
    // Setting bit 0x20 turns an upper-case letter into lower case, so one subtraction serves both:
    // 'F' becomes 'f', then 5 + 10 = 15.
    const int nibble = is_dec(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    v = static_cast<std::uint16_t>((v << 4) | nibble);
  }
  *value = v;
  return 0;
}

inline int dec_to_bin(const Host& h, const std::string& number, std::uint8_t* value) {
  int v = 0;
  for (char c : number) {
    if (!is_dec(c)) {
      message(h, "Unexpected char %c 0x%02x in decima string of IPv6 address", c,
                    static_cast<unsigned char>(c));
      return 1;
    }
    // Stops growing once out of range, so a long run of digits cannot overflow the int: the
    // largest value reachable is 255 * 10 + 9 = 2559. The loop still goes on, to check the
    // remaining characters.
    if (v <= 255) v = v * 10 + (c - '0');
  }
  if (number.empty() || v > 255) {
    message(h, "Unexpected valule %d of IPv4 address. Expecting 0-255", v);
    return 2;
  }
  *value = static_cast<std::uint8_t>(v);
  return 0;
}

inline int is_dot_loc_ok(const std::string& separators) {
  const std::string s = get_str_before_or_after(separators, 0, "/");
  return s.size() >= 3 && s.compare(s.size() - 3, 3, "...") == 0 ? 1 : 0;
}

// Needs out16 cleared by the caller, since the gap left by "::" is not written. On failure some
// bytes may already be set. The prefix length is cut off here and does not reach the output.
inline int tokenize_ipv6_addr(const Host& h, const char* text, std::uint8_t* out16, int* error) {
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
      message(h, "Suspected token \"%s\" for IPv6 address string", tail.c_str());
      return 0;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      const int rc = dec_to_bin(h, numbers[i], &out16[12 + i]);
      if (rc != 0) {
        *error = rc + 100;
        message(h, "Suspected token \"%s\" for IPv6 address string", numbers[i].c_str());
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
  // Seven groups with "::" need 14 + 2 = 16 bytes and fit, eight need 18 and are refused. Without
  // "::" the groups must fill the space exactly.
  if (bytes > limit || (!compressed && bytes != limit)) {
    *error = 15;
    message(h, "Suspected number of tokens %d for IPv6 address string; Expecting 8",
                  static_cast<int>(leading.size() + trailing.size() + (limit == 12 ? 2 : 0)));
    return 0;
  }
  if (!put_groups(h, leading, out16, 0, true, error)) return 0;
  if (!put_groups(h, trailing, out16, limit - 2 * trailing.size(), false, error)) return 0;
  return 1;
}

inline int is_ipv6_address(const Host& h, const char* text, int* error, std::uint8_t* out16) {
  if (error == nullptr || out16 == nullptr) return 0;
  std::memset(out16, 0, 16);
  *error = 0;
  if (text == nullptr || text[0] == '\0') {
    *error = 1;
    message(h, "String NULL of IPv6 address string");
    return 0;
  }
  const std::size_t len = strnlen(text, kMaxIPv6Text + 1);
  if (len > kMaxIPv6Text) {
    *error = 1;
    message(h, "String of IPv6 address string is too long (%ld>%ld",
                  static_cast<long>(std::strlen(text)), static_cast<long>(kMaxIPv6Text));
    return 0;
  }
  std::string separators;
  int dots = 0, slashes = 0;
  // Gathers the separators for the later check of where the dots are. Hexadecimal letters pass
  // here even in a dotted tail; dec_to_bin refuses them there.
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == ':' || c == '.' || c == '/') {
      separators += c;
      dots += c == '.';
      slashes += c == '/';
    } else if (!is_hex(c)) {
      *error = 2;
      message(h, "Unexpected char %c (0x%02x) as part of IPv6 address string", c,
                    static_cast<unsigned char>(c));
      return 0;
    }
  }
  int tokenError = 0;
  // The prefix length and each number of a dotted tail count as tokens too: "2001:db8::1/64" has
  // four.
  const int tokens = get_tokens_cnt(h, text, ":./", &tokenError);
  if (tokenError == 2) {
    // No memory for the count: reported as a token-count fault.
    *error = 4;
    message(h, "Suspected number %d of tokens of IPv6 address string; expecting 0-9", 0);
    return 0;
  }
  if (tokenError != 0) {
    *error = 3;
    message(h, "Unable to determine number of tokens for IPv6 address string");
    return 0;
  }
  if (tokens < 0 || tokens > 9) {
    *error = 4;
    message(h, "Suspected number %d of tokens of IPv6 address string; expecting 0-9",
                  tokens);
    return 0;
  }
  // A bare "::" has no tokens and is the all-zero address, which the cleared out16 already holds.
  if (tokens == 0) {
    if (std::strstr(text, "::") != nullptr) return 1;
    *error = 5;
    message(h, "Suspected number %d of tokens of IPv6 address string; expecting 1-9",
                  tokens);
    return 0;
  }
  if (std::strchr(text, ':') == nullptr) {
    *error = 15;
    message(h, "Unable to find : in IPv6 address string");
    return 0;
  }
  const int compressions = contains_pat_in_str_cnt(text, "::");
  // ":::" needs its own test because the count above sees only one "::" in it.
  if (compressions > 1 || slashes > 1 || std::strstr(text, "..") != nullptr || std::strstr(text, ":::") != nullptr ||
      std::strstr(text, ":.") != nullptr || std::strstr(text, ".:") != nullptr) {
    *error = 6;
    message(h,
                  "Suspected IPv6 address string; Unexpected pattern of tokenizing characters");
    return 0;
  }
  if (compressions == 0) {
    // Without "::" all eight groups must be written out; a slash adds the prefix length as a ninth
    // token.
    const int expected = slashes == 0 ? 8 : 9;
    if (tokens != expected) {
      *error = 15;
      message(h, "Suspected number of tokens %d for IPv6 address string; Expecting %d",
                    tokens, expected);
      return 0;
    }
  }
  if (dots != 0 && dots != 3) {
    *error = 7;
    message(h, "Suspected number of dots %d IPv6 address string; Expecting 0 or 3", dots);
    return 0;
  }
  if (!tokenize_ipv6_addr(h, text, out16, error)) {
    std::memset(out16, 0, 16);
    return 0;
  }
  if (dots == 3 && !is_dot_loc_ok(separators)) {
    *error = 8;
    message(h, "Suspected location of dots for IPv6 address string");
    std::memset(out16, 0, 16);
    return 0;
  }
  return 1;
}

// Returns 0 on success or the caller's own refused value. Four numbers write only the first four
// bytes of out16, sixteen write them all; a refusal leaves out16 untouched, as the numbers are
// collected in a local array first.
inline int ipv4_address(const char* text, std::uint8_t* out16, int refused) {
  if (text == nullptr || out16 == nullptr) return refused;
  char work[256] = {};
  const std::size_t len = strnlen(text, sizeof work);
  // At most 255 characters are taken, so work keeps a terminating NUL.
  if (len >= sizeof work) return refused;
  std::memcpy(work, text, len);
  // 4 or 16 numbers; more would not fit the 16 bytes.
  int dots = 0;
  for (std::size_t i = 0; i < len; ++i) dots += work[i] == '.';
  if (dots != 3 && dots != 15) return refused;
  std::uint8_t bytes[16] = {};
  std::size_t n = 0;
  std::size_t start = 0;
  // Runs one step past the last character so that the end of the text closes the final number as a
  // dot would.
  for (std::size_t i = 0; i <= len; ++i) {
    if (i < len && work[i] != '.') continue;
    // An empty number, as in "1..2.3" or after a final dot, is refused.
    if (i == start) return refused;
    // Leading zeros are allowed, so the length alone says nothing; the value
    // stops growing once it is out of range.
    int v = 0;
    for (std::size_t k = start; k < i; ++k) {
      if (!is_dec(work[k])) return refused;
      if (v <= 255) v = v * 10 + (work[k] - '0');
    }
    if (v > 255) return refused;
    bytes[n++] = static_cast<std::uint8_t>(v);
    start = i + 1;
  }
  std::memcpy(out16, bytes, n);
  return 0;
}

}  // namespace zv::ipv6parse
