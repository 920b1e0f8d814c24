/*
 * Looks up, creates, deletes and lists the virtual ports of a physical adapter port, for the menus
 * and the command line alike. Driver calls go through the table g_calls, which can be replaced as
 * a whole. The commands first let refuse() turn down a missing or unsuitable device, then read
 * g_UserVPortOption: generation type 1 means one named port, other types mean a set of ports,
 * which for deletion and the main listing are the entries with ConfigStatus 1. Creation and
 * deletion change the driver first and the adapter list only after that succeeded. Outcomes leave
 * through report() as a text line or a status document.
 */
#include "fabric/vport_ops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fabric/qos_model.h"
#include "fabric/vport_options.h"
#include "fcdrv/sdmapi.h"
#include "fcmodel/list/vport.h"
#include "targets/geninfo.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"

namespace {

// The table that leads to the real driver. Entries that change something call begin_change before
// the driver, the two getinfo entries do not; a new changing entry needs the same call first.
constexpr zvfabric::VPortDriverCalls kBuiltIn = {
    .vport_getinfo = [](std::int32_t d, std::uint32_t i, VPORT_INFO* info) -> std::uint32_t {
      return SDVportGetinfo(d, i, info);
    },
    .create_vport = [](std::int32_t d, const std::uint8_t* nn, const std::uint8_t* pn, std::uint32_t o,
                       std::int32_t* h) -> std::uint32_t {
      zvcli::begin_change();
      return SDCreateVport(d, nn, pn, o, h);
    },
    .delete_vport = [](std::int32_t d, std::uint32_t id) -> std::uint32_t {
      zvcli::begin_change();
      return SDDeleteVport(d, id);
    },
    .vsan_create = [](std::int32_t d, std::uint32_t* vf) -> std::uint32_t {
      zvcli::begin_change();
      return SDVsanCreate(d, vf);
    },
    .vsan_delete = [](std::int32_t d, std::uint32_t vf) -> std::uint32_t {
      zvcli::begin_change();
      return SDVsanDelete(d, vf);
    },
    .vsan_bind = [](std::int32_t d, std::uint32_t vf, std::uint32_t vp) -> std::uint32_t {
      zvcli::begin_change();
      return SDVsanBind(d, vf, vp);
    },
    .vsan_unbind = [](std::int32_t d, std::uint32_t vf, std::uint32_t vp) -> std::uint32_t {
      zvcli::begin_change();
      return SDVsanUnbind(d, vf, vp);
    },
    .vsan_getinfo = [](std::int32_t d, std::uint32_t i, VSAN_INFO* info) -> std::uint32_t {
      return SDVsanGetinfo(d, i, info);
    },
};

// The table in use, a copy that set_vport_driver overwrites. Code below reaches it through
// vport_driver(), so a replacement takes effect with the next call.
zvfabric::VPortDriverCalls g_calls = kBuiltIn;

#define ZV_NAME8 "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define ZV_BYTES8(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

// Number of driver indexes and port IDs scanned, 0 to 125.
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
  // The buffer starts empty, so it is valid text even if no serial number is filled in. A null
  // serial matches no device.
  GetAdapterSerialNo(d, own);
  return serial != nullptr && striscmp(own, serial) == 0;
}

// The driver steps hold the engine's critical section; one that was never
// set up is not left as if it had been taken.
class Critical {
 public:
  Critical() : held_(OSSEnterCriticalSection() == 0) {}
  ~Critical() {
    if (held_) OSSLeaveCriticalSection();
  }
  // A copy would leave the critical section a second time.
  Critical(const Critical&) = delete;
  Critical& operator=(const Critical&) = delete;

 private:
  bool held_;
};

// The device's model without its end blanks, with the suffix of the
// Sun-branded adapters.
void model_text(const SDMDevice* d, char* out, std::size_t size) {
  // One byte longer than the field, so the copied text is ended even when the model fills the
  // field.
  char model[sizeof d->DeviceNodeProperty.Model + 1] = {};
  std::memcpy(model, d->DeviceNodeProperty.Model, sizeof d->DeviceNodeProperty.Model);
  char stripped[sizeof model] = {};
  StripEndWhiteSpace(model, stripped);
  const std::size_t n = std::strlen(stripped);
  // Keeps the suffix from being doubled: on a Sun adapter "X1" becomes "X1-S", while "X1-S" stays
  // as it is.
  const bool suffixed = n >= 2 && std::strcmp(stripped + n - 2, "-S") == 0;
  std::snprintf(out, size, "%s%s", stripped, isSUNHBA(d) && !suffixed ? "-S" : "");
}

// An outcome: the line on the report output, or a status document (an
// error carries its text, a success none).
void report(bool error, const char* message, int header = 1, int footer = 1) {
  // header and footer matter for the document only. In text mode a null message prints nothing.
  if (bXmlOutPut)
    zvcli::xml_emitters().status_message(error ? 1 : 0, error ? message : nullptr, 0, header, footer);
  else if (message != nullptr)
    tcfxPrint(message);
}

