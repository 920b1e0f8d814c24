// The fabric's answers to the generic-services requests of the fabric-name
// queries: each request takes the next piece of the input as its answer.
// A piece is a status selector, a two-byte little-endian length and that
// many bytes (cut to what is left and to the response buffer).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/ossimpl.h"
#include "fcmodel/fabricwwn.h"

namespace {

std::span<const std::uint8_t> g_input;

SDMGT_STATUS answer(std::int32_t, void*, std::uint32_t, void* response, std::uint32_t responseSize) {
  if (g_input.size() < 3) return SDMGT_MS_NO_RESPONSE;
  const std::uint8_t selector = g_input[0];
  std::size_t n = static_cast<std::size_t>(g_input[1] | g_input[2] << 8);
  g_input = g_input.subspan(3);
  n = std::min({n, g_input.size(), static_cast<std::size_t>(responseSize)});
  std::memcpy(response, g_input.data(), n);
  g_input = g_input.subspan(n);
  switch (selector % 4) {
    case 1: return SDMGT_MS_COMMAND_NOT_SUPPORT;
    case 2: return SDMGT_STATUS_ERR;
    default: return SDMGT_NONE;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  zvfcmodel::set_ct_pass_thru(answer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SDMDevice device{};
  device.DevicePortProperty.PortID[0] = size > 0 ? data[0] : 1;
  std::uint8_t name[8];
  using Query = int (*)(SDMDevice*, std::uint8_t*, std::uint32_t);
  for (Query q : {CoreGetPrincipalFabricWWN, CoreGetAttachedSwitchFabricWWN, CoreGetAdjacentFabricWWN,
                  CoreGetAdjacentAdapterPortName}) {
    g_input = std::span<const std::uint8_t>(data, size);
    q(&device, name, sizeof name);
  }
  // The readers on their own, over the whole input as one response.
  const std::span<const std::uint8_t> whole(data, size);
  zvfcmodel::ct::Element elements[zvfcmodel::ct::kMaxElements];
  zvfcmodel::ct::elements(whole, elements);
  std::uint8_t domain = 0;
  zvfcmodel::ct::domain_id(whole, domain);
  zvfcmodel::ct::port_name(whole, name);
  return 0;
}
