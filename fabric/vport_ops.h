#pragma once
// Virtual port lookups over the driver's records and the device list, the
// fabric binding kept in a virtual port's adapter entry, and the one table
// through which the virtual port and virtual fabric requests reach the
// driver (replaceable so the accepting paths can be exercised; the built-in
// entries are the device-management calls).
#include <cstdint>

#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterlist.h"

extern "C" {

// A copy of the driver's record of that virtual port ID, from CoreZMalloc
// (the caller frees it with CoreFree), or null.
VPORT_INFO* FindVPortByVPortID(std::uint32_t instance, std::uint32_t vPortId);
// The entry's vSANBound, -1 for no entry.
int GetvPortBindingState(const AdapterEntry* entry);
// 0, or -1 when no listed entry has the entry's names.
int UpdatevPortBoundvSANId(const AdapterEntry* entry, int vfNumber);
SDMDevice* FindVMwareVirtualPort(const SDMDevice* physical, const char* serial, int vPortId);
SDMDevice* FindSolarisVirtualPort(const SDMDevice* physical, const char* serial, int vPortId);

}  // extern "C"

namespace zvfabric {

struct VPortDriverCalls {
  std::uint32_t (*vport_getinfo)(std::int32_t device, std::uint32_t index, VPORT_INFO* info);
  std::uint32_t (*create_vport)(std::int32_t device, const std::uint8_t* wwnn, const std::uint8_t* wwpn,
                                std::uint32_t options, std::int32_t* vportHandle);
  std::uint32_t (*delete_vport)(std::int32_t device, std::uint32_t vPortId);
  std::uint32_t (*vsan_create)(std::int32_t device, std::uint32_t* vfId);
  std::uint32_t (*vsan_delete)(std::int32_t device, std::uint32_t vfId);
  std::uint32_t (*vsan_bind)(std::int32_t device, std::uint32_t vfId, std::uint32_t vPortId);
  std::uint32_t (*vsan_unbind)(std::int32_t device, std::uint32_t vfId, std::uint32_t vPortId);
  std::uint32_t (*vsan_getinfo)(std::int32_t device, std::uint32_t instance, VSAN_INFO* info);
};

const VPortDriverCalls& vport_driver();
// Installs a table (null puts the built-in one back); returns the previous.
VPortDriverCalls set_vport_driver(const VPortDriverCalls* calls);

}  // namespace zvfabric