const char kNoDevice[] = "No compatible HBA(s) found in current system !";

// Common start of the commands: 0 when the port takes virtual ports, else
// the status already reported.
int refuse(const SDMDevice* d, const char* noDevice, char* model, std::size_t size) {
  // With no device the caller's model buffer is left unset; callers return at once on a nonzero
  // status and do not read it.
  if (d == nullptr) {
    report(true, noDevice);
    return VPORT_STATUS_NO_DEVICE;
  }
  model_text(d, model, size);
  // Types up to 8 are refused; 9 is the first accepted.
  if (CoreGetKXCType(d) <= 8) {
    char line[160];
    std::snprintf(line, sizeof line, "This feature is not supported on this HBA (Instance %d - %s)!",
                  static_cast<int>(d->DeviceNumber), model);
    report(true, line);
    return VPORT_STATUS_NOT_SUPPORTED;
  }
  return 0;
}

// With no parsed option the type is 0, which sends the commands down the path for several ports.
int gen_type() { return g_UserVPortOption != nullptr ? g_UserVPortOption->iGenType : 0; }

const std::uint8_t* named_port() {
  // Stands in when there is no parsed option, so callers can compare or print eight bytes without
  // a null test.
  static const std::uint8_t kNone[8] = {};
  return g_UserVPortOption != nullptr ? g_UserVPortOption->WWPN : kNone;
}

// The closing lines of a deletion of several ports.
int close_batch(int status, int failed, int deleted, std::uint32_t number, const char* model) {
  char line[200];
  // One failure outweighs the successes: with 3 deleted and 1 failed, the command reports and
  // returns the failure.
  if (failed > 0) {
    std::snprintf(line, sizeof line, "Unable to delete selected virtual port(s) of HBA instance %lu - %s!",
                  static_cast<unsigned long>(number), model);
    report(true, line);
    return VPORT_STATUS_DELETE_FAILED;
  }
  if (deleted == 0) {
    std::snprintf(line, sizeof line, "No virtual port(s) of HBA instance %d were selected!", static_cast<int>(number));
    // The status says nothing was deleted; the document says the same.
    report(status != 0, line);
    // Nothing was deleted, so this is the status the caller started with, VPORT_STATUS_NO_DEVICE
    // in both batch deletions.
    return status;
  }
  std::snprintf(line, sizeof line, "Configuration changed, %d vPort(s) of HBA instance %d - %s have been deleted.",
                deleted, static_cast<int>(number), model);
  report(false, line);
  return status;
}

}  // namespace

// Result record of CreateVirtualPortAdapter, allocated on first use and then reused. Each creation
// overwrites it, so callers read it before the next one and do not free it.
CreateHBAVirtualPortResult* g_ptrCreateHBAVirtualPort = nullptr;

namespace zvfabric {

const VPortDriverCalls& vport_driver() { return g_calls; }

VPortDriverCalls set_vport_driver(const VPortDriverCalls* calls) {
  // The former table is returned by value, so a caller can put it back later; null restores the
  // built-in one.
  const VPortDriverCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : kBuiltIn;
  return previous;
}

}  // namespace zvfabric

