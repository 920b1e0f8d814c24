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
#include "zv/ipv6parse.h"

namespace tcixaddr {

// ipv6addr_IsIPv4Address also writes here, through ipv6addr_get_error_msg, and states the size as
// its own constant of 256. Change both together.
char g_error[256];

namespace {

namespace parse = zv::ipv6parse;

void no_memory(std::size_t bytes) {
  // The host's process goes on: the count is reported as failed.
  TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for size %u in fn get_tokens_cnt\n",
           static_cast<unsigned>(bytes));
}

// Ties the shared parser to this engine's message buffer, its size and its out-of-memory callback.
// The wrappers that pass it on therefore work with the same g_error.
const parse::Host kHost{g_error, sizeof g_error, no_memory, 2};

}  // namespace

int get_tokens_cnt(const char* text, const char* delimiters, int* error) {
  return parse::get_tokens_cnt(kHost, text, delimiters, error);
}
int contains_pat_in_str_cnt(const char* text, const char* pattern) {
  return parse::contains_pat_in_str_cnt(text, pattern);
}
std::string get_str_before_or_after(const std::string& text, int flag, const std::string& pattern) {
  return parse::get_str_before_or_after(text, flag, pattern);
}
std::string get_str_after_chars(const std::string& text, const std::string& pattern) {
  return parse::get_str_after_chars(text, pattern);
}
int ipv6_CORE_verifyNumStr(const char* text) { return parse::ipv6_CORE_verifyNumStr(text); }
int hex_to_bin(const std::string& group, std::uint16_t* value) { return parse::hex_to_bin(kHost, group, value); }
int dec_to_bin(const std::string& number, std::uint8_t* value) { return parse::dec_to_bin(kHost, number, value); }
int is_dot_loc_ok(const std::string& separators) { return parse::is_dot_loc_ok(separators); }
int tokenize_ipv6_addr(const char* text, std::uint8_t* out16, int* error) {
  return parse::tokenize_ipv6_addr(kHost, text, out16, error);
}

}  // namespace tcixaddr

// The whole buffer is cleared and vsnprintf is told one byte less than there is, so a 256-byte
// buffer takes at most 254 characters and ends in two zeros. The result is vsnprintf's own: the
// length the full text needed, which can exceed what was stored. A one-byte buffer is just
// cleared.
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
// Hands out the buffer itself, not a copy. The text changes with the next message or
// ipv6addr_init_error_msg, so copy it to keep it, and do not free it.
ZV_API char* ipv6addr_get_error_msg(void) { return tcixaddr::g_error; }

ZV_API int ipv6addr_IsIPv6Address(const char* text, int* error, std::uint8_t* out16) {
  return zv::ipv6parse::is_ipv6_address(tcixaddr::kHost, text, error, out16);
}

// The shared reader is told which number to answer for a text it cannot read, which keeps the
// engine's numbering out of it.
ZV_API int IPv4addStrToUint(const char* text, std::uint8_t* out16) {
  return zv::ipv6parse::ipv4_address(text, out16, TCIX_ERR_ADDRESS_FORMAT);
}
