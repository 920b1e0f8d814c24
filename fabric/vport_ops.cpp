/*
 * Finds virtual ports either by asking the driver for its records index by index, or by matching
 * the device list against a physical port through fabric address or port name. It also writes a
 * fabric number into the shared adapter list. The driver is reached through a replaceable table of
 * function pointers, which the record lookup fetches anew for each request. Neither the table nor
 * the lists are locked here.
 */
#include "fabric/vport_ops.h"

#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"

namespace {

// Captureless lambdas convert to the table's plain function pointers and adapt the argument and
// return types of the device-management calls.
constexpr zvfabric::VPortDriverCalls kBuiltIn = {
    .vport_getinfo = [](std::int32_t d, std::uint32_t i, VPORT_INFO* info) -> std::uint32_t {
      return SDVportGetinfo(d, i, info);
    },
    .create_vport = [](std::int32_t d, const std::uint8_t* nn, const std::uint8_t* pn, std::uint32_t o,
                       std::int32_t* h) -> std::uint32_t { return SDCreateVport(d, nn, pn, o, h); },
    .delete_vport = [](std::int32_t d, std::uint32_t id) -> std::uint32_t { return SDDeleteVport(d, id); },
    .vsan_create = [](std::int32_t d, std::uint32_t* vf) -> std::uint32_t { return SDVsanCreate(d, vf); },
    .vsan_delete = [](std::int32_t d, std::uint32_t vf) -> std::uint32_t { return SDVsanDelete(d, vf); },
    .vsan_bind = [](std::int32_t d, std::uint32_t vf, std::uint32_t vp) -> std::uint32_t {
      return SDVsanBind(d, vf, vp);
    },
    .vsan_unbind = [](std::int32_t d, std::uint32_t vf, std::uint32_t vp) -> std::uint32_t {
      return SDVsanUnbind(d, vf, vp);
    },
    .vsan_getinfo = [](std::int32_t d, std::uint32_t i, VSAN_INFO* info) -> std::uint32_t {
      return SDVsanGetinfo(d, i, info);
    },
};

zvfabric::VPortDriverCalls g_calls = kBuiltIn;

constexpr int kVPortSlots = 126;

bool same8(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 8) == 0; }

// Common tests of the two list-build lookups: a device that can have
// virtual ports and is logged in to the fabric.
bool searchable(const SDMDevice* physical) {
  if (physical == nullptr || isVirtualPortHBA(physical)) return false;
  const std::uint8_t* id = physical->DevicePortProperty.PortID;
  return id[0] != 0 || id[1] != 0 || id[2] != 0;
}

bool same_serial(SDMDevice* d, const char* serial) {
  char own[64] = "";
  GetAdapterSerialNo(d, own);
  return serial != nullptr && striscmp(own, serial) == 0;
}

}  // namespace

namespace zvfabric {

const VPortDriverCalls& vport_driver() { return g_calls; }

VPortDriverCalls set_vport_driver(const VPortDriverCalls* calls) {
  // The table is copied in and out, so the caller's need not outlive the call, and passing the
  // returned copy back restores the earlier state. References from vport_driver see the change.
  const VPortDriverCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : kBuiltIn;
  return previous;
}

}  // namespace zvfabric

