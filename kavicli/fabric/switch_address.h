#pragma once
// The IPv4 address texts the switch menus and the command line take.
#include <cstdint>

extern "C" {

// 1 with the address in network byte order (when out is given) for a
// dotted address of one to four parts, each decimal, octal ("0") or
// hexadecimal ("0x"); 0 for any other text.
int inet_aton1(const char* text, std::uint32_t* out);
// 0 when the text has the dotted shape (exactly two dots, or a digit after
// the third), else 529.
int validate_ip(const char* text);
// The address in network byte order, or 529 when inet_aton1 refuses it.
int parse_inetaddr(const char* text);

}  // extern "C"