extern "C" {

// Finds a port by asking the driver for index after index and comparing the ID in each answer, as
// an index need not equal the ID. The caller owns the returned record and frees it with CoreFree;
// null stands for no such port, no device or no memory.
VPORT_INFO* FindVPortByVPortID(std::uint32_t instance, std::uint32_t vPortId) {
  SDMDevice* d = FindSDMDeviceInSDMDeviceList(instance);
  if (d == nullptr) return nullptr;
  auto* info = static_cast<VPORT_INFO*>(CoreZMalloc(sizeof(VPORT_INFO)));
  if (info == nullptr) {
    TCLILogMessage(100, "FindVPortByVPortID: Unable allocated memory!");
    return nullptr;
  }
  for (std::uint32_t i = 0; i < kVPortSlots; ++i) {
    // Cleared for each index, so nothing of the previous answer can be taken for part of this one.
    std::memset(info, 0, sizeof *info);
    if (zvfabric::vport_driver().vport_getinfo(static_cast<std::int32_t>(d->DeviceHandle), i, info) == 0 &&
        info->id == vPortId)
      return info;
  }
  // No index matched: the record was not handed out, so it is freed here.
  CoreFree(info);
  return nullptr;
}

// A null entry gives the same -1 as a port that is bound to no fabric.
int GetvPortBindingState(const AdapterEntry* entry) { return entry != nullptr ? entry->vSANBound : -1; }

int UpdatevPortBoundvSANId(const AdapterEntry* entry, int vfNumber) {
  if (entry == nullptr) return -1;
  // The given entry is read-only and may be a copy, so the list's own node is found by node name
  // and port name together. The first match is changed; -1 is returned when there is none.
  for (AdapterEntry* e = GetAdapterList()->firstDevice; e != nullptr; e = e->next) {
    if (same8(e->WWNN, entry->WWNN) && same8(e->WWPN, entry->WWPN)) {
      e->vSANBound = static_cast<std::int16_t>(vfNumber);
      return 0;
    }
  }
  return -1;
}

// Finds the device record of a virtual port by fabric address, port ID, port index and serial
// number, since all of these must agree with the physical port. The cheap comparisons come first.
SDMDevice* FindVMwareVirtualPort(const SDMDevice* physical, const char* serial, int vPortId) {
  if (!searchable(physical)) return nullptr;
  const int chip = CoreGetKXCType(physical);
  // Some chips share the area byte between ports: only the domain compares.
  const bool domainOnly = chip == 15 || chip == 17 || chip == 21 || chip == 26;
  const std::uint8_t* id = physical->DevicePortProperty.PortID;
  // Cut to one byte to match the port number it is compared with.
  const std::uint8_t portIndex = static_cast<std::uint8_t>(GetPortIndex(physical) & 0xFF);
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (!isVirtualPortHBA(d)) continue;
    const std::uint8_t* vid = d->DevicePortProperty.PortID;
    // With a physical port at 01-02-00, a virtual port at 01-02-05 passes; one at 01-03-05 passes
    // only on the chips listed above. The last byte is not compared.
    if (vid[0] != id[0] || (!domainOnly && vid[1] != id[1])) continue;
    if (d->DeviceNumber == physical->DeviceNumber) continue;
    // For a virtual port this field is compared with the virtual port ID, in spite of its name.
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

// Does the same search by name instead of fabric address: a virtual port's name is that of its
// physical port with another second byte.
SDMDevice* FindSolarisVirtualPort(const SDMDevice* physical, const char* serial, int vPortId) {
  if (!searchable(physical)) return nullptr;
  // The "zvc" driver would compare operating-system instance numbers that
  // nothing fills in: it matches no device.
  if (std::strstr(physical->DeviceNodeProperty.DriverVersion, "zvc") != nullptr) return nullptr;
  const std::uint8_t* pn = physical->DevicePortProperty.WWN;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (!isVirtualPortHBA(d)) continue;
    const std::uint8_t* vn = d->DevicePortProperty.WWN;
    // Seven bytes must be equal and the second must differ. A second byte of 05 against 00
    // matches; 00 against 00 is the physical port's own name and does not.
    if (vn[0] != pn[0] || std::memcmp(vn + 2, pn + 2, 6) != 0 || vn[1] == pn[1]) continue;
    if (d->DeviceNodeProperty.NumberOfPorts != vPortId) continue;
    if (!same_serial(d, serial)) continue;
    return d;
  }
  return nullptr;
}

int PrintVirtualPortInfo(const AdapterEntry* e) {
  if (e == nullptr) return VPORT_STATUS_NO_DEVICE;
  char line[200];
  tcfxPrint("--------------------------------------------------------------------------------");
  std::snprintf(line, sizeof line, "HBA Instance                   : %d", static_cast<int>(e->Number));
  tcfxPrint(line);
  // The precision bounds the read to the field, so a text that fills it without a terminator
  // prints correctly.
  std::snprintf(line, sizeof line, "HBA Model                      : %.*s", static_cast<int>(sizeof e->Model), e->Model);
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "HBA Description                : %.*s", static_cast<int>(sizeof e->Description),
                e->Description);
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "Virtual Port                   : %d", e->vPortId);
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "Node Name                      : " ZV_NAME8, ZV_BYTES8(e->WWNN));
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "Port Name                      : " ZV_NAME8, ZV_BYTES8(e->WWPN));
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "Port ID                        : %02X-%02X-%02X", e->PortID[0], e->PortID[1],
                e->PortID[2]);
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "Serial Number                  : %.*s", static_cast<int>(sizeof e->SerialNumber),
                e->SerialNumber);
  tcfxPrint(line);
  return 0;
}

