/*
 * Parses and formats numbers and identifiers, trims and searches C strings, computes checksums,
 * rearranges bits and bytes, and sizes, writes and converts files. Helpers at the top hold the
 * rules that several entry points share: parse_identifier serves both identifier kinds from a
 * table row, hex_input decides for both hex validators, filter drives the Clean functions, and
 * sum_words32 serves both making and verifying a checksum. Whole-file writes meet in
 * replace_whole_file. Failure comes back as a code or null, and the codes differ between
 * functions. The results of right, left and mid live in per-thread buffers that their next call
 * overwrites.
 */
#include "core/utils.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "zv/clock.h"
#include "zv/safefile.h"

namespace {

// The -1 for any other character includes the terminator, so loops that test for a negative value
// also stop at the end of the text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Character classes of the POSIX locale, whatever locale the process runs in.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }
// The range from '\t' to '\r' takes in tab, newline, vertical tab, form feed and carriage return.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_punct(int c) { return c > 0x20 && c < 0x7F && !is_alnum(c); }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Parses "pairs" bytes of hexadecimal pairs with an optional separator
// ('-' or ':') before each pair after the first.
enum class PairError { kNone, kSeparator, kDigit };
// The caller must have checked the length, since nothing here looks for the terminator. *at is set
// only for kSeparator, and after an error out may already hold the pairs before the bad one.
PairError parse_pairs(const char* text, unsigned char* out, int pairs, bool separators, int* at) {
  int step = separators ? 3 : 2;
  for (int i = 0; i < pairs; ++i) {
    // With separators a pair starts every three characters: in "10:a0" pair 1 starts at 3 and its
    // separator stands at 2. Without them it starts every two.
    int pos = i * step;
    // Each separator is tested alone, so one text may mix '-' and ':'.
    if (separators && i > 0 && text[pos - 1] != '-' && text[pos - 1] != ':') {
      *at = pos - 1;
      return PairError::kSeparator;
    }
    int hi = hex_value(text[pos]);
    int lo = hex_value(text[pos + 1]);
    if (hi < 0 || lo < 0) return PairError::kDigit;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return PairError::kNone;
}

// A world-wide name or a port id: pairs with or without separators.
struct IdentifierForm {
  const char* caller;
  int pairs;
  int error;
  const char* bad_length;  // message tail for a text of another length
  int position_base;       // the separator position is logged from 0 or 1
};
constexpr IdentifierForm kWorldWideName = {"WWNatoi", 8, 130, "is missing characters.", 1};
constexpr IdentifierForm kPortId = {"PortIDatoi", 3, 131, "is invalid!", 0};

int parse_identifier(const char* text, unsigned char* out, const IdentifierForm& form) {
  if (text == nullptr || out == nullptr) return form.error;
  std::size_t len = std::strlen(text);
  std::size_t plain = static_cast<std::size_t>(form.pairs) * 2;
  // Only two lengths pass: 16 or 23 characters for the 8 pairs of a world-wide name, 6 or 8 for
  // the 3 pairs of a port id. The length alone then tells parse_pairs whether to expect
  // separators.
  if (len != plain + static_cast<std::size_t>(form.pairs) - 1 && len != plain) {
    TCLILogMessage(100, "%s: %s %s", form.caller, text, form.bad_length);
    return form.error;
  }
  int at = 0;
  switch (parse_pairs(text, out, form.pairs, len != plain, &at)) {
    case PairError::kNone: return 0;
    case PairError::kSeparator:
      TCLILogMessage(100, "%s: %s character position %d is not a hyphen.", form.caller, text, at + form.position_base);
      return form.error;
    case PairError::kDigit: break;
  }
  TCLILogMessage(100, "%s: %s is not in valid hex format.", form.caller, text);
  return form.error;
}

bool all_digits(const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    if (!is_digit(static_cast<unsigned char>(*p))) return false;
  return true;
}

// The value of a text of decimal digits, or -1 when it does not fit an int:
// a number past the type is refused, never taken wrapped round.
int decimal_int(const char* digits) {
  int v = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    const int d = *p - '0';
    // Tested before the multiplication, which would overflow. With v at 214748364 a next digit of
    // 7 still fits and gives INT_MAX, while for an 8 the limit drops to 214748363 and the text is
    // refused.
    if (v > (INT_MAX - d) / 10) return -1;
    v = v * 10 + d;
  }
  return v;
}

// The hexadecimal-input rule: digits are kept, an 'x' or 'X' right after a
// '0' drops that '0', anything else is refused. Returns false when refused.
bool hex_input(const char* text, char* work) {
  // No terminator is written after the kept digits, so work must come in zero-filled and hold the
  // text's length plus one.
  std::size_t n = 0;
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    char c = text[i];
    if (hex_value(c) >= 0) {
      work[n++] = c;
    } else if ((c == 'x' || c == 'X') && i > 0 && text[i - 1] == '0' && n > 0) {
      // "0x1F" becomes "1F". The rule holds anywhere in the text, not only at its start: "10x2"
      // becomes "12".
      work[--n] = '\0';
    } else {
      return false;
    }
  }
  return true;
}

template <typename T>
T leading_hex(const char* text) {
  // Stops at the first character that is not a hex digit, so "0x10" gives 0. Digits beyond the
  // width of T push the high ones out: "123456789" read into 32 bits gives 0x23456789.
  T v = 0;
  for (const char* p = text; hex_value(*p) >= 0; ++p) v = static_cast<T>(v * 16 + static_cast<T>(hex_value(*p)));
  return v;
}

