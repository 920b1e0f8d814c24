// CHAP secrets typed as hexadecimal text: validation and conversion into a
// buffer of the size the caller gives, which must never be overrun.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "port_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  if (size == 0) return 0;
  // The first byte picks the room, the rest is the text.
  const std::uint32_t room = data[0] % 110;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  iutils__is_valid_secret_in_hex(text.c_str());
  std::vector<std::uint8_t> out(room == 0 ? 1 : room);
  const int rc = iutils__hex_to_bin_secret(text.c_str(), room == 0 ? nullptr : out.data(), room);
  if (rc == 0 && room > 0 && out[room - 1] != 0) __builtin_trap();
  int error = 0;
  iutils__hex_to_bin(text.c_str(), &error);
  return 0;
}
