#pragma once
// Address texts of the engine: 16-byte addresses (IPv4 in the first four
// bytes, IPv6 in all sixteen, network order) to text and back, the IPv4
// text check, masked comparison and the bad-address list. Text buffers hold
// at least 40 bytes (18 for the mixed notation).
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

int mksprintf(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void ipv6addr_init_error_msg(void);
char* ipv6addr_get_error_msg(void);
int ipv6addr_IsIPv6Address(const char* text, int* error, std::uint8_t* out16);
int IPv4addStrToUint(const char* text, std::uint8_t* out16);

char* ipv6addr_build_ipv6_str(const std::uint8_t* address, int zeroPad, char* buffer);
char* ipv6addr_build_ipv6_str_compact(const std::uint8_t* address, int zeroPad, char* buffer);
int ipv6addr_couldbe_ipv4_as_ipv6_mixed_notation(const std::uint8_t* address, char* buffer);
int ipv6addr_IsIPv4Address(const char* text, int* code);
int ipv6addr_bin_equal(const std::uint8_t* a, const std::uint8_t* b, const int* mask);
int ipv6addr_str_equal(const char* a, const char* b, const int* mask, int protocolType);
int ipv6addr_override_addr(std::uint8_t* destination, const std::uint8_t* source, const int* mask);
int ipv6addr_IsIPv6AddressOnBadList(const char* text, int flags);
int determine_DDB_v6ddbFlag(const char* text);
int ipv6addr_main_test(int argc, char** argv);

// From the port settings: text to 16 bytes; 0 or a result number.
int IPaddStrToUint(const char* text, std::uint8_t* out16, int protocolType);

}  // extern "C"

namespace tcixaddr {

extern char g_error[256];
int get_tokens_cnt(const char* text, const char* delimiters, int* error);
int contains_pat_in_str_cnt(const char* text, const char* pattern);
std::string get_str_before_or_after(const std::string& text, int flag, const std::string& pattern);
std::string get_str_after_chars(const std::string& text, const std::string& pattern);
int ipv6_CORE_verifyNumStr(const char* text);
int hex_to_bin(const std::string& group, std::uint16_t* value);
int dec_to_bin(const std::string& number, std::uint8_t* value);
int is_dot_loc_ok(const std::string& separators);
int tokenize_ipv6_addr(const char* text, std::uint8_t* out16, int* error);

}  // namespace tcixaddr
