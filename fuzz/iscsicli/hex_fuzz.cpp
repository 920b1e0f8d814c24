// Operator input: the hexadecimal checks, the number check and the yes/no
// answers on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  cfg_init_trace_cfg_values();
  std::string text(reinterpret_cast<const char*>(data), size);
  // The text ends at its first NUL; without one, find gives npos and substr keeps everything. The
  // bytes 'a', 'b', NUL, 'c' leave "ab".
  text = text.substr(0, text.find('\0'));
  uint32_t value = 0;
  uint8_t flow[3];
  uint8_t mac[6];
  CORE_verifyRestrictedHexStr(text.c_str(), &value);
  CORE_verifyFlowLabelHexStr(text.c_str(), flow);
  CORE_verifyHexStr(text.c_str(), mac, 6, "0x123456123456");
  CORE_verifyNumStr(text.c_str());
  int error = 0;
  CORE_hex_to_bin_uint32(text.c_str(), &error);
  bit8_hex_to_bin(text.c_str(), &error);
  // These three take a writable char*, so each gets its own NUL-terminated copy: a change made by
  // one answer cannot reach the next, nor the text used below.
  for (int (*answer)(char*) : {utils_theAnswerIsYES, utils_theAnswerIsNO, utils_theAnswerIsEMPTY}) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    answer(copy.data());
  }
  utils_theAnswerIsTRUE(text.c_str());
  utils_theAnswerIsFALSE(text.c_str());
  return 0;
}