long signed_hex(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (is_space(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  unsigned long v = leading_hex<unsigned long>(p);
  // The sign is applied in unsigned arithmetic, where negating any magnitude is defined: "-10"
  // gives -16.
  return static_cast<long>(negative ? 0ul - v : v);
}

// Keeps the characters the filter accepts; one leading white-space character
// is skipped.
template <typename Keep>
void filter(const char* text, char* output, Keep keep) {
  // The write position never passes the read position, so output may be the text itself. Otherwise
  // it needs room for the whole text and its terminator.
  const char* p = text;
  if (is_space(static_cast<unsigned char>(*p))) ++p;
  char* o = output;
  for (; *p != '\0'; ++p)
    if (keep(static_cast<unsigned char>(*p))) *o++ = *p;
  *o = '\0';
}

char* into_static(char* buffer, const char* text, int start, int n) {
  char* part = substring(text, start, n);
  // A refused range leaves buffer as an earlier call on this thread left it.
  if (part == nullptr) return buffer;
  // The extra byte is the terminator of the part.
  std::memcpy(buffer, part, static_cast<std::size_t>(n) + 1);
  CoreFree(part);
  return buffer;
}

// Subtracting the width from the length, instead of adding it to the offset, cannot overflow once
// length is known not to be negative. A 4-byte field in 10 bytes fits at offset 6 but not at 7.
bool field_fits(int length, int offset, int width) { return offset >= 0 && length >= 0 && offset <= length - width; }

std::uint32_t sum_words32(const std::uint8_t* region, int length) {
  std::uint32_t sum = 0;
  // Words are read low byte first, whatever the host's byte order. Bytes after the last whole word
  // are left out: a length of 10 sums only the first 8.
  for (int pos = 0; pos + 4 <= length; pos += 4)
    sum += static_cast<std::uint32_t>(region[pos]) | static_cast<std::uint32_t>(region[pos + 1]) << 8 |
           static_cast<std::uint32_t>(region[pos + 2]) << 16 | static_cast<std::uint32_t>(region[pos + 3]) << 24;
  return sum;
}

void local_time(std::tm* out) {
  std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  localtime_r(&now, out);
}

int dummy_value = 0;

}  // namespace

extern "C" {

// ------------------------------------------------------ identifiers, numbers

int WWNatoi(const char* text, unsigned char* wwn) { return parse_identifier(text, wwn, kWorldWideName); }

int PortIDatoi(const char* text, unsigned char* portId) { return parse_identifier(text, portId, kPortId); }

short CheckLunID(const char* text) {
  const int n = CheckNumber(text);
  // A number the 16-bit result cannot hold is refused, never taken as the
  // negative or wrapped value its low bits make.
  return n < 0 || n > SHRT_MAX ? static_cast<short>(-1) : static_cast<short>(n);
}

// Signs and spaces are refused along with letters, so -1 can only mean a refusal. An empty text
// has no bad character and gives 0.
int CheckNumber(const char* text) {
  if (text == nullptr || !all_digits(text)) return -1;
  return decimal_int(text);
}

int ValidateBinaryString(const char* text) {
  if (text == nullptr) return -1;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p != '0' && *p != '1') return -1;
  return 0;
}

int ValidateHexInput(const char* text, char* output, int size) {
  if (text == nullptr || output == nullptr || size < 0 || std::strlen(text) > static_cast<std::size_t>(size))
    return 135;
  // The digits are gathered in a block of their own, so a refused text leaves output untouched.
  char* work = static_cast<char*>(CoreZMalloc(size + 1));
  if (work == nullptr) return 115;
  if (!hex_input(text, work)) {
    CoreFree(work);
    return 135;
  }
  std::size_t n = std::strlen(work);
  std::memcpy(output, work, n);
  // A result that fills all size bytes gets no terminator: with size 4, "12AB" takes the whole of
  // output, while "0x1" leaves "1" and a terminator. The caller must go by size, not by strlen.
  if (n < static_cast<std::size_t>(size)) output[n] = '\0';
  CoreFree(work);
  return 0;
}

int CheckHexNumber(const char* text) {
  if (text == nullptr) return -1;
  char* work = static_cast<char*>(CoreZMalloc(static_cast<int>(std::strlen(text)) + 1));
  if (work == nullptr) return -1;
  // Runs the same rule as ValidateHexInput and throws the digits away. An empty text passes.
  bool ok = hex_input(text, work);
  CoreFree(work);
  return ok ? 0 : -1;
}

int FillDataPattern(const char* text, unsigned char* output) {
  if (text == nullptr || output == nullptr) return -1;
  std::size_t len = std::strlen(text);
  TCLILogMessage(100, "User hex string=%s", text);
  TCLILogMessage(100, "User hex string len=%d", static_cast<int>(len));
  // A hyphen anywhere switches to three-character steps: "A1-B2" is read at 0 and 3 and gives the
  // bytes A1 and B2.
  std::size_t step = std::strchr(text, '-') != nullptr ? 3 : 2;
  // A single character left at the end makes no pair and is ignored, so "ABC" gives only AB. The
  // caller's output must have room for every pair, as no size is passed.
  for (std::size_t pos = 0, i = 0; pos + 1 < len; pos += step, ++i) {
    int hi = hex_value(text[pos]);
    int lo = hex_value(text[pos + 1]);
    if (hi < 0 || lo < 0) {
      TCLILogMessage(100, "*** %s is not in valid hex format.", text);
      return -1;
    }
    output[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return 0;
}

int bin2dec(const char* text) {
  if (text == nullptr) return -1;
  std::size_t len = std::strlen(text);
  // The whole text is checked first, so nothing is summed or logged digit by digit for a text that
  // is refused.
  for (std::size_t i = 0; i < len; ++i) {
    if (text[i] != '0' && text[i] != '1') {
      TCLILogMessage(100, "Binary should has only 1 and 0!");
      return -1;
    }
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < len; ++i) {
    std::size_t distance = len - 1 - i;
    // A shift by 32 or more is undefined, so digits that far left weigh nothing and the value is
    // the low 32 bits. "1010" gives 8 + 2 = 10.
    std::uint32_t weight = distance < 32 ? 1u << distance : 0;
    int digit = text[i] - '0';
    TCLILogMessage(100, "%d*%d + ", digit, static_cast<int>(weight));
    value += static_cast<std::uint32_t>(digit) * weight;
  }
  return static_cast<int>(value);
}

long TrimHexString(const char* text) {
  if (text == nullptr) return -1;
  std::size_t max_len = std::strlen(text);
  char* copy = static_cast<char*>(CoreZMalloc(static_cast<int>(max_len) + 1));
  if (copy == nullptr) return -1;
  std::size_t n = 0;
  bool hex = false;
  for (const char* p = text; *p != '\0'; ++p) {
    // Only the x itself is dropped and its presence picks the base: "0x10" becomes "010" and is
    // read as hex, giving 16, while "10" is read as decimal and gives 10.
    if (*p == 'x')
      hex = true;
    else
      copy[n++] = *p;
  }
  TCLILogMessage(100, "TrimHexString: pTemp=%s", copy);
  TCLILogMessage(100, "TrimHexString: len=%d maxLen=%d", static_cast<int>(n), static_cast<int>(max_len));
  long value = 0;
  if (n > 0) {
    if (hex) {
      TCLILogMessage(100, "TrimHexString: hex");
      value = HexToLong(copy);
    } else {
      value = std::strtol(copy, nullptr, 10);
    }
  }
  CoreFree(copy);
  return value;
}

int getVersion(char* text) {
  if (text == nullptr) return 0;
  std::size_t len = std::strlen(text);
  char* copy = static_cast<char*>(CoreZMalloc(static_cast<int>(len) + 1));
  if (copy == nullptr) return 0;
  std::memcpy(copy, text, len);
  // The parts of a hostile text may overflow an int: the sum wraps instead.
  unsigned sum = 0;
  char* save = nullptr;
  // strtok_r writes into what it splits, hence the copy. The parts are added, not joined: "1.2.3"
  // gives 6, and a part that does not start with a number adds 0.
  for (char* tok = strtok_r(copy, " .\t\n", &save); tok != nullptr; tok = strtok_r(nullptr, " .\t\n", &save))
    sum += static_cast<unsigned>(std::strtol(tok, nullptr, 10));
  CoreFree(copy);
  // "N/A" goes only where it fits: the text's own buffer is all we know of.
  if (sum == 0 && len >= 3) std::memcpy(text, "N/A", 4);
  return static_cast<int>(sum);
}

// ---------------------------------------------------------------- conversions

unsigned int hexToDec(const char* text) {
  if (text == nullptr) return 0;
  unsigned int value = 0;
  unsigned int weight = 1;
  // Goes from the last digit to the first, so white space may stand anywhere: "1 F" gives 15 + 16
  // = 31. Any other character, an x included, makes the whole result 0.
  for (std::size_t i = std::strlen(text); i > 0; --i) {
    char c = text[i - 1];
    if (is_space(static_cast<unsigned char>(c))) continue;
    int d = hex_value(c);
    if (d < 0) return 0;
    value += static_cast<unsigned int>(d) * weight;
    // After eight digits the weight wraps to 0, so digits further left add nothing.
    weight *= 16;
  }
  return value;
}

// Gives the same result as HexToLong: leading white space and one sign are taken, then digits up
// to the first character that is not hex.
long hexToDec2(const char* text) { return signed_hex(text); }

long HexToLong(const char* text) { return signed_hex(text); }

std::uint32_t HexToULong(const char* text) {
  if (text == nullptr) {
    TCLILogMessage(100, "NULL parameter input!");
    return 0;
  }
  // White space and signs are not skipped here, unlike in HexToLong: " 10" gives 0.
  return leading_hex<std::uint32_t>(text);
}

std::uint64_t HexToULong64(const char* text) {
  if (text == nullptr) {
    TCLILogMessage(100, "NULL parameter input!");
    return 0;
  }
  return leading_hex<std::uint64_t>(text);
}

char* DecToHex(int value, char* output) {
  // The 9 bytes are eight digits and the terminator, which output must have room for. Negative
  // values show their two's complement, so -1 gives FFFFFFFF.
  if (output != nullptr) std::snprintf(output, 9, "%08X", static_cast<unsigned int>(value));
  return output;
}

int int2hex(int value, char* output, int size) {
  if (output == nullptr || size < 1) return -1;
  // The result is the length of the full text, as snprintf reports it, even when it was cut:
  // 0x1234 with size 3 writes "12" and returns 4.
  return std::snprintf(output, static_cast<std::size_t>(size), "%X", static_cast<unsigned int>(value));
}

char* itoa(int value, char* output, int base) {
  if (output == nullptr) return nullptr;
  output[0] = '\0';
  // A base that is not supported, such as 12, leaves an empty text.
  if ((base < 2 || base > 10) && base != 16) return output;
  static const char kDigits[] = "0123456789abcdef";
  char reversed[40];
  int n = 0;
  // The sign is not kept in any base: -1 in base 10 gives 4294967295. The longest result is 32
  // binary digits, so output needs up to 33 bytes.
  unsigned int v = static_cast<unsigned int>(value);
  // Testing after the first digit lets 0 come out as "0" and not as an empty text.
  do {
    reversed[n++] = kDigits[v % static_cast<unsigned int>(base)];
    v /= static_cast<unsigned int>(base);
  } while (v != 0);
  for (int i = 0; i < n; ++i) output[i] = reversed[n - 1 - i];
  output[n] = '\0';
  return output;
}

char* ConvertAsciiStrToHexStr(char* output, const char* text, int, int) {
  if (output == nullptr) return nullptr;
  char* o = output;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p != nullptr && *p != '\0'; ++p) {
    static const char kDigits[] = "0123456789ABCDEF";
    *o++ = kDigits[*p >> 4];
    *o++ = kDigits[*p & 0xF];
  }
  *o = '\0';
  // Points at the terminator, not the start, so a caller can go on appending from there: "AB"
  // writes "4142" and returns output + 4. Output needs two bytes per character and one more.
  return o;
}

int BuildHexStr(const char* text, unsigned char* output, int n) {
  if (text == nullptr || output == nullptr) return -1;
  char* work = static_cast<char*>(CoreZMalloc(n));
  if (work == nullptr) return -1;
  std::snprintf(work, static_cast<std::size_t>(n), "%s", text);
  int value = 0;
  // Takes at most two digits and stops at the terminator, so a short copy is not read past its
  // end: "1F" gives 31 and "7" gives 7. Only output[0] is written.
  for (int i = 0; i < 2 && hex_value(work[i]) >= 0; ++i) value = value * 16 + hex_value(work[i]);
  output[0] = static_cast<unsigned char>(value);
  CoreFree(work);
  return 0;
}

int GetStringWWN(const unsigned char* w, char* output, int size) {
  if (w == nullptr || output == nullptr || size < 1) return -1;
  std::snprintf(output, static_cast<std::size_t>(size), "%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3],
                w[4], w[5], w[6], w[7]);
  // The length actually in output, even after a cut, unlike the result of int2hex. A full name
  // takes 16 digits, so size must be at least 17 for it.
  return static_cast<int>(std::strlen(output));
}

int GetStringPortID(const unsigned char* p, char* output, int size) {
  if (p == nullptr || output == nullptr || size < 1) return -1;
  std::snprintf(output, static_cast<std::size_t>(size), "%02x%02x%02x", p[0], p[1], p[2]);
  return static_cast<int>(std::strlen(output));
}

// ------------------------------------------------ comparison, search, case

int striscmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  // The empty texts are told apart before anything is compared, so two empty texts give -2 and do
  // not count as equal.
  if (*a == '\0') return -2;
  if (*b == '\0') return -3;
  // Equal lengths let the loop below walk both texts while watching only the end of a.
  if (std::strlen(a) != std::strlen(b)) return -4;
  for (; *a != '\0'; ++a, ++b)
    if (to_lower(*a) != to_lower(*b)) return -1;
  return 0;
}

int CheckFileExtension(const char* a, const char* b) { return striscmp(a, b) == 0 ? 0 : 140; }

char* GetFileExtension(const char* name, char* output) {
  if (output == nullptr) return nullptr;
  // Emptied first, so output holds a valid text even when null is returned for a name without an
  // extension.
  output[0] = '\0';
  const char* dot = zvcore::extension_dot(name);
  if (dot == nullptr) return nullptr;
  std::memmove(output, dot + 1, std::strlen(dot + 1) + 1);
  return output;
}

char* strnistr(const char* text, const char* pattern, int caseSensitive) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  if (caseSensitive) return const_cast<char*>(std::strstr(text, pattern));
  char t[256];
  char p[256];
  // Without case, only the first 255 characters of text and pattern are looked at, so a match
  // further on is not found. The case-sensitive search above has no such limit.
  std::size_t tn = strnlen(text, 255);
  std::size_t pn = strnlen(pattern, 255);
  for (std::size_t i = 0; i < tn; ++i) t[i] = to_lower(text[i]);
  for (std::size_t i = 0; i < pn; ++i) p[i] = to_lower(pattern[i]);
  t[tn] = '\0';
  p[pn] = '\0';
  const char* hit = std::strstr(t, p);
  // The same place in the caller's text.
  return hit != nullptr ? const_cast<char*>(text + (hit - t)) : nullptr;
}

