// What switches send the routing probes and the steering read: out-port
// lists never write past their table and hold distinct ports; ping answers
// are read only when whole; trace-route texts give 0, 1, the hop-limit flag
// or a switch code in its range, and entries only on success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_route.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int ports[16 + 2];
  ports[16] = ports[17] = 0x5A5A;
  const int n = zsw_rtReadOutPorts(text.c_str(), ports, 16);
  if (n < -1 || n > 16 || ports[16] != 0x5A5A || ports[17] != 0x5A5A) std::abort();
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (ports[i] == ports[j]) std::abort();

  ZSW_FCPING_RESPONSE_T answer{};
  if (zsw_rtReadPingAnswer(text.c_str(), &answer)) {
    const char* comma = std::strchr(text.c_str(), ',');
    if (comma == nullptr || std::strchr(comma + 1, ',') == nullptr) std::abort();
    if (answer.success != ZSW_TRUE && answer.success != ZSW_FALSE) std::abort();
  }

  std::vector<ZSW_TRACEROUTE_ENTRY_T> entries;
  bool limit = false;
  const ZSW_RESULT_T rc = zsw_rtParseTraceRoute(text.c_str(), entries, &limit);
  if (rc != ZSW_SUCCESS && rc != ZSW_ERR_FAILED && (rc < 4097 || rc > 4442)) std::abort();
  if (rc != ZSW_SUCCESS && rc != ZSW_ERR_FAILED && limit) std::abort();
  if (entries.size() > std::strlen(text.c_str()) / 11 || (rc != ZSW_SUCCESS && !entries.empty())) std::abort();
  return 0;
}
