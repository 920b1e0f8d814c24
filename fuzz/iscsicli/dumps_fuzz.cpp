// The text and raw-block lines of the structure dumps over bytes of any
// content and any length up to 1000: nothing is read past the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "diag/dumps/dumps.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  tcixfuzz::capture_console();
  tcix_trace_cfg_t& cfg = *cfg_get_trace_cfg_values();
  cfg.trace_level.value = TCIX_LVL_MEMORY;
  cfg.trace_console.value = 1;
  cfg.result_console.value = 1;
  // The first two bytes pick the length; the rest are the bytes, in a block
  // of exactly that length so a read past it is seen.
  const int length = (data[0] | data[1] << 8) % 1001;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  for (int i = 0; i < length && size > 2; ++i) bytes[static_cast<std::size_t>(i)] = data[2 + static_cast<std::size_t>(i) % (size - 2)];
  const char* text = length > 0 ? reinterpret_cast<const char*>(bytes.data()) : "";
  dump_str(0, TCIX_LVL_MEMORY, text, length, "Label", "Value FW");
  dump_raw_data(0, TCIX_LVL_MEMORY, bytes.data(), length, "Label", "Value FW");
  dump_hex_str(0, TCIX_LVL_MEMORY, bytes.data(), length, "Label", "Value FW");
  dump_targetAddr(0, TCIX_LVL_MEMORY, bytes.data(), length, "Label", "Value FW");
  return 0;
}