char* strtolower(char* text) {
  for (char* p = text; p != nullptr && *p != '\0'; ++p) *p = to_lower(*p);
  return text;
}

char* strtoupper(char* text) {
  for (char* p = text; p != nullptr && *p != '\0'; ++p) *p = to_upper(*p);
  return text;
}

char* strtolwr(char* text) { return strtolower(text); }

// ------------------------------------------------------ trimming, filtering

void RTrim(char* text) {
  if (text == nullptr) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = '\0';
}

void LTrim(char* text) {
  if (text == nullptr) return;
  std::size_t n = std::strlen(text);
  // Source and target overlap, which memcpy does not allow, so the move goes through a second
  // block. When that cannot be had, the text stays untrimmed.
  char* work = static_cast<char*>(CoreZMalloc(static_cast<int>(n) + 1));
  if (work == nullptr) return;
  std::size_t skip = std::strspn(text, " \t");
  // The extra byte carries the terminator along.
  std::memcpy(work, text + skip, n - skip + 1);
  std::memcpy(text, work, n - skip + 1);
  CoreFree(work);
}

void Trim(char* text) {
  RTrim(text);
  // A text of nothing but blanks is already empty after RTrim, which saves LTrim its allocation.
  if (text != nullptr && *text != '\0') LTrim(text);
}

