// Firmware version texts: the dotted-version parse and the normalisations
// the displays and the load make of them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "port_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  iutils_version_t v{};
  iutils_getVersionFromVerString(&v, text.c_str());
  if (v.count > 4) __builtin_trap();
  if (std::strlen(iutils_format_str_x_yy_xxx(text.c_str())) > 63) __builtin_trap();
  iutils_get_trimmed_fw_version(text.c_str());
  hbaEntry_t gen2{};
  gen2.hbaModel = 0x8242;
  iutils_get_trimmed_fw_version_v2(text.c_str(), &gen2);
  char out[16];
  iutils_trim_str_to_n_fields(text.c_str(), out, sizeof out, 3);
  return 0;
}
