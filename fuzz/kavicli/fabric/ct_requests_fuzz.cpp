// Every generic-services request fed one answer by a scripted pass-through:
// response and reason codes, name lists with and without the last-entry bit,
// path counts beyond what the buffer holds, answers shorter than the buffer.
// The first input byte picks failures (bit 0 the adapter port's attributes,
// bit 1 the pass-through, bit 2 the version-1 form); the rest is the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/ossimpl.h"
#include "core/print.h"
#include "fabric/ctrequests.h"
#include "zv/clock.h"

namespace {

const std::uint8_t* g_answer = nullptr;
std::size_t g_size = 0;
std::uint8_t g_flags = 0;

HBA_STATUS attributes(HBA_HANDLE, HBA_UINT32, HBA_PORTATTRIBUTES* a) {
  if ((g_flags & 1) != 0) return HBA_STATUS_ERROR;
  a->PortFcId = 0x010400;
  return HBA_STATUS_OK;
}

HBA_STATUS answer(void* rsp, std::size_t room) {
  if ((g_flags & 2) != 0) return HBA_STATUS_ERROR;
  std::memcpy(rsp, g_answer, g_size < room ? g_size : room);
  return HBA_STATUS_OK;
}

HBA_STATUS send_v1(HBA_HANDLE, void*, HBA_UINT32, void* rsp, HBA_UINT32 size) { return answer(rsp, size); }

HBA_STATUS send_v2(HBA_HANDLE, HBA_WWN, void*, HBA_UINT32, void* rsp, HBA_UINT32* size) { return answer(rsp, *size); }

zv::VirtualClock g_clock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  bSilent = 1;
  const zvfabric::CtPassThrough calls{attributes, send_v1, send_v2};
  zvfabric::set_ct_pass_through(&calls);
  zv::set_clock(&g_clock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  g_flags = data[0];
  g_answer = data + 1;
  g_size = size - 1;
  gHbaApiVersion = (g_flags & 4) != 0 ? 1 : 2;
  static const std::uint8_t kName[8] = {0x21, 0, 0, 0, 0, 0, 0, 1};
  std::uint8_t* (*const named[])(HBA_HANDLE, const std::uint8_t*) = {
      GetPortIDFromPortName, GetInterconnectElementType, GetInterconnectElementDomainID,
      GetInterconnectElementManagementAddress, GetInterconnectElementFabricName,
      GetInterconnectElementManagementAddressList, GetInterconnectElementPortType,
      GetInterconnectElementPhyscalPortNumber, GetInterconnectElementAttachedPorts,
      GetInterconnectElementPortState, GetInterconnectElementPortSpeedCap};
  for (auto query : named) std::free(query(1, kName));
  std::free(GetInterconnectElementList(1));
  std::free(GetPortFC_4_Feautures(1, 0x010500));
  GetFC_4_Types(1);
  GetFC_4_Feautures(1);
  GetNodeNames(1, nullptr);
  GetPortNames(1, nullptr);
  CTTraceRoutePath* path = nullptr;
  CTGetTraceRoutePath(1, kName, &path);
  CTFreeTraceRoutePath(path);
  std::uint8_t* ping = nullptr;
  CTDoFCPing(1, kName, &ping);
  std::free(ping);
  return 0;
}