char* RTrimBuf(char* text, char c) {
  if (text == nullptr || c == '\0') return text;
  // The loop below stops at one character, so a text made only of c keeps its first one: "---"
  // trimmed of '-' gives "-".
  std::size_t n = std::strlen(text);
  while (n > 1 && text[n - 1] == c) text[--n] = '\0';
  return text;
}

char* LTrimBuf(char* text, char c) {
  if (text == nullptr || c == '\0') return text;
  char* o = text;
  // Drops c wherever it stands, not only at the left: "a-b-c" without '-' becomes "abc". Writing
  // never overtakes reading, so it works in place.
  for (const char* p = text; *p != '\0'; ++p)
    if (*p != c) *o++ = *p;
  *o = '\0';
  return text;
}

// As LTrimBuf removes every c, the one that RTrimBuf may leave at the front goes too.
char* TrimBuf(char* text, char c) { return LTrimBuf(RTrimBuf(text, c), c); }

int CleanStr(const char* text, char* output) {
  if (text == nullptr || *text == '\0' || output == nullptr) return -1;
  // What goes is control characters outside the white-space range and bytes from 0x7F up.
  filter(text, output, [](int c) { return is_alnum(c) || is_punct(c) || is_space(c); });
  return 0;
}

// Differs from CleanStr only for an empty text, which here gives an empty output and 0 instead of
// -1.
int CleanStr2(const char* text, char* output) {
  if (text == nullptr || output == nullptr) return -1;
  filter(text, output, [](int c) { return is_alnum(c) || is_punct(c) || is_space(c); });
  return 0;
}

int CleanStr3(const char* text, char* output) {
  if (text == nullptr || *text == '\0' || output == nullptr) return -1;
  // Leaves the digits and dots of a text such as "V2.10a", which becomes "2.10".
  filter(text, output, [](int c) { return is_digit(c) || c == '.'; });
  return 0;
}

int CleanDeviceStr(const char* text, char* output) {
  if (text == nullptr || *text == '\0' || output == nullptr) return -1;
  // Clears output before filter reads the text, so unlike in the other Clean functions output must
  // not be the text itself.
  std::memset(output, 0, std::strlen(text));
  filter(text, output,
         [](int c) { return is_alnum(c) || c == '.' || c == '/' || c == '-' || c == '(' || c == ')'; });
  return 0;
}

int StripEndWhiteSpace(const char* text, char* output) {
  if (text == nullptr || *text == '\0' || output == nullptr) return -1;
  // All white space goes, inside the text as well as at its ends, because the filter keeps only
  // letters, digits and punctuation.
  filter(text, output, [](int c) { return is_alnum(c) || is_punct(c); });
  // The second test keeps the suffix from being added to a text that already has it. It is five
  // characters long, so output needs that much room beyond the text and its terminator.
  if (std::strstr(output, "IBM") != nullptr && std::strstr(output, "-2312") == nullptr)
    std::strcat(output, "-2312");
  return 0;
}