// Asks the driver for a port with the names in the request, then reads the port back for its
// counts. Null means no request or no memory; otherwise the shared result record is returned, and
// its Status tells whether the creation worked.
CreateHBAVirtualPortResult* CreateVirtualPortAdapter(RemoteHBAVirtualPortInfo* request) {
  if (request == nullptr) return nullptr;
  // Held until the function returns, so the shared result record is filled under the lock as well.
  Critical lock;
  if (g_ptrCreateHBAVirtualPort == nullptr)
    g_ptrCreateHBAVirtualPort =
        static_cast<CreateHBAVirtualPortResult*>(CoreZMalloc(sizeof(CreateHBAVirtualPortResult)));
  CreateHBAVirtualPortResult* result = g_ptrCreateHBAVirtualPort;
  if (result == nullptr) return nullptr;
  SDMDevice* d = FindDeviceInDeviceListByDeviceNumber(request->HBAInstance);
  if (d == nullptr) {
    // A status of an earlier creation must not stand for this one.
    result->Status = VPORT_STATUS_NO_DEVICE;
    return result;
  }
  std::int32_t id = 0;
  const std::uint32_t status = zvfabric::vport_driver().create_vport(static_cast<std::int32_t>(d->DeviceHandle),
                                                                     request->WWNN, request->WWPN, request->Options, &id);
  if (status != 0) {
    char model[40];
    model_text(d, model, sizeof model);
    TCLILogMessage(100, "CreateVirtualPortAdapter: Error creating VPort from physical port instance %d - %s (0x%x - %s)!",
                   static_cast<int>(d->DeviceHandle), model, status, SDGetErrorString(status));
    // The driver's own status goes into the record; CreateVirtualPortHBA later turns it into
    // VPORT_STATUS_CREATE_FAILED, so the detail is found in the log.
    result->Status = static_cast<std::int32_t>(status);
    return result;
  }
  result->VPortId = static_cast<std::uint32_t>(id);
  // The create call returns just the ID, so a second query is needed for the free and used counts.
  VPORT_INFO* info = FindVPortByVPortID(static_cast<std::uint32_t>(request->HBAInstance), static_cast<std::uint32_t>(id));
  if (info == nullptr) {
    result->Status = VPORT_STATUS_NOT_FOUND;
    return result;
  }
  // The ID is written into the request too, because AddNewvPortToAdapterList takes it from there.
  request->VPortId = static_cast<std::uint32_t>(id);
  result->Available = info->free;
  result->Used = info->used;
  result->Status = 0;
  CoreFree(info);
  return result;
}

// Builds the adapter-list entry of a port the driver has just made: hardware details come from the
// physical device, names and ID from the request. It must run after CreateVirtualPortAdapter has
// put the ID into the request.
int AddNewvPortToAdapterList(SDMDevice* d, const RemoteHBAVirtualPortInfo* request) {
  if (d == nullptr || request == nullptr) return VPORT_STATUS_NO_DEVICE;
  AdapterEntry* e = CreateNewAdapter();
  if (e == nullptr) return VPORT_STATUS_CREATE_FAILED;
  e->Number = d->DeviceNumber;
  e->EnableStatus = 1;
  GetAdapterDescription(d, e->Description, static_cast<int>(sizeof e->Description));
  // The device ID's hexadecimal digits read as a decimal number (0x2532 is
  // chip 2532).
  char hex[8];
  std::snprintf(hex, sizeof hex, "%x", d->DeviceChipProperty.DeviceID);
  e->ChipType = static_cast<std::uint16_t>(std::strtoul(hex, nullptr, 10));
  e->DeviceID = d->DeviceChipProperty.DeviceID;
  e->SubSystemID = d->DeviceChipProperty.SubSystemID;
  e->SubVendorID = d->DeviceChipProperty.SubVendorID;
  e->Handle = d->DeviceHandle;
  e->BeaconStatus = d->BeaconControlFlags;
  e->ConfigStatus = 0;
  e->NVRAMType = CoreGetKXCType(d) < 8 ? 1 : 2;
  char serial[64] = "";
  GetSerialNo(d, serial);
  std::snprintf(e->SerialNumber, sizeof e->SerialNumber, "%s", serial);
  std::memcpy(e->WWNN, request->WWNN, 8);
  std::memcpy(e->WWPN, request->WWPN, 8);
  // This is the physical port's address, not one read from the new port.
  std::memcpy(e->PortID, d->DevicePortProperty.PortID, 3);
  e->PortNumber = 0;
  e->InterfaceType = kPortTypeVirtual;
  GetStringWWN(request->WWNN, e->cNodeName, static_cast<int>(sizeof e->cNodeName));
  GetStringWWN(request->WWPN, e->cPortName, static_cast<int>(sizeof e->cPortName));
  std::memcpy(e->Model, d->DeviceNodeProperty.Model, sizeof e->Model);
  // The copy takes the whole field, so the last byte is forced to end the text.
  e->Model[sizeof e->Model - 1] = '\0';
  e->vPortId = static_cast<std::uint16_t>(request->VPortId);
  // A new port starts bound to no fabric.
  e->vSANBound = -1;
  e->QoSSettingLock = 0;
  e->QoSSettingEnable = 0;
  // Stays -1 when the call below sets no type, which leads to the priority branch.
  std::int16_t existing = -1;
  IsQoSTypeChanged(d, &existing, 0);
  // The new port follows the QoS type already in use: bandwidth starts with the value 0, anything
  // else becomes priority with the value 1.
  if (existing == QOS_BY_BANDWIDTH) {
    e->QoSType = QOS_BY_BANDWIDTH;
    e->QoSVal = 0;
  } else {
    e->QoSType = QOS_BY_PRIORITY;
    e->QoSVal = 1;
  }
  if (AddAdapterToAdapterList(e) != 0) {
    // The list did not take the entry, so it is still owned here and has to be released.
    DeleteAdapter(e);
    return -1;
  }
  AdapterEntry* physical = FindAdapterInAdapterListByWWN(d->DevicePortProperty.WWN);
  // The physical port's entry keeps the names of its virtual ports, indexed by ID.
  // ListVirtualPortsHBA and DeletevPortInAdapterList walk this array, so a port left out of it is
  // not seen by them. An ID beyond the array is not recorded.
  if (physical != nullptr && request->VPortId < static_cast<std::uint32_t>(kAdapterVPortSlots)) {
    // A reference to the pointer, so the new block is stored in the array itself. A slot that
    // already has a block is reused and its name overwritten.
    std::uint8_t*& slot = physical->WindowsVPortArray[request->VPortId];
    if (slot == nullptr) slot = static_cast<std::uint8_t*>(CoreZMalloc(kAdapterVPortNameSize));
    if (slot != nullptr) std::memcpy(slot, request->WWPN, 8);
  }
  SetQoSEnableState(e, "true", 1);
  return 0;
}

