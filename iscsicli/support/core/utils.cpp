// Operator-input checks, small formatters and the pause of the engine.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "support/tcix_log.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zv/safefile.h"

namespace {

// Checks and converts operator input, formats times, sizes and addresses, and waits for the Enter
// key. The hexadecimal verifiers run checked_hex_digits first, then pad the digits with leading
// zeros and convert them; that order matters because the converters read a stray character as 0.
// Yes and no answers are trimmed in the caller's own buffer before they are compared. Several
// functions return a pointer to static storage, so a result must be used or copied before the next
// call of the same function.
bool all_digits(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // the converters take a stray character as 0; the checks refuse it first
}

// The checks shared by the three hexadecimal verifiers: length within
// [3, max_len], a "0x" prefix, hexadecimal digits after it. Returns the
// digits, or nullptr for 100.
const char* checked_hex_digits(const char* text, std::size_t max_len) {
  if (text == nullptr || *text == '\0') return nullptr;
  std::size_t len = std::strlen(text);
  // Three characters are "0x" and one digit, so a bare "0x" is refused here, without the message
  // about the prefix.
  if (len < 3 || len > max_len) return nullptr;
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    TCIX_LOG(TCIX_LVL_INFO, "Restricted hex string must start with 0x\n");
    return nullptr;
  }
  for (const char* p = text + 2; *p != '\0'; ++p)
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return nullptr;
  return text + 2;
}

// The digits right-aligned to width places with leading zeros.
std::string right_aligned(const char* digits, std::size_t width) {
  std::size_t len = std::strlen(digits);
  // "1F" at width 6 becomes "00001F". Text that is already longer comes back uncut, so callers
  // must limit the length first.
  return len >= width ? std::string(digits) : std::string(width - len, '0') + digits;
}

void trim_in_place(char* text) {
  if (text == nullptr) return;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::size_t len = std::strlen(text);
  while (len > 0 && blank(text[len - 1])) text[--len] = '\0';
  std::size_t start = 0;
  while (blank(text[start])) ++start;
  // The + 1 moves the terminator along with the text.
  if (start > 0) std::memmove(text, text + start, len - start + 1);
}

bool equals_nocase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // Equal only if both strings ended together; "y" against "yes" stops at a terminator on one side
  // and fails.
  return *a == *b;
}

// One line of at most 31 characters from standard input, line feed dropped;
// false at the end of input.
bool read_piece(char (&piece)[32]) {
  if (std::fgets(piece, sizeof piece, stdin) == nullptr) {
    piece[0] = '\0';
    return false;
  }
  piece[std::strcspn(piece, "\n")] = '\0';
  return true;
}

}  // namespace

// Returns 0 for a good number, the reverse of CORE_isNumber. Null, empty text, signs and spaces
// are all refused.
ZV_API int CORE_verifyNumStr(const char* text) { return all_digits(text) ? 0 : TCIX_ERR_INVALID_PARAM; }

ZV_API int CORE_isNumber(const char* text) { return all_digits(text) ? 1 : 0; }

ZV_API int CORE_IsiSCSIGen2ChipSupported(uint32_t device_id) {
  return device_id == 0x8242 || device_id == 0x8342 || device_id == 0x8442 ? 1 : 0;
}

ZV_API uint32_t CoreCalcLunSize(uint32_t blocks, uint32_t block_size) {
  if (block_size == 0) return 0;
  if (block_size > 0xFFFF) return blocks * (block_size >> 20);
  // Gives whole units of 0x100000 bytes. Dividing the unit by the block size first avoids a 32-bit
  // overflow of blocks times block_size: 2097152 blocks of 512 bytes are 2097152 / 2048 = 1024.
  return blocks / (0x100000u / block_size);
}

ZV_API int FileExists(const char* path) {
  if (path == nullptr) return 0;
  std::FILE* f = zv::fopen_regular_read(path);
  // A file that cannot be opened for reading counts as absent.
  if (f == nullptr) return 0;
  std::fclose(f);
  return 1;
}

ZV_API const char* getMACStr(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
  // Six pairs of digits, five dashes and the terminator make 18 bytes.
  static char text[18];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", b0, b1, b2, b3, b4, b5);
  return text;
}

ZV_API tcix_secs_mills_t* add_up_mills(uint32_t secs1, uint32_t mills1, uint32_t secs2, uint32_t mills2) {
  static tcix_secs_mills_t sum;
  // Summed as 64-bit milliseconds so the carry falls out of the division: 1 s 700 ms plus 2 s 600
  // ms is 4300, giving 4 s 300 ms.
  uint64_t total = uint64_t{secs1} * 1000 + mills1 + uint64_t{secs2} * 1000 + mills2;
  sum.secs = static_cast<uint32_t>(total / 1000);
  sum.mills = static_cast<uint32_t>(total % 1000);
  return &sum;
}

