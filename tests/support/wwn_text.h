/*
 * Converts names between colon-separated hex text and eight bytes, first pair in byte 0, with
 * lower-case digits on output.
 */
#pragma once
// Fibre Channel names as tests write them, "20:00:02:5a:1e:00:00:01".
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zvtest {

using Wwn = std::array<std::uint8_t, 8>;

inline Wwn wwn(const std::string& text) {
  Wwn w{};
  unsigned b[8] = {};
  // Pairs that sscanf does not reach stay 0, so "20:01" gives 20 01 and six zero bytes.
  std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
  for (int i = 0; i < 8; ++i) w[i] = static_cast<std::uint8_t>(b[i]);
  return w;
}

inline std::string wwn_text(const std::uint8_t* n) {
  // Eight digit pairs, seven colons and the terminator: 16 + 7 + 1 = 24.
  char out[24];
  std::snprintf(out, sizeof out, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", n[0], n[1], n[2], n[3], n[4], n[5], n[6],
                n[7]);
  return out;
}

}  // namespace zvtest
