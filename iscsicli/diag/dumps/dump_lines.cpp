// The line forms of the structure dumps: one form per field type, the block
// form of byte arrays, their comparison forms, and the bit strings the
// unsigned lines carry.
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/addrtext/addrtext.h"
#include "diag/dumps/dumps.h"
#include "support/tcix_log.h"
#include "zv/export.h"

namespace {

// Formats one field value at a time into trace lines that begin with the instance, the caller's
// word and the field's label. The plain forms check their input, build any digit or byte text, and
// hand the line to trace_LogMessage. The comparison forms call their plain form for the current
// value and, if the previous one differs, write a warning marker and call it again for the
// previous value. Binary digits come from two static buffers that the next call overwrites, so a
// line may use each buffer only once.
constexpr int kRawShown = 768;
// A byte takes five characters, "0x%02x ", so this holds 38 bytes (190 characters) and the
// terminator.
constexpr std::size_t kTargetAddrText = 193;

// One character per bit and a terminator: 64 + 1 here, 32 + 1 below. A larger max_size in the
// callers of bin_str needs a larger buffer.
char g_bin64[65];
char g_bin32[33];

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// The null for other sizes is a signal: dump_unsigned writes no line when it gets one.
const char* type_name(int size) {
  switch (size) {
    case 1: return "SD_UINT8";
    case 2: return "SD_UINT16";
    case 4: return "SD_UINT32";
    case 8: return "SD_UINT64";
    default: return nullptr;
  }
}

// Both variants share the digit walk; only the buffer and its cap differ.
char* bin_str(char* out, std::size_t cap, int max_size, int size, std::uint64_t value) {
  out[0] = '\0';
  if (size <= 0 || size > max_size) return out;
  char hex[17];
  // The width pads but doesn't cut, and the loop reads from the left, so the value must fit in
  // size bytes. The lowercase conversion matters too, because the digit test below knows only a to
  // f.
  std::snprintf(hex, sizeof hex, "%0*" PRIx64, size * 2, value);
  static const char* const kNibbles[16] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                           "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};
  std::size_t used = 0;
  for (int i = 0; i < size * 2; ++i) {
    // With the present buffers this doesn't trigger: 8 bytes need 64 characters, exactly cap - 1.
    // It guards against a buffer and max_size that no longer match.
    if (used + 4 > cap - 1) {
      out[0] = '\0';
      return out;
    }
    const char c = hex[i];
    const char* bits = "????";
    if (c >= '0' && c <= '9') bits = kNibbles[c - '0'];
    else if (c >= 'a' && c <= 'f') bits = kNibbles[c - 'a' + 10];
    std::memcpy(out + used, bits, 4);
    used += 4;
    out[used] = '\0';
  }
  return out;
}

// The decimal value of a one-character text.
int sump_a_to_i(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

}  // namespace

extern "C" {

ZV_API char* dump_get_bin_str(int size, std::uint64_t value) {
  return bin_str(g_bin64, sizeof g_bin64, 8, size, value);
}

ZV_API char* dump_get_bin_str_32(int size, std::uint32_t value) {
  return bin_str(g_bin32, sizeof g_bin32, 4, size, value);
}

// Adds up from the last character, doubling the weight at each step: "101" gives 1 + 0 + 4 = 5. A
// character that is no digit counts as 0 but still takes a place, and digits above 1 count with
// their full value, so "12" gives 4. Beyond 64 characters the weight has become 0 and the leading
// ones add nothing.
ZV_API std::uint64_t get_value_of_bin_str(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  std::uint64_t value = 0;
  std::uint64_t weight = 1;
  for (std::size_t i = std::strlen(text); i-- > 0;) {
    value += static_cast<std::uint64_t>(sump_a_to_i(text[i])) * weight;
    weight <<= 1;
  }
  return value;
}

// Clears the whole buffer first, so the bytes behind the text are zero. A text that is too long is
// cut to size - 1 characters, while the result still tells the full length needed.
ZV_API int dump_mksprintf(char* buffer, std::size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0) return 0;
  std::memset(buffer, 0, size);
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buffer, size, format, ap);
  va_end(ap);
  return n;
}

