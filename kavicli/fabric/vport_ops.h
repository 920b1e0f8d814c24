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

// A virtual port request: the create command fills the names, a successful
// creation the ID; the fabric report chains these per fabric.
typedef struct RemoteHBAVirtualPortInfo {
  std::int32_t HBAInstance;
  std::uint32_t VPortId;
  std::uint8_t WWNN[8];
  std::uint8_t WWPN[8];
  std::uint32_t Options;
  std::uint32_t Available;
  std::uint32_t Used;
  struct RemoteHBAVirtualPortInfo* pNextEntry;
} RemoteHBAVirtualPortInfo;

// What the last creation got from the driver; kept for the process.
typedef struct CreateHBAVirtualPortResult {
  std::uint32_t VPortId;
  std::uint32_t Available;
  std::uint32_t Used;
  std::int32_t Status;
} CreateHBAVirtualPortResult;

typedef struct DeleteHBAVirtualPortRequest {
  std::int32_t HBAInstance;
  std::int32_t VPortId;
} DeleteHBAVirtualPortRequest;

extern CreateHBAVirtualPortResult* g_ptrCreateHBAVirtualPort;

// Status codes of the virtual port commands (with those of the options).
enum {
  VPORT_STATUS_NOT_SUPPORTED = 7,
  VPORT_STATUS_CREATE_FAILED = 280,
  VPORT_STATUS_DELETE_FAILED = 281,
  VPORT_STATUS_NOT_FOUND = 283,
  VPORT_STATUS_NAMED_NOT_FOUND = 284,
};

// The commands on one physical port, after the options record has been
// parsed; each prints its outcome (text or a status document).
int CreateVirtualPortHBA(SDMDevice* physical);
CreateHBAVirtualPortResult* CreateVirtualPortAdapter(RemoteHBAVirtualPortInfo* request);
int AddNewvPortToAdapterList(SDMDevice* physical, const RemoteHBAVirtualPortInfo* request);
int DeleteVirtualPortHBA(SDMDevice* physical);
int DeleteVirtualPort(const DeleteHBAVirtualPortRequest* request);
int DeletevPortInAdapterList(AdapterEntry* entry);
int CmdLineDeleteVirtualPortHBA(SDMDevice* physical);
int CmdLineListVirtualPortsHBA(SDMDevice* physical);
int ListVirtualPortsHBA(SDMDevice* physical);
int ListVirtualPortsHBA_1(SDMDevice* physical);
int PrintVirtualPortInfo(const AdapterEntry* entry);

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