ZV_API tcix_mhd_t* secs_to_MHD(uint32_t secs, uint32_t mills) {
  static tcix_mhd_t r;
  // Milliseconds of 1000 or more carry into the seconds: 90061 s and 1500 ms give 1 day, 1 hour, 1
  // minute, 2 s and 500 ms.
  uint64_t total = uint64_t{secs} * 1000 + mills;
  r.mills = static_cast<uint32_t>(total % 1000);
  uint64_t s = total / 1000;
  r.days = static_cast<uint32_t>(s / 86400);
  r.hours = static_cast<uint32_t>(s % 86400 / 3600);
  r.minutes = static_cast<uint32_t>(s % 3600 / 60);
  r.secs = static_cast<uint32_t>(s % 60);
  return &r;
}

// Sets the error flag only for more than 8 digits and never clears it, so the caller must zero it
// beforehand. Null returns 0 without raising it.
ZV_API uint32_t CORE_hex_to_bin_uint32(const char* text, int* error) {
  if (text == nullptr) return 0;
  if (std::strlen(text) >= 9) {
    if (error != nullptr) *error = 1;
    return 0;
  }
  uint32_t v = 0;
  // Each digit shifts the value up by four bits: "1F" is padded to "0000001F" and yields 31.
  for (char c : right_aligned(text, 8)) v = (v << 4) | static_cast<uint32_t>(hex_value(c));
  return v;
}

ZV_API uint8_t bit8_hex_to_bin(const char* text, int* error) {
  if (text == nullptr) return 0;
  // More than two digits would not fit a byte. As in the 32-bit converter, the flag is raised but
  // never cleared.
  if (std::strlen(text) >= 3) {
    if (error != nullptr) *error = 1;
    return 0;
  }
  std::string d = right_aligned(text, 2);
  return static_cast<uint8_t>(hex_value(d[0]) << 4 | hex_value(d[1]));
}

ZV_API int CORE_verifyRestrictedHexStr(const char* text, uint32_t* value) {
  // Cleared before any check, so a refused text leaves 0 behind.
  if (value != nullptr) *value = 0;
  // Ten characters are "0x" and 8 digits, the most that 32 bits can hold.
  const char* digits = checked_hex_digits(text, 10);
  if (digits == nullptr) return TCIX_ERR_INVALID_PARAM;
  int error = 0;
  uint32_t v = CORE_hex_to_bin_uint32(digits, &error);
  if (error != 0) return TCIX_ERR_INVALID_PARAM;
  if (value != nullptr) *value = v;
  return 0;
}

// Digits (at most width of them) right-aligned to width places, two at a
// time into out.
static int hex_to_bytes(const char* digits, std::size_t width, uint8_t* out) {
  // With width 6 the digits "1F" become the bytes 00, 00 and 1F, most significant first.
  std::string d = right_aligned(digits, width);
  int error = 0;
  for (std::size_t i = 0; i < d.size(); i += 2) {
    uint8_t b = bit8_hex_to_bin(d.substr(i, 2).c_str(), &error);
    if (error != 0) return TCIX_ERR_INVALID_PARAM;
    out[i / 2] = b;
  }
  return 0;
}

ZV_API int CORE_verifyFlowLabelHexStr(const char* text, uint8_t* out3) {
  // Seven characters are "0x" and 5 digits, or 20 bits. "0xABCDE" is padded to six digits and
  // gives 0A, BC, DE.
  const char* digits = checked_hex_digits(text, 7);
  if (digits == nullptr || out3 == nullptr) return TCIX_ERR_INVALID_PARAM;
  // Converted into a local array, so out3 stays untouched when the text is refused.
  uint8_t b[3] = {};
  if (hex_to_bytes(digits, 6, b) != 0) return TCIX_ERR_INVALID_PARAM;
  b[0] &= 0x0F;  // a flow label has 20 bits
  std::memcpy(out3, b, 3);
  return 0;
}

ZV_API int CORE_verifyHexStr(const char* text, uint8_t* out, int /*count*/, const char* templ) {
  if (templ == nullptr || out == nullptr) return TCIX_ERR_INVALID_PARAM;
  std::size_t tlen = std::strlen(templ);
  if (tlen < 3) return TCIX_ERR_INVALID_PARAM;
  const char* digits = checked_hex_digits(text, tlen);
  if (digits == nullptr) return TCIX_ERR_INVALID_PARAM;
  // Only the template's length counts: 18 characters allow up to 16 digits and always fill 8
  // bytes, shorter input being padded in front. out needs one byte for every two digit places,
  // rounded up.
  return hex_to_bytes(digits, tlen - 2, out);
}