extern "C" {

VPORT_INFO* FindVPortByVPortID(std::uint32_t instance, std::uint32_t vPortId) {
  SDMDevice* d = FindSDMDeviceInSDMDeviceList(instance);
  if (d == nullptr) return nullptr;
  auto* info = static_cast<VPORT_INFO*>(CoreZMalloc(sizeof(VPORT_INFO)));
  if (info == nullptr) {
    TCLILogMessage(100, "FindVPortByVPortID: Unable allocated memory!");
    return nullptr;
  }
  for (std::uint32_t i = 0; i < kVPortSlots; ++i) {
    // One buffer serves each index, so it is cleared to keep the previous record's fields out. An
    // index the driver refuses is passed over, not taken as the end: a match at index 5 is found
    // though index 2 fails.
    std::memset(info, 0, sizeof *info);
    if (zvfabric::vport_driver().vport_getinfo(static_cast<std::int32_t>(d->DeviceHandle), i, info) == 0 &&
        info->id == vPortId)
      return info;
  }
  CoreFree(info);
  return nullptr;
}

int GetvPortBindingState(const AdapterEntry* entry) { return entry != nullptr ? entry->vSANBound : -1; }

// Writes to the first listed entry whose node and port names both match; the entry passed in is
// only read for its names, so it may be a separate copy. The number is narrowed to 16 bits.
int UpdatevPortBoundvSANId(const AdapterEntry* entry, int vfNumber) {
  if (entry == nullptr) return -1;
  for (AdapterEntry* e = GetAdapterList()->firstDevice; e != nullptr; e = e->next) {
    if (same8(e->WWNN, entry->WWNN) && same8(e->WWPN, entry->WWPN)) {
      e->vSANBound = static_cast<std::int16_t>(vfNumber);
      return 0;
    }
  }
  return -1;
}

SDMDevice* FindVMwareVirtualPort(const SDMDevice* physical, const char* serial, int vPortId) {
  if (!searchable(physical)) return nullptr;
  const int chip = CoreGetKXCType(physical);
  // Some chips share the area byte between ports: only the domain compares.
  const bool domainOnly = chip == 15 || chip == 17 || chip == 21 || chip == 26;
  const std::uint8_t* id = physical->DevicePortProperty.PortID;
  const std::uint8_t portIndex = static_cast<std::uint8_t>(GetPortIndex(physical) & 0xFF);
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (!isVirtualPortHBA(d)) continue;
    const std::uint8_t* vid = d->DevicePortProperty.PortID;
    // Byte 0 is the domain and byte 1 the area. For a physical port at 01-02-00, a candidate at
    // 01-03-05 is dropped, unless the chip is one of the four above.
    if (vid[0] != id[0] || (!domainOnly && vid[1] != id[1])) continue;
    if (d->DeviceNumber == physical->DeviceNumber) continue;
    // For a virtual device this field is matched as its virtual port ID, not as a count.
    if (d->DeviceNodeProperty.NumberOfPorts != vPortId) continue;
    if (d->DeviceChipProperty.PortNumber != portIndex) continue;
    // The serial number costs a VPD read: asked last, of candidates only.
    if (!same_serial(d, serial)) continue;
    TCLILogMessage(100, "FindVMwareVirtualPort: *HBA %d Interface=%d PortId %02X-%02X-%02X", d->DeviceNumber,
                   d->DeviceNodeProperty.InterfaceType, vid[0], vid[1], vid[2]);
    return d;
  }
  return nullptr;
}

SDMDevice* FindSolarisVirtualPort(const SDMDevice* physical, const char* serial, int vPortId) {
  if (!searchable(physical)) return nullptr;
  // The "zvc" driver would compare operating-system instance numbers that
  // nothing fills in: it matches no device.
  if (std::strstr(physical->DeviceNodeProperty.DriverVersion, "zvc") != nullptr) return nullptr;
  const std::uint8_t* pn = physical->DevicePortProperty.WWN;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (!isVirtualPortHBA(d)) continue;
    const std::uint8_t* vn = d->DevicePortProperty.WWN;
    // The names must agree in byte 0 and bytes 2 to 7 and differ in byte 1. Against 10 00 00 11 22
    // 33 44 55, the name 10 01 00 11 22 33 44 55 goes on, while an identical one is skipped.
    if (vn[0] != pn[0] || std::memcmp(vn + 2, pn + 2, 6) != 0 || vn[1] == pn[1]) continue;
    if (d->DeviceNodeProperty.NumberOfPorts != vPortId) continue;
    if (!same_serial(d, serial)) continue;
    return d;
  }
  return nullptr;
}

}  // extern "C"