// Creates one port from the parsed option: generate the name, have the driver make the port, then
// add it to the adapter list. Returns 0 or a status that has already been reported.
int CreateVirtualPortHBA(SDMDevice* d) {
  char model[40];
  if (const int rc = refuse(d, kNoDevice, model, sizeof model); rc != 0) return rc;
  auto* request = static_cast<RemoteHBAVirtualPortInfo*>(CoreZMalloc(sizeof(RemoteHBAVirtualPortInfo)));
  if (request == nullptr) {
    report(true, "Unable to allocate memory!");
    return VPORT_STATUS_NO_MEMORY;
  }
  request->HBAInstance = static_cast<std::int32_t>(d->DeviceNumber);
  request->Options = 0;
  char line[200];
  std::uint8_t candidate[8] = {};
  // A nonzero result is reported as a duplicate name and is itself the return value; the driver is
  // not called.
  int status = GenerateVPortWWN(d, candidate, 1);
  if (status != 0) {
    std::snprintf(line, sizeof line, "Duplicate vPort WWPN " ZV_NAME8 " (HBA instance %lu - %s!", ZV_BYTES8(candidate),
                  static_cast<unsigned long>(d->DeviceNumber), model);
    report(true, line);
  } else {
    // The names of the parsed option win; the generated candidate is used for both names only when
    // there is no option.
    const std::uint8_t* pn = g_UserVPortOption != nullptr ? g_UserVPortOption->WWPN : candidate;
    const std::uint8_t* nn = g_UserVPortOption != nullptr ? g_UserVPortOption->WWNN : candidate;
    std::memcpy(request->WWPN, pn, 8);
    TCLILogMessage(100, "CreateVirtualPortHBA: vPort WWN=" ZV_NAME8, ZV_BYTES8(request->WWPN));
    std::memcpy(request->WWNN, nn, 8);
    TCLILogMessage(100, "CreateVirtualPortHBA: vPort WWN=" ZV_NAME8, ZV_BYTES8(request->WWNN));
    // Switched off while the port is made and the list changes; it is set back to 1 below, after
    // success and failure alike.
    SetUpdateQoSListStatus(0);
    const CreateHBAVirtualPortResult* result = CreateVirtualPortAdapter(request);
    if (result == nullptr || result->Status != 0) {
      std::snprintf(line, sizeof line, "Unable to create vPort " ZV_NAME8 " of HBA instance %lu - %s!",
                    ZV_BYTES8(request->WWPN), static_cast<unsigned long>(d->DeviceNumber), model);
      report(true, line);
      status = VPORT_STATUS_CREATE_FAILED;
    } else {
      AddNewvPortToAdapterList(d, request);
      std::snprintf(line, sizeof line, "New vPort " ZV_NAME8 " of HBA instance %d was created successfully",
                    ZV_BYTES8(request->WWPN), static_cast<int>(d->DeviceNumber));
      report(false, line);
      status = 0;
    }
  }
  SetUpdateQoSListStatus(1);
  CoreFree(request);
  return status;
}