ZV_API int dump_is_printable(char c) {
  // As signed values, bytes from 0x80 up are negative and so fall outside 32 to 126.
  const signed char s = static_cast<signed char>(c);
  return s >= 32 && s <= 126 ? 1 : 0;
}

// Checks the full length, not just up to a terminator: "abc" in a field of 4 bytes fails on its
// zero byte. Null and empty texts count as not printable, which sends dump_str to its mixed form.
ZV_API int dump_all_printable(const char* text, int length) {
  if (text == nullptr || text[0] == '\0') return 0;
  for (int i = 0; i < length; ++i)
    if (dump_is_printable(text[i]) == 0) return 0;
  return 1;
}

ZV_API char* dump_build_ipaddr_str(std::uint16_t type, const ISCSIIPADDR* address, char* buffer) {
  if (buffer == nullptr) return nullptr;
  buffer[0] = '\0';
  if (address == nullptr) return buffer;
  if (type == 1) return ipv6addr_build_ipv6_str_compact(address->IPAddress, 0, buffer);
  // Each type other than 1 is shown as dotted IPv4 from the first four bytes. The buffer must have
  // room for at least 40 bytes.
  std::snprintf(buffer, 40, "%d.%d.%d.%d", address->IPAddress[0], address->IPAddress[1], address->IPAddress[2],
                address->IPAddress[3]);
  return buffer;
}

// Value 5 of size 1 ends in "=0x5(5)(00000101)". Eight-byte values get the hexadecimal part alone,
// which is why they leave before the cast to 32 bits.
ZV_API void dump_unsigned(int instance, int level, std::uint64_t value, int size, const char* label,
                          const char* word) {
  const char* type = type_name(size);
  if (type == nullptr) return;
  if (size == 8) {
    trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s %s %s =0x%" PRIx64 "\n", instance, text_or_empty(word),
                     type, text_or_empty(label), value);
    return;
  }
  const auto low = static_cast<std::uint32_t>(value);
  trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s %s %s =0x%x(%u)(%s)\n", instance, text_or_empty(word), type,
                   text_or_empty(label), low, low, dump_get_bin_str(size, value));
}

ZV_API void dump_unsigned_cmp(int instance, int level, std::uint64_t value, int size, const char* label,
                              std::uint64_t previous, const char* word) {
  dump_unsigned(instance, level, value, size, label, word);
  // The full 64 bits are compared, whatever the size. The marker goes out at warning level, while
  // both value lines keep the caller's level.
  if (value == previous) return;
  trace_LogMessage(__LINE__, __FILE__, TCIX_LVL_WARNING, "*** MODIFIED Value %s; Previous value follows:\n",
                   text_or_empty(label));
  dump_unsigned(instance, level, previous, size, label, word);
}

// The hexadecimal part is the two's complement pattern, so -1 shows as 0xffffffff(-1). The size
// argument is accepted but not used.
ZV_API void dump_int(int instance, int level, std::int32_t value, int, const char* label, const char* word) {
  trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s %s %s =0x%x(%d)\n", instance, text_or_empty(word), "int",
                   text_or_empty(label), static_cast<unsigned>(value), value);
}

// The hexadecimal part is the value's bit pattern: it tells a value the
// decimal part rounds apart from its neighbours.
ZV_API void dump_float(int instance, int level, float value, int, const char* label, const char* word) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  // Copying the bytes keeps the pattern; a cast would convert the number. With IEEE 754 floats,
  // 1.5 shows as 0x3fc00000(1.500000).
  std::memcpy(&bits, &value, sizeof bits);
  trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s %s %s =0x%x(%f)\n", instance, text_or_empty(word), "int",
                   text_or_empty(label), bits, static_cast<double>(value));
}