ZV_API const char* utils_getcwd(void) {
  static char cwd[256];
  // Failure, including a path that does not fit in 256 bytes, gives an empty string, not null.
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  return cwd;
}

ZV_API int utils_theAnswerIsYES(char* answer) {
  if (answer == nullptr) return 0;
  // Trims the caller's buffer itself, so answer must be writable and stays trimmed afterwards.
  trim_in_place(answer);
  return equals_nocase(answer, "y") || equals_nocase(answer, "yes") ? 1 : 0;
}

ZV_API int utils_theAnswerIsNO(char* answer) {
  if (answer == nullptr) return 0;
  trim_in_place(answer);
  return equals_nocase(answer, "n") || equals_nocase(answer, "no") ? 1 : 0;
}

ZV_API int utils_theAnswerIsEMPTY(char* answer) {
  // Null counts as empty here, while the yes and no tests both answer 0 for it.
  if (answer == nullptr) return 1;
  trim_in_place(answer);
  return answer[0] == '\0' ? 1 : 0;
}

// Nothing is trimmed here, so "TRUE" matches but " true" does not.
ZV_API int utils_theAnswerIsTRUE(const char* text) { return text != nullptr && equals_nocase(text, "true") ? 1 : 0; }

ZV_API int utils_theAnswerIsFALSE(const char* text) { return text != nullptr && equals_nocase(text, "false") ? 1 : 0; }

ZV_API const char* utils_get_file_strip_path(const char* path) {
  if (path == nullptr || *path == '\0') return "";
  const char* tail = path;
  // The search starts at the second character, so "/a/b.cpp" gives "b.cpp" but "/x" stays whole. A
  // path ending in a separator gives an empty string.
  for (const char* p = path + 1; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') tail = p + 1;
  return tail;
}

// Units that are zero are left out: 3605 gives "1 hour 5 seconds". The longest result takes 47
// bytes with its terminator, and out must have room for it. Below 60 seconds out is not written,
// so the caller must set it beforehand or not read it.
ZV_API void CORE_format_secs(uint64_t secs, char* out) {
  if (out == nullptr) return;
  auto days = static_cast<uint32_t>(secs / 86400);
  auto hours = static_cast<uint32_t>(secs % 86400 / 3600);
  auto minutes = static_cast<uint32_t>(secs % 3600 / 60);
  auto seconds = static_cast<uint32_t>(secs % 60);
  std::string text;
  auto part = [&text](uint32_t n, const char* unit) {
    char piece[32];
    std::snprintf(piece, sizeof piece, "%u %s%s ", n, unit, n == 1 ? "" : "s");
    text += piece;
  };
  if (days != 0) part(days, "day");
  if (hours != 0) part(hours, "hour");
  if (minutes != 0) part(minutes, "minute");
  if (seconds != 0 && !text.empty()) part(seconds, "second");
  if (text.empty()) return;  // below a minute the callers print the seconds themselves
  // Drops the space that follows the last unit.
  text.pop_back();
  std::memcpy(out, text.c_str(), text.size() + 1);
}

ZV_API int CORE_getCurrentTime(char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  std::tm tm{};
  if (localtime_r(&now, &tm) == nullptr) return 0;
  // strftime returns 0 when the text does not fit, and the contents of out must then not be used.
  return static_cast<int>(std::strftime(out, static_cast<std::size_t>(size), "%a %b %d, %Y %I:%M:%S %p", &tm));
}

ZV_API int int_stdin_flush(void) {
  char piece[32];
  // A piece of 31 characters means the line may go on; a shorter one, or the end of input, ends
  // the loop.
  while (read_piece(piece) && std::strlen(piece) >= 31) {
  }
  zv::sleep_ms(3000);
  return 0;
}

// Returns the number of characters typed before Enter, at most 31. A bare Enter and the end of
// input both give 0.
ZV_API int CORE_pause(const char* prompt) {
  TCIX_LOG(TCIX_LVL_INFO, "%s\n", prompt != nullptr ? prompt : "Press the Enter key to continue.");
  char line[32];
  bool had_line_feed = false;
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 0;
  std::size_t len = std::strcspn(line, "\n");
  had_line_feed = line[len] == '\n';
  line[len] = '\0';
  // A full buffer without a line feed leaves the rest of the line in stdin, where the next prompt
  // would read it as its answer.
  if (len == 31 && !had_line_feed) int_stdin_flush();
  return static_cast<int>(len);
}