// Removes the port from the driver only. The caller takes the entry out of the adapter list
// afterwards, and only when this returned 0.
int DeleteVirtualPort(const DeleteHBAVirtualPortRequest* request) {
  if (request == nullptr) return VPORT_STATUS_DELETE_FAILED;
  Critical lock;
  SDMDevice* d = FindDeviceInDeviceListByDeviceNumber(request->HBAInstance);
  if (d == nullptr) return VPORT_STATUS_DELETE_FAILED;
  const std::uint32_t status = zvfabric::vport_driver().delete_vport(static_cast<std::int32_t>(d->DeviceHandle),
                                                                     static_cast<std::uint32_t>(request->VPortId));
  if (status == 0) return 0;
  TCLILogMessage(100, "DeleteVirtualPort: Error deleting vPort %d of HBA instance %d (0x%x - %s)", request->VPortId,
                 request->HBAInstance, status, SDGetErrorString(status));
  // One status for each kind of failure; the driver's code is kept in the log line above.
  return VPORT_STATUS_DELETE_FAILED;
}

// Deletes either the one port named in the option or each port of the adapter that is marked in
// the adapter list.
int DeleteVirtualPortHBA(SDMDevice* d) {
  char model[40];
  if (const int rc = refuse(d, kNoDevice, model, sizeof model); rc != 0) return rc;
  auto* request = static_cast<DeleteHBAVirtualPortRequest*>(CoreZMalloc(sizeof(DeleteHBAVirtualPortRequest)));
  if (request == nullptr) {
    report(true, "Unable to allocate memory!");
    return VPORT_STATUS_NO_MEMORY;
  }
  char line[200];
  // Remains the status of a batch in which no port qualified.
  int status = VPORT_STATUS_NO_DEVICE;
  if (gen_type() == 1) {
    const std::uint8_t* name = named_port();
    TCLILogMessage(100, "DeleteVirtualPortHBA: Deleting vPort " ZV_NAME8, ZV_BYTES8(name));
    // The name must be known in the device list and in the adapter list; if either lacks it, the
    // port is reported as not existing.
    AdapterEntry* entry = FindDeviceInDeviceListByDeviceWWPN(name) != nullptr ? FindAdapterInAdapterListByWWN(name)
                                                                               : nullptr;
    VPORT_INFO* info = entry != nullptr ? FindVPortByVPortID(d->DeviceNumber, entry->vPortId) : nullptr;
    // The ID is the driver's on this physical port: a port of that ID with
    // another name is not the one named, and is left alone.
    if (info != nullptr && !same8(info->wwpn, name)) {
      CoreFree(info);
      info = nullptr;
    }
    if (info == nullptr) {
      std::snprintf(line, sizeof line, "Specified vPort " ZV_NAME8 " does not exist (HBA instance %lu)!", ZV_BYTES8(name),
                    static_cast<unsigned long>(d->DeviceNumber));
      report(true, line);
      status = VPORT_STATUS_NOT_FOUND;
    } else {
      request->HBAInstance = static_cast<std::int32_t>(d->DeviceNumber);
      request->VPortId = static_cast<std::int32_t>(info->id);
      CoreFree(info);
      // The order matters: the list entry is removed only when the driver has deleted the port,
      // because the second call is skipped if the first one fails.
      if (DeleteVirtualPort(request) != 0 || DeleteAdapterNodeFromAdapterList(entry) != 0) {
        std::snprintf(line, sizeof line, "Unable to delete vPort " ZV_NAME8 " of HBA instance %lu - %s!",
                      ZV_BYTES8(name), static_cast<unsigned long>(d->DeviceNumber), model);
        report(true, line);
        status = VPORT_STATUS_DELETE_FAILED;
      } else {
        std::snprintf(line, sizeof line, "Configuration changed, vPort " ZV_NAME8 " of HBA instance %d has been deleted.",
                      ZV_BYTES8(name), static_cast<int>(d->DeviceNumber));
        report(false, line);
        status = 0;
      }
    }
  } else {
    int deleted = 0;
    int failed = 0;
    // Tries each possible ID. FindVPortByVPortID scans the driver's indexes itself, so an unused
    // ID costs 126 queries and an adapter without ports 126 x 126 = 15876.
    for (std::uint32_t id = 0; id < kVPortSlots; ++id) {
      VPORT_INFO* info = FindVPortByVPortID(d->DeviceNumber, id);
      if (info == nullptr) continue;
      std::uint8_t name[8];
      // Name and ID are copied out because the record is freed before they are used.
      std::memcpy(name, info->wwpn, 8);
      const std::uint32_t driverId = info->id;
      CoreFree(info);
      if (!IsWwpnValid(name)) continue;
      AdapterEntry* entry = FindAdapterInAdapterListByWWN(name);
      // ConfigStatus 1 is the mark set by the selection screen or by select_ports; unmarked ports
      // are left alone.
      if (entry == nullptr || entry->ConfigStatus != 1 || FindDeviceInDeviceListByDeviceWWPN(name) == nullptr) continue;
      request->HBAInstance = static_cast<std::int32_t>(d->DeviceNumber);
      request->VPortId = static_cast<std::int32_t>(driverId);
      if (DeleteVirtualPort(request) != 0) {
        // A failed port is counted and the batch goes on; close_batch then reports the whole
        // command as failed.
        ++failed;
        continue;
      }
      status = DeleteAdapterNodeFromAdapterList(entry);
      ++deleted;
    }
    status = close_batch(status, failed, deleted, d->DeviceNumber, model);
  }
  CoreFree(request);
  TCLILogMessage(100, "DeleteVirtualPortHBA: return with status=%d", status);
  return status;
}