ZV_API void dump_targetAddr(int instance, int level, const std::uint8_t* bytes, int length, const char* label,
                            const char* word) {
  char text[kTargetAddrText] = "";
  std::size_t used = 0;
  // Six is the five characters of a byte plus the terminator. Stopping before a byte that doesn't
  // fit keeps used within the buffer, since snprintf reports the full length even when it cuts.
  for (int i = 0; bytes != nullptr && i < length && used + 6 <= kTargetAddrText; ++i)
    used += static_cast<std::size_t>(std::snprintf(text + used, sizeof text - used, "0x%02x ", bytes[i]));
  trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s SD_UINT8 %s = %s\n", instance, text_or_empty(word),
                   text_or_empty(label), text);
}

ZV_API void dump_hex_str(int instance, int level, const std::uint8_t* bytes, int length, const char* label,
                         const char* word) {
  // Null bytes or a negative length become an empty list, which still gets its line with [0].
  if (length < 0 || (bytes == nullptr && length > 0)) length = 0;
  // Five characters a byte are written, so six a byte plus one leaves spare room. At length 0 this
  // is still one byte, enough for the terminator.
  const std::size_t size = 6 * static_cast<std::size_t>(length) + 1;
  char* text = static_cast<char*>(std::malloc(size));
  if (text == nullptr) return;
  text[0] = '\0';
  std::size_t used = 0;
  for (int i = 0; i < length; ++i)
    used += static_cast<std::size_t>(std::snprintf(text + used, size - used, "0x%02x ", bytes[i]));
  trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s %s[%d] = %s\n", instance, text_or_empty(word),
                   text_or_empty(label), length, text);
  std::free(text);
}

// A printable text is shown as it stands, but never past its length: a
// field filled to its end has no terminator inside the record.
ZV_API void dump_str(int instance, int level, const char* text, int length, const char* label, const char* word) {
  if (length < 0) length = 0;
  std::string head = "inst " + std::to_string(instance) + " " + text_or_empty(word) + " SD_UINT8 " +
                     text_or_empty(label) + "[" + std::to_string(length) + "] =";
  if (dump_all_printable(text, length) != 0) {
    const std::size_t n = strnlen(text, static_cast<std::size_t>(length));
    // The head goes through "%s" rather than serving as the format, so a percent sign in a label
    // stays plain text. The precision stops the read at the field's end.
    trace_LogMessage(__LINE__, __FILE__, level, "%s\"%.*s\"\n", head.c_str(), static_cast<int>(n), text);
    return;
  }
  // An unprintable byte takes exactly six characters, "(0x00)" for a zero, so this is the worst
  // case plus the terminator. Shortening it would cut texts made of such bytes.
  const std::size_t size = 6 * static_cast<std::size_t>(length) + 1;
  char* shown = static_cast<char*>(std::malloc(size));
  if (shown == nullptr) {
    trace_LogMessage(__LINE__, __FILE__, level, "%s\"%s\"\n", head.c_str(), "Contains Unprintable chars");
    return;
  }
  shown[0] = '\0';
  std::size_t used = 0;
  for (int i = 0; text != nullptr && i < length; ++i) {
    if (dump_is_printable(text[i]) != 0)
      used += static_cast<std::size_t>(std::snprintf(shown + used, size - used, "%c", text[i]));
    else
      used += static_cast<std::size_t>(
          std::snprintf(shown + used, size - used, "(0x%02x)", static_cast<unsigned char>(text[i])));
  }
  trace_LogMessage(__LINE__, __FILE__, level, "%s\"%s\"\n", head.c_str(), shown);
  std::free(shown);
}

ZV_API void dump_ISCSIIPADDR(int instance, int level, const ISCSIIPADDR* address, const char* label,
                             const char* word) {
  if (address == nullptr) return;
  ISCSIIPADDR a;
  std::memcpy(&a, address, sizeof a);
  word = text_or_empty(word);
  label = text_or_empty(label);
  // Type and Reserved go out in separate calls because both take their bits from the one buffer of
  // dump_get_bin_str_32.
  trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s %s.Type =0x%x(%u)(%s)\n", instance, word, label,
                   static_cast<unsigned>(a.Type), static_cast<unsigned>(a.Type), dump_get_bin_str_32(2, a.Type));
  trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s %s.Reserved =0x%x(%u)(%s)\n", instance, word, label,
                   static_cast<unsigned>(a.Reserved), static_cast<unsigned>(a.Reserved),
                   dump_get_bin_str_32(2, a.Reserved));
  char text[64] = "";
  dump_build_ipaddr_str(a.Type, &a, text);
  const std::uint8_t* b = a.IPAddress;
  // All 16 bytes follow the readable address, so what lies behind the four bytes of an IPv4
  // address is visible as well.
  trace_LogMessage(__LINE__, __FILE__, level,
                   "inst %d %s %s.IPAddress =%s (0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x "
                   "0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x)\n",
                   instance, word, label, text, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10],
                   b[11], b[12], b[13], b[14], b[15]);
}

