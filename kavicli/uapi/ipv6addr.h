#pragma once
// Address texts to bytes: dotted IPv4 (4 or 16 numbers) and IPv6 in
// colon-separated hexadecimal groups, with the reason a text was refused.
// Only ZUAPI_ConvertIPAddressFromString is exported; the iSCSI command-line
// libraries have parsers of the same names with other results, so these
// live in namespace ipaddr.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zv/export.h"

extern "C" {

#pragma pack(push, 1)
typedef struct ZUAPI_ISCSIIPADDR {
  std::uint8_t IPAddress[16];
  std::uint16_t Type;  // 0 IPv4, 1 IPv6
  std::uint16_t Reserved;
} ZUAPI_ISCSIIPADDR;
#pragma pack(pop)
static_assert(sizeof(ZUAPI_ISCSIIPADDR) == 20, "ZUAPI_ISCSIIPADDR");

// 0 converted (Type set), 1 not. type: 4 IPv4 only, 6 IPv6 only, else both.
ZV_EXPORT int ZUAPI_ConvertIPAddressFromString(const char* text, ZUAPI_ISCSIIPADDR* address, std::int32_t type);

}  // extern "C"

namespace ipaddr {

// Protocols found by the converter.
enum : int { kFoundNone = 0, kFoundIPv4 = 1, kFoundIPv6 = 2 };

// 0 converted, 1 not; *found says which form the text had.
int cnaIPaddStrToUintWithProtType(const char* text, std::uint8_t* out16, int type, int* found);
int IPv4addStrToUint(const char* text, std::uint8_t* out16);
// 1 for a valid IPv6 text; else 0 with *error set and its message kept.
int ipv6addr_IsIPv6Address(const char* text, int* error, std::uint8_t* out16);
void ipv6addr_init_error_msg();
const char* ipv6addr_get_error_msg();

// Clears size bytes, then formats into at most size - 1 of them.
void cna_mksprintf(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int get_tokens_cnt(const char* text, const char* delimiters, int* error);
int contains_pat_in_str_cnt(const char* text, const char* pattern);
// flag 0: the part before the first pattern (all of it when absent); flag 1:
// the part after it (empty when absent or nothing follows).
std::string get_str_before_or_after(const std::string& text, int flag, const std::string& pattern);
std::string get_str_after_chars(const std::string& text, const std::string& pattern);
int ipv6_CORE_verifyNumStr(const char* text);
int hex_to_bin(const std::string& group, std::uint16_t* value);
int dec_to_bin(const std::string& number, std::uint8_t* value);
// separators: the ":", "." and "/" of a text in order.
int is_dot_loc_ok(const std::string& separators);
int tokenize_ipv6_addr(const char* text, std::uint8_t* out16, int* error);

}  // namespace ipaddr