// Does the work of DeleteVirtualPortHBA starting from an adapter-list entry instead of a device
// record, and takes the ports from the entry's name array without looking at marks.
int DeletevPortInAdapterList(AdapterEntry* given) {
  if (given == nullptr) {
    report(true, kNoDevice);
    return VPORT_STATUS_NO_DEVICE;
  }
  char model[sizeof given->Model + 1] = {};
  std::memcpy(model, given->Model, sizeof given->Model);
  DeleteHBAVirtualPortRequest request{};
  char line[200];
  if (gen_type() == 1) {
    const std::uint8_t* name = named_port();
    // Works on the list's own node for the given entry, because that node is what gets removed
    // below.
    AdapterEntry* entry = FindAdapterInAdapterList(given);
    // Only a virtual port's entry names a driver port to delete.
    if (entry == nullptr || entry->InterfaceType != kPortTypeVirtual || !same8(entry->WWPN, name)) {
      std::snprintf(line, sizeof line, "Specified vPort " ZV_NAME8 " does not exist (HBA instance %lu)!", ZV_BYTES8(name),
                    static_cast<unsigned long>(given->Number));
      report(true, line);
      return VPORT_STATUS_NOT_FOUND;
    }
    const std::uint32_t number = entry->Number;
    request.HBAInstance = static_cast<std::int32_t>(number);
    request.VPortId = entry->vPortId;
    if (DeleteVirtualPort(&request) != 0) {
      std::snprintf(line, sizeof line, "Unable to delete vPort " ZV_NAME8 " of HBA instance %lu - %s!", ZV_BYTES8(name),
                    static_cast<unsigned long>(number), model);
      report(true, line);
      return VPORT_STATUS_DELETE_FAILED;
    }
    std::snprintf(line, sizeof line, "Configuration changed, vPort " ZV_NAME8 " of HBA instance %d has been deleted.",
                  ZV_BYTES8(name), static_cast<int>(number));
    // The message was put together beforehand, and the status returned is that of the list
    // removal, not of the driver.
    const int status = DeleteAdapterNodeFromAdapterList(entry);
    report(false, line);
    return status;
  }
  int status = VPORT_STATUS_NO_DEVICE;
  int deleted = 0;
  int failed = 0;
  // The slot number is the virtual port ID, as AddNewvPortToAdapterList stored it, and goes to the
  // driver as such.
  for (int slot = 0; slot < kAdapterVPortSlots; ++slot) {
    const std::uint8_t* p = given->WindowsVPortArray[slot];
    if (p == nullptr || !IsWwpnValid(p)) continue;
    std::uint8_t name[8];
    // The name is copied first, as it is needed for the entry lookup after the port has been
    // deleted.
    std::memcpy(name, p, 8);
    SDMDevice* vd = FindDeviceInDeviceListByDeviceWWPN(name);
    if (vd == nullptr) continue;
    request.HBAInstance = static_cast<std::int32_t>(vd->DeviceNumber);
    request.VPortId = slot;
    if (DeleteVirtualPort(&request) != 0) {
      ++failed;
      continue;
    }
    AdapterEntry* entry = FindAdapterInAdapterListByWWN(name);
    // A port without an entry needs no list removal and counts as deleted with status 0.
    status = entry != nullptr ? DeleteAdapterNodeFromAdapterList(entry) : 0;
    ++deleted;
  }
  return close_batch(status, failed, deleted, given->Number, model);
}

namespace {

// Marks the ports a command-line list or delete works on; a named port
// without an entry is left to the command, which reports it.
int select_ports(SDMDevice* d) {
  // Returns 0 so that the command itself runs and reports the missing device.
  if (d == nullptr) return 0;
  if (gen_type() == 1) {
    AdapterEntry* e = FindAdapterInAdapterListByWWN(named_port());
    return e != nullptr ? UpdateAdapterEntryNodeInAdapterList(e, 1, 0) : 0;
  }
  // Marks the entries of this device with 1, the value the deletion and listing loops look for.
  return UpdateAllAdapterEntryNodesInAdapterList(d, 1);
}

}  // namespace

int CmdLineDeleteVirtualPortHBA(SDMDevice* d) {
  // A nonzero result from the marking ends the command before a port is touched.
  if (const int rc = select_ports(d); rc != 0) return rc;
  return DeleteVirtualPortHBA(d);
}

int CmdLineListVirtualPortsHBA(SDMDevice* d) {
  if (const int rc = select_ports(d); rc != 0) return rc;
  return ListVirtualPortsHBA(d);
}