ZV_API void dump_ISCSIIPADDR_cmp(int instance, int level, const ISCSIIPADDR* address, const char* label,
                                 const ISCSIIPADDR* previous, const char* word) {
  dump_ISCSIIPADDR(instance, level, address, label, word);
  // The whole record is compared, so a change in Reserved alone also brings the marker.
  if (address == nullptr || previous == nullptr || std::memcmp(address, previous, sizeof(ISCSIIPADDR)) == 0) return;
  trace_LogMessage(__LINE__, __FILE__, TCIX_LVL_WARNING, "*** MODIFIED Value %s;Previous value follows:\n",
                   text_or_empty(label));
  dump_ISCSIIPADDR(instance, level, previous, label, word);
}

ZV_API void dump_raw_data(int instance, int level, const void* data, int length, const char* label,
                          const char* word) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Null data is treated as empty: the length line shows 0 and no rows follow.
  if (length < 0 || bytes == nullptr) length = 0;
  word = text_or_empty(word);
  label = text_or_empty(label);
  if (length > kRawShown) {
    trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s Actual Buffer Length %d. Will show only %d \n", instance,
                     word, length, kRawShown);
    length = kRawShown;
  }
  trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s Length Showing = %d\n", instance, word, length);
  // Rounds up to whole rows: 20 bytes give (20 + 15) / 16 = 2 rows. The cap of 768 bytes is 48
  // rows.
  for (int row = 0; row < (length + 15) / 16; ++row) {
    char text[256];
    int used = std::snprintf(text, sizeof text, "  0x%04x : ", row * 16);
    for (int k = 0; k < 16; ++k) {
      const int at = row * 16 + k;
      // Blanks of the same width stand in for the bytes a short last row lacks, so its character
      // column lines up with the rows above.
      used += at < length ? std::snprintf(text + used, sizeof text - used, " %02x", bytes[at])
                          : std::snprintf(text + used, sizeof text - used, "   ");
    }
    used += std::snprintf(text + used, sizeof text - used, "  :  ");
    for (int k = 0; k < 16; ++k) {
      const int at = row * 16 + k;
      char c = ' ';
      // isprint needs a value in the unsigned char range, which the uint8_t bytes give; a plain
      // char could be negative.
      if (at < length) c = std::isprint(bytes[at]) != 0 ? static_cast<char>(bytes[at]) : '.';
      text[used++] = c;
    }
    text[used] = '\0';
    trace_LogMessage(__LINE__, __FILE__, level, "inst %d %s %s: %s\n", instance, word, label, text);
  }
}

ZV_API void dump_raw_data_cmp(int instance, int level, const void* data, int length, const char* label,
                              const void* previous, const char* word) {
  dump_raw_data(instance, level, data, length, label, word);
  // Compares the full length, though only the first 768 bytes are shown. A change behind them
  // gives the marker with two dumps that look alike. Both buffers must hold length bytes.
  if (data == nullptr || previous == nullptr || length <= 0 ||
      std::memcmp(data, previous, static_cast<std::size_t>(length)) == 0)
    return;
  trace_LogMessage(__LINE__, __FILE__, TCIX_LVL_WARNING, "*** MODIFIED Value %s;Previous value follows:\n",
                   text_or_empty(label));
  dump_raw_data(instance, level, previous, length, label, word);
}

// Kept for the port table's entry list; it has nothing of its own to show.
ZV_API void dump_HBA(void) {}

}  // extern "C"
