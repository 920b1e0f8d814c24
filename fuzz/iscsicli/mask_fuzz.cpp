// The feature-mask texts of itcli.cfg: the strict hexadecimal parser and
// its digit check on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "port_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  cfg_init_trace_cfg_values();
  cfg_get_trace_cfg_values()->trace_level.value = 400;  // the parser's messages format the text
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  int error = -1;
  const std::uint32_t value = hba_get_value_from_hex_str(text.c_str(), &error);
  // A value only comes with exactly eight digits after the prefix.
  if (value != 0 && (text.size() != 10 || error != -1)) __builtin_trap();
  hba_str_contains_only_hex_char(text.c_str());
  return 0;
}