// Shows the named port or each marked one from the physical entry's name array, without asking the
// driver. A missing physical entry skips the loop and ends in the same messages as an adapter
// without ports.
int ListVirtualPortsHBA(SDMDevice* d) {
  char model[40];
  if (const int rc = refuse(d, "Unable to locate the specified HBA!", model, sizeof model); rc != 0) return rc;
  const AdapterEntry* physical = FindAdapterInAdapterListBySDMDevice(d);
  const bool named = gen_type() == 1;
  const std::uint8_t* name = named_port();
  int status = 0;
  bool printed = false;
  // A listing of several ports opens the document once here and closes it after the loop; a named
  // port does without both steps.
  if (!named && bXmlOutPut) zvcli::xml_emitters().main_header();
  for (int slot = 0; physical != nullptr && slot < kAdapterVPortSlots; ++slot) {
    const std::uint8_t* p = physical->WindowsVPortArray[slot];
    if (p == nullptr) continue;
    if (named ? !same8(p, name) : !IsWwpnValid(p)) continue;
    AdapterEntry* e = FindAdapterInAdapterListByWWN(p);
    // Marks count for a named port too, which is why the command-line path sets them before it
    // calls this.
    if (e == nullptr || e->ConfigStatus != 1) continue;
    if (bXmlOutPut)
      status = named ? XML_EmitVirtualPortInfo(e, 1, 1) : XML_EmitVirtualPortInfo(e, 0, 1);
    else
      status = PrintVirtualPortInfo(e);
    printed = true;
    if (named) break;
  }
  if (printed) {
    // Header off, footer on: this closes the document that main_header opened.
    if (!named && bXmlOutPut) zvcli::xml_emitters().status_message(0, nullptr, 0, 0, 1);
    return status;
  }
  char line[160];
  if (named) {
    std::snprintf(line, sizeof line, "Specified vPort " ZV_NAME8 " does not exist (HBA instance %lu)!", ZV_BYTES8(name),
                  static_cast<unsigned long>(d->DeviceNumber));
    report(true, line);
    // A missing named port has a status of its own, apart from an adapter that has no port to
    // show.
    return VPORT_STATUS_NAMED_NOT_FOUND;
  }
  std::snprintf(line, sizeof line, "HBA instance %d does not have any virtual port!", static_cast<int>(d->DeviceNumber));
  // The header is out already: the message closes the document.
  report(true, line, 0, 1);
  return VPORT_STATUS_NOT_FOUND;
}

// Lists from the driver's answers instead of the adapter list: marks are ignored, and each port is
// shown with the general information of its device record.
int ListVirtualPortsHBA_1(SDMDevice* d) {
  char model[40];
  if (const int rc = refuse(d, "Unable to locate the specified HBA!", model, sizeof model); rc != 0) return rc;
  const bool named = gen_type() == 1;
  const std::uint8_t* name = named_port();
  int status = 0;
  bool printed = false;
  if (!named && bXmlOutPut) zvcli::xml_emitters().main_header();
  for (std::uint32_t id = 0; id < kVPortSlots; ++id) {
    VPORT_INFO* info = FindVPortByVPortID(d->DeviceNumber, id);
    if (info == nullptr) continue;
    std::uint8_t pn[8];
    // Copied so that the record can be freed at once and the paths below need no cleanup.
    std::memcpy(pn, info->wwpn, 8);
    CoreFree(info);
    // A named listing shows that port only, not another one of the adapter.
    if (named && !same8(pn, name)) continue;
    SDMDevice* vd = FindDeviceInDeviceListByDeviceWWPN(pn);
    // The port must also have a record in the device list; one known only to the driver is not
    // shown.
    if (vd != nullptr && isVirtualPortHBA(vd)) {
      if (bXmlOutPut)
        status = named ? XML_EmitHBAGenInfo(vd, 1, 1) : XML_EmitHBAGenInfo(vd, 0, 1);
      else
        status = PrintHBAGenInfos(vd);
      printed = true;
    }
    // The named port has been met, so no other ID can match. If it had no device record, printed
    // is still false and the not-found message follows.
    if (named) break;
  }
  if (printed) {
    if (!named && bXmlOutPut) zvcli::xml_emitters().status_message(0, nullptr, 0, 0, 1);
    return status;
  }
  char line[160];
  if (named) {
    std::snprintf(line, sizeof line, "Virtual port (" ZV_NAME8 ") not found on this HBA (Instance %d)!", ZV_BYTES8(name),
                  static_cast<int>(d->DeviceNumber));
    report(true, line);
    return VPORT_STATUS_NAMED_NOT_FOUND;
  }
  std::snprintf(line, sizeof line, "HBA instance %d does not have any virtual port!", static_cast<int>(d->DeviceNumber));
  report(true, line, 0, 1);
  return VPORT_STATUS_NOT_FOUND;
}

}  // extern "C"
