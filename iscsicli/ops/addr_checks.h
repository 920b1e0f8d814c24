#pragma once
// The engine's address checks and texts the port displays and parsers use:
// dotted IPv4 and IPv6 texts to 16 bytes, the checks' message buffer, and
// the compact IPv6 text (longest zero run as "::").
#include <cstdint>

extern "C" {

// 0 and the bytes from the start of out16 for 4 (or 16) dotted decimal
// parts of 0-255; 136 otherwise.
int IPv4addStrToUint(const char* text, std::uint8_t* out16);
// 1 with *error 0 and the 16 bytes for an IPv6 text; else 0 with *error set
// and the reason in the message buffer.
int ipv6addr_IsIPv6Address(const char* text, int* error, std::uint8_t* out16);
void ipv6addr_init_error_msg(void);
const char* ipv6addr_get_error_msg(void);
// out holds at least 40 characters.
void ipv6addr_build_ipv6_str_compact(const std::uint8_t* address, int zeroPad, char* out);

}  // extern "C"
