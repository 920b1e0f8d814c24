// The fabric configuration server's answers as the fabric picture decodes
// them, the standard inquiry data it copies, and the switch address taken
// from a management address. The input is one answer; its first 256 bytes
// are also read as a management address (length, then text).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/fabrictopo.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  volatile std::size_t sink = 0;
  for (auto name : zvcore::ct_name_list(in)) sink = sink + name[7];
  for (const auto& p : zvcore::ct_port_list(in)) sink = sink + p.port_type;
  for (const auto& a : zvcore::ct_management_addresses(in)) sink = sink + a.length;
  sink = sink + zvcore::ct_element_type(in).value_or(0) + zvcore::ct_domain_id(in).value_or(0) +
         zvcore::ct_physical_port_number(in).value_or(0);
  if (const auto s = zvcore::ct_port_state(in)) sink = sink + s->second;

  AttachedPortDevice port{};
  zvcore::copy_inquiry(in, port);

  ManagementAddress address{};
  if (size > 0) {
    address.Length = data[0];
    std::memcpy(address.Address, data + 1, std::min(size - 1, sizeof address.Address));
  }
  char ip[256];
  GetSwitchIPFromMA(&address, ip);
  sink = sink + std::strlen(ip);
  return 0;
}