int StrSafeCat(char* buffer, int size, const char* text) {
  if (buffer == nullptr || text == nullptr || size < 1) return -1;
  char* work = static_cast<char*>(CoreZMalloc(size + 1));
  if (work == nullptr) return 115;
  // Joined in a block of its own because buffer is both a source and the target. The result is cut
  // to size - 1 characters: "abc" and "defg" with size 6 give "abcde". The strnlen bound keeps the
  // read inside buffer even when it has no terminator.
  std::snprintf(work, static_cast<std::size_t>(size), "%.*s%s", static_cast<int>(strnlen(buffer, size - 1U)), buffer,
                text);
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  std::memcpy(buffer, work, std::strlen(work));
  buffer[size - 1] = '\0';
  CoreFree(work);
  return 0;
}

int StringToArray(const char* text, int length, unsigned char* output) {
  if (text == nullptr || output == nullptr) return -1;
  // Raw bytes are copied without a terminator, and only when the text is exactly length long. With
  // another length output stays as it was, and the result is still 0.
  if (length >= 0 && std::strlen(text) == static_cast<std::size_t>(length))
    std::memcpy(output, text, static_cast<std::size_t>(length));
  return 0;
}

char* substring(const char* text, int start, int n) {
  if (text == nullptr || start < 0 || n < 0) return nullptr;
  std::size_t len = std::strlen(text);
  // Added as size_t, since start + n could overflow an int. For "abcdef", start 2 and n 3 give
  // "cde"; a range that runs past the end is refused, not shortened.
  if (len < static_cast<std::size_t>(start) || len < static_cast<std::size_t>(start) + static_cast<std::size_t>(n))
    return nullptr;
  // The caller owns the block and frees it with CoreFree. Its last byte is never written here, so
  // the result counts on the block being zero-filled.
  char* out = static_cast<char*>(CoreZMalloc(n + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text + start, static_cast<std::size_t>(n));
  return out;
}

// One more byte than the longest result, for its terminator.
char* right(const char* text, int n) {
  // right, left and mid each have their own buffer on each thread, so a result of right survives a
  // call of left but not the next call of right.
  thread_local char result[1025];
  if (n > 1024) return nullptr;
  // Two characters of "abcdef" start at 4 and give "ef". When n is more than the text holds, start
  // is negative and substring refuses it.
  int start = text != nullptr ? static_cast<int>(std::strlen(text)) - n : 0;
  return into_static(result, text, start, n);
}

char* left(const char* text, int n) {
  thread_local char result[1025];
  if (n > 1024) return nullptr;
  return into_static(result, text, 0, n);
}

char* mid(const char* text, int start, int n) {
  thread_local char result[1025];
  if (n > 1024) return nullptr;
  return into_static(result, text, start, n);
}

// ---------------------------------------------------------------- checksums

std::uint8_t ComputeChecksum8(std::uint8_t* region, int length, int offset, std::uint8_t store) {
  if (region == nullptr || !field_fits(length, offset, 1)) return 0;
  TCLILogMessage(100, "ComputeChecksum8:  Check sum idx = %d", offset);
  TCLILogMessage(100, "ComputeDataChecksum: pBuff[%d]: 0x%x\n", offset, region[offset]);
  // The field must count as zero in the sum, whatever checksum it held before. It stays zero when
  // store is 0, so region is changed either way.
  region[offset] = 0;
  TCLILogMessage(100, "ComputeDataChecksum: pBuff[%d]: 0x%x\n", offset, region[offset]);
  std::uint8_t sum = 0;
  for (int i = 0; i < length - 1; ++i) sum = static_cast<std::uint8_t>(sum + region[i]);
  // The two's complement brings the total to zero in eight bits: a sum of 0x2C gives 0xD4, and the
  // two add up to 0x100.
  std::uint8_t checksum = static_cast<std::uint8_t>(0u - sum);
  if (store) region[offset] = checksum;
  TCLILogMessage(100, "ComputeDataChecksum: Checksum = 0x%x", checksum);
  return checksum;
}

std::uint16_t ComputeChecksum16(std::uint8_t* region, int length, int offset, std::uint8_t store) {
  if (region == nullptr || !field_fits(length, offset, 2)) return 0;
  TCLILogMessage(100, "ComputeChecksum16:  Check sum idx = %d", offset);
  for (int i = offset; i < offset + 2; ++i) {
    TCLILogMessage(100, "ComputeChecksum16: pBuff[%d]: 0x%x", i, region[i]);
    region[i] = 0;
    TCLILogMessage(100, "ComputeChecksum16: pBuff[%d]: 0x%x", i, region[i]);
  }
  std::uint16_t sum = 0;
  // Words are taken low byte first from the start of the region: the bytes 34 12 count as 0x1234.
  // An odd byte at the end is not summed.
  for (int pos = 0; pos + 2 <= length; pos += 2)
    sum = static_cast<std::uint16_t>(sum + (region[pos] | region[pos + 1] << 8));
  std::uint16_t checksum = static_cast<std::uint16_t>(0u - sum);
  if (store) {
    // Stored low byte first, the order in which the sum reads it: a checksum of 0xEDCC is written
    // as CC ED.
    region[offset] = static_cast<std::uint8_t>(checksum);
    region[offset + 1] = static_cast<std::uint8_t>(checksum >> 8);
  }
  TCLILogMessage(100, "ComputeChecksum16: Checksum = 0x%x", checksum);
  return checksum;
}

std::uint32_t ComputeChecksum32(std::uint8_t* region, int length, int offset, std::uint8_t store) {
  if (region == nullptr || !field_fits(length, offset, 4)) return 0;
  TCLILogMessage(100, "ComputeChecksum32:  Size=0x%x Check sum idx = %d", length, offset);
  // As in the narrower checksums, the field is zeroed before the sum and stays so when store is 0.
  for (int i = offset; i < offset + 4; ++i) {
    TCLILogMessage(100, "ComputeChecksum32: pBuff[%d]: 0x%x", i, region[i]);
    region[i] = 0;
    TCLILogMessage(100, "ComputeChecksum32: pBuff[%d]: 0x%x", i, region[i]);
  }
  std::uint32_t sum = sum_words32(region, length);
  TCLILogMessage(100, "ComputeDataChecksum: realchecksum=0x%x", sum);
  std::uint32_t checksum = 0u - sum;
  TCLILogMessage(100, "ComputeDataChecksum: ~realchecksum=0x%x", checksum);
  // Afterwards VerifyChecksum32 gives 0 over the same length if offset is a multiple of 4. At
  // another offset the field straddles two summed words and the total need not come to zero.
  if (store)
    for (int i = 0; i < 4; ++i) region[offset + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
  TCLILogMessage(100, "ComputeChecksum32: Checksum = 0x%x", checksum);
  return checksum;
}

std::uint32_t VerifyChecksum32(const std::uint8_t* region, int length, int offset) {
  if (region == nullptr) return 0;
  TCLILogMessage(100, "VerifyChecksum32:  Size=0x%x ", length);
  // The offset serves only the log line, so one that does not fit is passed over and the sum is
  // still made.
  if (field_fits(length, offset, 4)) {
    std::uint32_t current = static_cast<std::uint32_t>(region[offset]) |
                            static_cast<std::uint32_t>(region[offset + 1]) << 8 |
                            static_cast<std::uint32_t>(region[offset + 2]) << 16 |
                            static_cast<std::uint32_t>(region[offset + 3]) << 24;
    TCLILogMessage(100, "VerifyChecksum32: Current check sum: 0x%x", current);
  }
  // The stored checksum is part of the sum, so a region that checks out gives 0 and any other
  // result is the amount it is off by.
  std::uint32_t sum = sum_words32(region, length);
  if (sum != 0) TCLILogMessage(100, "VerifyChecksum32: Not equal 0!!");
  TCLILogMessage(100, "VerifyChecksum32: realchecksum=0x%x", sum);
  TCLILogMessage(100, "VerifyChecksum32: Checksum = 0x%x", sum);
  return sum;
}

// ------------------------------------------------------------ bits and bytes

int swapshort(int value) {
  // The cast to 16 bits carries the sign into the result: 0x00FF becomes 0xFF00 and is returned as
  // -256, where swapData returns 65280.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(((value & 0xFF) << 8) | ((value >> 8) & 0xFF)));
}

int swapData(int value) { return ((value & 0xFF) << 8) | ((value >> 8) & 0xFF); }

std::uint32_t swapint(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

int Chg_Endian(unsigned char* bytes, int count) {
  // Swaps from both ends inwards, so the middle byte of an odd count stays. The result is the
  // number of swaps for that count, also when bytes is null and none were made.
  for (int i = 0; bytes != nullptr && i < count / 2; ++i) {
    unsigned char t = bytes[i];
    bytes[i] = bytes[count - 1 - i];
    bytes[count - 1 - i] = t;
  }
  return count / 2;
}

int GetMSB(unsigned int value) {
  int msb = 0;
  // Counts the shifts needed to bring the value down to 1: 0x50 takes six, so its highest set bit
  // is 6. Both 0 and 1 give 0.
  while (value > 1) {
    value >>= 1;
    ++msb;
  }
  return msb;
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int findbit(int value, int bit, int wide) {
  // wide picks between the 16 bits of a word and the 8 bits of a byte; a bit outside the range
  // gives -1, which is neither answer.
  if (bit < 0 || bit > (wide ? 15 : 7)) return -1;
  int set = (value >> bit) & 1;
  TCLILogMessage(100, set ? "findbit: Bit %d is 1" : "findbit: Bit %d is 0", bit);
  return set;
}

// The bit number is taken modulo 32, since a larger shift is undefined: 33 sets bit 1 and -1 sets
// bit 31. bit_clr and bit_tst count the same way.
std::uint32_t bit_set(std::uint32_t* word, int bit) {
  if (word == nullptr) return 0;
  *word |= 1u << (static_cast<unsigned int>(bit) % 32u);
  return *word;
}

std::uint32_t bit_clr(std::uint32_t* word, int bit) {
  if (word == nullptr) return 0;
  *word &= ~(1u << (static_cast<unsigned int>(bit) % 32u));
  return *word;
}

std::uint32_t bit_tst(const std::uint32_t* word, int bit) {
  if (word == nullptr) return 0;
  // Gives the bit in its place, not 1: a set bit 4 comes back as 0x10. Test for nonzero.
  return *word & (1u << (static_cast<unsigned int>(bit) % 32u));
}

std::uint32_t ReverseBits(std::uint32_t value, int n) {
  if (n < 0) return value;
  // Inverts bits 0 to n and keeps their order: n of 3 makes the mask 15, which turns 0101 into
  // 1010. From 31 on the mask is written out, because larger shifts are undefined.
  std::uint32_t mask = n >= 31 ? 0xFFFFFFFFu : (2u << n) - 1u;
  return value ^ mask;
}

float intBitsToFloat(std::uint32_t bits) {
  int e = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t f = bits & 0x7FFFFF;
  double v;
  // Infinities and NaNs have this exponent and come out as the largest finite float, with their
  // sign kept.
  if (e == 255)
    v = 3.4028235e38;
  else if (e == 0)
    v = std::ldexp(static_cast<double>(f), -149);
  else
    v = std::ldexp(static_cast<double>(f + 0x800000u), e - 150);
  return static_cast<float>((bits & 0x80000000u) != 0 ? -v : v);
}

// --------------------------------------------------- dump, time and keyboard

void HexDump(const unsigned char* bytes, int length) { zvcore::hex_dump(bytes, length, false); }

void PrintTimeStamp(void) {
  std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  char text[64];
  // The text from ctime_r already ends in a newline, so none is added.
  if (ctime_r(&now, text) != nullptr) tcfxPrint(text);
}

int msleep(int milliseconds) {
  zv::sleep_ms(static_cast<unsigned int>(milliseconds));
  return 1;
}

// A zero wait returns at once with 0; after a real one the result is the 1 of msleep.
int OSSMSleep(int milliseconds) { return milliseconds != 0 ? msleep(milliseconds) : 0; }

int GetEnterKeystroke(void) {
  int c;
  do {
    zvcli::await_input();
    // Held in an int so that EOF stays distinct from every character. Ending on EOF keeps a closed
    // input from looping for ever.
    c = std::getchar();
  } while (c != '\n' && c != EOF);
  std::fflush(stdin);
  return 0;
}

void DummyFunction(void) { dummy_value = 100; }

// -------------------------------------------------------------------- files

int isFileExists(const char* path) {
  std::FILE* f = zvcore::open_file(path, "r");
  if (f == nullptr) return 0;
  std::fclose(f);
  return 1;
}

int IsFileExist(const char* path) {
  char mapped[zvcore::kPathMax];
  struct stat st{};
  // Asks for the file's status instead of opening it, so no read permission on the file itself is
  // needed. stat follows links, so a link to a regular file counts.
  return zvcore::map_path(path, mapped, sizeof mapped) != nullptr && stat(mapped, &st) == 0 && S_ISREG(st.st_mode)
             ? 1
             : 0;
}

int isDirExists(const char* path) {
  char mapped[zvcore::kPathMax];
  struct stat st{};
  return zvcore::map_path(path, mapped, sizeof mapped) != nullptr && stat(mapped, &st) == 0 &&
                 (st.st_mode & 0x4000) != 0
             ? 1
             : 0;
}

int getFileSize(const char* path, int* size) {
  std::FILE* f = zvcore::open_file(path, "rb");
  if (f == nullptr) return 1;
  // Sized by the open file's status: a seek to the end would read its last
  // block, and sizing a file reads none of it.
  struct stat st {};
  // The INT_MAX limit keeps the cast for *size exact. On either error code *size is left as it
  // was.
  if (fstat(fileno(f), &st) != 0 || st.st_size < 0 || st.st_size > INT_MAX) {
    std::fclose(f);
    return 13;
  }
  const long end = static_cast<long>(st.st_size);
  std::fclose(f);
  if (size != nullptr) *size = static_cast<int>(end);
  TCLILogMessage(100, "getFileSize: File size=%d", static_cast<int>(end));
  return 0;
}

int filesize(FILE* file) {
  if (file == nullptr) return 0;
  long here = std::ftell(file);
  long end = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
  // Puts the stream back where the caller had it, so a read in progress can go on after the
  // measuring.
  if (here >= 0) std::fseek(file, here, SEEK_SET);
  // 0 stands both for an empty file and for one that cannot be measured or is too large for an
  // int.
  return end >= 0 && end <= INT_MAX ? static_cast<int>(end) : 0;
}

int GetBinaryFileSize(const char* path) {
  std::FILE* f = zvcore::open_file(path, "rb");
  if (f == nullptr) return 0;
  int size = filesize(f);
  std::fclose(f);
  return size;
}

namespace {

// A whole file put in place of the one at path: written beside it and renamed
// over it once it is on disk, so a failed write keeps the old file and a link
// or device at the name is refused. 0, 1 when the file cannot be made, 3 when
// its bytes did not all reach the disk.
int replace_whole_file(const char* path, const unsigned char* bytes, int length) {
  char mapped[zvcore::kPathMax];
  if (zvcore::map_path(path, mapped, sizeof mapped) == nullptr) return 1;
  zvcli::begin_change();
  zv::SafeWriter out;
  if (const zv::FileStatus s = out.open(mapped); s != zv::FileStatus::ok) {
    TCLILogMessage(100, "replace_whole_file: %s %s", path, zv::file_status_text(s));
    return 1;
  }
  // The result of write is not looked at here; the status of commit alone decides between 0 and 3.
  // With no bytes an empty file is committed.
  if (bytes != nullptr && length > 0) out.write(bytes, static_cast<std::size_t>(length));
  if (const zv::FileStatus s = out.commit(); s != zv::FileStatus::ok) {
    TCLILogMessage(100, "replace_whole_file: %s %s", path, zv::file_status_text(s));
    return 3;
  }
  return 0;
}

}  // namespace

// A null or empty buffer still replaces the file, with an empty one, where WriteBufferToFile in a
// plain "w" mode refuses and keeps the old file.
int saveBufferToFile(const unsigned char* bytes, int length, const char* path) {
  return replace_whole_file(path, bytes, length);
}

int WriteBufferToFile(const char* path, const char* mode, const unsigned char* bytes, int length) {
  // Only a plain write mode such as "w" or "wb" is turned into a whole replacement. Appending and
  // the '+' modes need the existing file or a stream of that mode, so they go through open_file
  // below.
  if (mode != nullptr && mode[0] == 'w' && std::strchr(mode, '+') == nullptr) {
    // Nothing to write is no file written: the old one stays.
    if (bytes == nullptr || length <= 0) {
      TCLILogMessage(100, "WriteBufferToFile: nothing to write to file %s!", path != nullptr ? path : "");
      return 3;
    }
    const int rc = replace_whole_file(path, bytes, length);
    if (rc == 1) TCLILogMessage(100, "WriteBufferToFile: Unable to open file %s for writing!", path != nullptr ? path : "");
    else if (rc != 0) TCLILogMessage(100, "WriteBufferToFile: Error writing %d bytes to file %s!", length, path);
    else TCLILogMessage(100, "WriteBufferToFile: Number of bytes written %d", length);
    return rc;
  }
  std::FILE* f = mode != nullptr ? zvcore::open_file(path, mode) : nullptr;
  if (f == nullptr) {
    TCLILogMessage(100, "WriteBufferToFile: Unable to open file %s for writing!", path != nullptr ? path : "");
    return 1;
  }
  // n is 0 for a null or empty buffer, which counts as a failed write below, though by then the
  // file has been opened in the given mode.
  std::size_t n = bytes != nullptr && length > 0 ? std::fwrite(bytes, 1, static_cast<std::size_t>(length), f) : 0;
  // Buffered bytes may reach the file only at the close, so its result counts as part of the
  // write.
  bool closed = std::fclose(f) == 0;
  // A short write or a failed flush is a failed write, not a success.
  if (n == 0 || n < static_cast<std::size_t>(length) || !closed) {
    TCLILogMessage(100, "WriteBufferToFile: Error writing %d bytes to file %s!", length, path);
    return 3;
  }
  TCLILogMessage(100, "WriteBufferToFile: Number of bytes written %d", static_cast<int>(n));
  return 0;
}

int ConvertDosFileToUnixFile(FILE* in, FILE* out, int flag) {
  if (in == nullptr || out == nullptr) return 15;
  // True while a '\r' has been read but not written, because only the next character tells whether
  // it belongs to a line end. Used only when flag is 0.
  bool held = false;
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    bool ok = true;
    if (flag) {
      // With flag set, every '\r' is dropped, whether or not a '\n' follows it.
      if (c != '\r') ok = std::fputc(c, out) != EOF;
    } else if (held && c == '\n') {
      held = false;
      ok = std::fputc('\n', out) != EOF;
    } else {
      // The held '\r' was not part of a line end after all and is written late. In "a\r\r\n" the
      // first one comes out here, the second is held and then dropped before the '\n', leaving
      // "a\r\n".
      if (held) ok = std::fputc('\r', out) != EOF;
      held = c == '\r';
      if (ok && !held) ok = std::fputc(c, out) != EOF;
    }
    if (!ok) {
      TCLILogMessage(100, "ConvertDosFileToUnixFile: Failed to convert file!");
      return 15;
    }
  }
  return 0;
}

int ConvertUnixFileToDosFile(FILE* in, FILE* out, int flag) {
  if (in == nullptr || out == nullptr) return 15;
  int previous = EOF;
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    bool ok = true;
    // With flag 0 a '\n' that already follows a '\r' is left alone, so converting a DOS file again
    // changes nothing. With flag set a '\r' is put before every '\n' regardless.
    if (c == '\n' && (flag || previous != '\r')) ok = std::fputc('\r', out) != EOF;
    if (ok) ok = std::fputc(c, out) != EOF;
    if (!ok) {
      TCLILogMessage(100, "Failed to convert file!");
      return 15;
    }
    previous = c;
  }
  return 0;
}

int IsBinary(const unsigned char* bytes, int n) {
  // One zero byte is enough to call the bytes binary; a null or empty buffer counts as text.
  for (int i = 0; bytes != nullptr && i < n; ++i)
    if (bytes[i] == 0) return 1;
  return 0;
}

int FileBinary(FILE* file) {
  if (file == nullptr) return -1;
  // Also clears an earlier error on the stream, so ferror below speaks only of this read. The
  // caller's position is not put back.
  std::rewind(file);
  unsigned char buffer[8192];
  // Only the first 8192 bytes are judged, so a zero byte further on goes unnoticed.
  std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
  if (std::ferror(file)) return -1;
  return IsBinary(buffer, static_cast<int>(n));
}

void* CoreRMalloc(void* block, int size) {
  // On failure, or with a size that is not positive, the old block is not freed and still belongs
  // to the caller.
  void* grown = size > 0 ? std::realloc(block, static_cast<std::size_t>(size)) : nullptr;
  if (grown == nullptr) {
    TCLILogMessage(100, "Unable to allocate memory!");
    return nullptr;
  }
  // The whole block is cleared, including what realloc carried over, so unlike with realloc the
  // old contents are lost.
  std::memset(grown, 0, static_cast<std::size_t>(size));
  return grown;
}

char* BuildFileName(char* output, const char* middle, const char* extension, int size) {
  if (output == nullptr) return nullptr;
  if (size < 1) return output;
  std::tm local{};
  local_time(&local);
  char stamp[64];
  // The stamp is month, day and year, then the time, and ends in the dot before the extension,
  // which is therefore passed without one. strftime leaves the array unspecified when it returns
  // 0, hence the reset.
  if (std::strftime(stamp, sizeof stamp, "_%m%d%Y_%H%M%S.", &local) == 0) stamp[0] = '\0';
  char tail[320];
  std::snprintf(tail, sizeof tail, "%s%s", stamp, extension != nullptr ? extension : "");
  if (middle != nullptr)
    std::snprintf(output, static_cast<std::size_t>(size), "%s%s%s", OSSGetHostName(), middle, tail);
  else
    std::snprintf(output, static_cast<std::size_t>(size), "%s%s", OSSGetHostName(), tail);
  return output;
}

}  // extern "C"

namespace zvcore {

const char* extension_dot(const char* name) {
  if (name == nullptr) return nullptr;
  // Only the last part of the path is searched, so the dot in "dir.d/name" is not taken for an
  // extension. Of several dots the last one counts.
  const char* slash = std::strrchr(name, '/');
  return std::strrchr(slash != nullptr ? slash + 1 : name, '.');
}

void hex_dump(const unsigned char* bytes, int length, bool markup) {
  char piece[64];
  std::snprintf(piece, sizeof piece, "          %02x ", 0);
  tcfxDiagnosticsPrint(piece);
  for (int col = 1; col <= 15; ++col) {
    std::snprintf(piece, sizeof piece, "%02X ", col);
    if (col == 15)
      tcfxPrint(piece);
    else
      tcfxDiagnosticsPrint(piece);
  }
  // Null bytes or a length that is not positive print the column heads and the closing offset,
  // with no rows between them.
  int total = bytes != nullptr && length > 0 ? length : 0;
  for (int off = 0; off < total; off += 16) {
    int n = total - off < 16 ? total - off : 16;
    std::snprintf(piece, sizeof piece, "%08x  ", static_cast<unsigned int>(off));
    tcfxDiagnosticsPrint(piece);
    for (int i = 0; i < n; ++i) {
      std::snprintf(piece, sizeof piece, "%02X ", bytes[off + i]);
      tcfxDiagnosticsPrint(piece);
    }
    std::snprintf(piece, sizeof piece, "%*s", 17 - n, "");
    tcfxDiagnosticsPrint(piece);
    // A string and not piece, because an escaped character takes up to five places and sixteen of
    // them would need 80, more than piece holds.
    std::string chars;
    for (int i = 0; i < n; ++i) {
      unsigned char c = bytes[off + i];
      if (markup && c == '&')
        chars += "&amp;";
      else if (markup && c == '<')
        chars += "&lt;";
      else if (markup && c == '>')
        chars += "&gt;";
      else
        chars += c >= 0x20 && c <= 0x7F ? static_cast<char>(c) : '.';
    }
    tcfxDiagnosticsPrint(chars.c_str());
    tcfxDiagnosticsPrint("\n");
  }
  // The closing offset is the length rounded up to a full row: 20 bytes give 32, printed as
  // 000020.
  std::snprintf(piece, sizeof piece, "%06X  \n", static_cast<unsigned int>((total + 15) / 16 * 16));
  tcfxDiagnosticsPrint(piece);
}

}  // namespace zvcore
