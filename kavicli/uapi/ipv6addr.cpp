// Address texts to bytes. Texts come from the host and from port records:
// every copy is bounded and no group is written past the 16 output bytes.
#include "uapi/ipv6addr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/logmessage2.h"
#include "zv/ipv6parse.h"

namespace ipaddr {
namespace {

namespace parse = zv::ipv6parse;

// One buffer shared by all conversions: the parser writes its refusal text here through kHost, and
// each new conversion clears it first.
char g_error[256];

void no_memory(std::size_t bytes) {
  LogDebug("ipv6addr", __LINE__, "Unable to allocate memory for size %u in fn get_tokens_cnt\n",
           static_cast<unsigned>(bytes));
}

// Refusals read as "not converted" here: 1.
const parse::Host kHost{g_error, sizeof g_error, no_memory, 1};

}  // namespace

// The formatter gets size - 1, which already counts its terminator, so at most size - 2 characters
// are kept: a size of 8 holds 6. Longer text is cut without a sign to the caller.
void cna_mksprintf(char* buffer, std::size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0) return;
  std::memset(buffer, 0, size);
  // With one byte there is room only for the terminator, which the clearing has just stored.
  if (size < 2) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buffer, size - 1, format, ap);
  va_end(ap);
}

void ipv6addr_init_error_msg() { std::memset(g_error, 0, sizeof g_error); }
// Points into the shared buffer, so a caller that needs the text after another conversion must
// copy it.
const char* ipv6addr_get_error_msg() { return g_error; }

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
int ipv6addr_IsIPv6Address(const char* text, int* error, std::uint8_t* out16) {
  return parse::is_ipv6_address(kHost, text, error, out16);
}
int IPv4addStrToUint(const char* text, std::uint8_t* out16) { return parse::ipv4_address(text, out16, 1); }

// Tries IPv4 first unless type is 6, then IPv6 unless type is 4. With type 0, a text refused as
// IPv4 gets a second chance as IPv6, and *found tells the two successes apart.
int cnaIPaddStrToUintWithProtType(const char* text, std::uint8_t* out16, int type, int* found) {
  *found = kFoundNone;
  std::memset(out16, 0, 16);
  ipv6addr_init_error_msg();
  if (type != 6) {
    if (IPv4addStrToUint(text, out16) == 0) {
      *found = kFoundIPv4;
      return 0;
    }
    // A refused IPv4 attempt may have stored some numbers already; they must not show through in
    // the IPv6 result.
    std::memset(out16, 0, 16);
    if (type == 4) return 1;
  }
  int error = 0;
  if (ipv6addr_IsIPv6Address(text, &error, out16) == 1) {
    *found = kFoundIPv6;
    return 0;
  }
  // The IPv4 attempt is not given kHost, so a message here comes from the IPv6 attempt; an
  // IPv4-only request returns before this and logs nothing.
  if (error != 0 && g_error[0] != '\0') LogError("ipv6addr", __LINE__, "%s", g_error);
  return 1;
}

}  // namespace ipaddr

extern "C" int ZUAPI_ConvertIPAddressFromString(const char* text, ZUAPI_ISCSIIPADDR* address, std::int32_t type) {
  ProfilerEnterFunction("ZUAPI_ConvertIPAddressFromString");
  int result = 1;
  if (address != nullptr) {
    int found = ipaddr::kFoundNone;
    std::uint8_t bytes[16];
    result = ipaddr::cnaIPaddStrToUintWithProtType(text, bytes, type, &found);
    // Copied on failure too, so a refused text still overwrites the caller's address bytes while
    // Type keeps its old value. The converter clears the local array before it can return, so no
    // indeterminate bytes are copied.
    std::memcpy(address->IPAddress, bytes, sizeof bytes);
    if (result == 0) address->Type = found == ipaddr::kFoundIPv4 ? 0 : 1;
  }
  ProfilerExitFunction2("ZUAPI_ConvertIPAddressFromString", result);
  return result;
}
