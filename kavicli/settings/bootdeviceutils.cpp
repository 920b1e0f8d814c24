/*
 * Translates between the boot fields of a port's NVRAM and an HBAParameters struct, applies queued
 * boot requests to that struct, and decides whether a port boots from the SAN. Requests gather in
 * a global list; a command reads the settings, applies the list in memory and then writes, so a
 * refused request never reaches the port. Two NVRAM images per port keep the work apart: commands
 * use DeviceCurrentNVRAM, while the boot-from-SAN test reads into DeviceInitialNVRAM and so leaves
 * pending edits in the working image alone.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/regions/iscsi.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "settings/bootdevice.h"
#include "settings/updatenvram.h"
#include "targets/targetinfo.h"

extern "C" {
// Head of the request list. The nodes come from calloc and belong to the list until
// FreeSDMBootDeviceList releases them.
SDMBootDevice* g_SDMBootDeviceList = nullptr;
// Filled when a request is refused for its LUN. Success does not clear it, so read it only
// straight after such a refusal.
char MsgStr[256] = "";
}

namespace {

constexpr int kNoDevice = 8;
constexpr int kUnsupported = 7;
constexpr int kNoMemory = 115;
constexpr int kInvalidLun = 118;
// Answer of GetBootDeviceInfo to a mode other than 0 or 1.
constexpr int kBadArgument = 0x20000064;
constexpr int kWriteFailed = 82;
constexpr char kInvalidLunText[] = "Configuration aborted. Invalid LUN number!";

std::uint32_t get(SDMDevice* d, std::uint8_t* image, int v) {
  return SDGetVariableValue(static_cast<int>(d->DeviceHandle), image, static_cast<EnumNVRAMVar>(v));
}
// Only the low byte is stored: -1 becomes 0xFF and 0x105 becomes 0x05. Wider LUNs therefore have
// to be refused earlier, as UpdateBootDeviceEntryList does.
void set(SDMDevice* d, std::uint8_t* image, int v, std::int32_t value) {
  SDSetVariableValue(static_cast<int>(d->DeviceHandle), image, static_cast<EnumNVRAMVar>(v),
                     static_cast<std::uint32_t>(value) & 0xFFu);
}
// Relies on the eight bytes of a name having consecutive variable numbers, starting at first.
void get_name(SDMDevice* d, std::uint8_t* image, int first, std::int32_t* name) {
  for (int i = 0; i < 8; ++i) name[i] = static_cast<std::int32_t>(get(d, image, first + i));
}
void set_name(SDMDevice* d, std::uint8_t* image, int first, const std::int32_t* name) {
  for (int i = 0; i < 8; ++i) set(d, image, first + i, name[i]);
}
bool zero_name(const std::int32_t* name) {
  for (int i = 0; i < 8; ++i)
    if (name[i] != 0) return false;
  return true;
}
bool zero_bytes(const std::uint8_t* name) {
  for (int i = 0; i < 8; ++i)
    if (name[i] != 0) return false;
  return true;
}
void name_bytes(const std::int32_t* name, std::uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(name[i]);
}
// Mezzanine boards and boards that refuse switch-vendor features keep no
// fabric-assigned boot LUN.
bool fabric_boot_lun(const SDMDevice* d) { return isMezzHBA(d) <= 0 && isBrocadeFeatureUnSupportedAdapters(d) <= 0; }

// The node name of the discovered target with this port name, else zero.
void node_of(SDMDevice* d, HBAParameters* p) {
  std::uint8_t wwpn[8];
  name_bytes(p->BootPortName, wwpn);
  // Works from BootPortName, so that field must be filled before the call. An empty name is not
  // looked up, and a target that was not discovered gives a zero node name.
  const SDMTarget* t = zero_bytes(wwpn) ? nullptr : FindTargetInTargetListByWWPN(d, wwpn);
  for (int i = 0; i < 8; ++i) p->BootNodeName[i] = t != nullptr ? t->DiscTargetProperty.NodeWWN[i] : 0;
}

void log_settings(const HBAParameters* p) {
  const std::int32_t* n = p->BootPortName;
  TCLILogMessage(100,
                 "Boot params: DisableBIOS=%d SelectableBoot=%d FabricBootLun=%d SelectiveLogin=%d SelectiveLUN=%d "
                 "Port=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X Lun=%d",
                 p->DisableBIOS, p->EnableSelectableBoot, p->EnableFabricAssignBootLun, p->EnableSelectiveLogin,
                 p->EnableSelectiveLUN, n[0] & 0xFF, n[1] & 0xFF, n[2] & 0xFF, n[3] & 0xFF, n[4] & 0xFF, n[5] & 0xFF,
                 n[6] & 0xFF, n[7] & 0xFF, p->BootLunNumber);
}

bool has_lun(SDMTarget* t, int lun) {
  for (const SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next)
    if (static_cast<int>(l->LunID) == lun) return true;
  return false;
}

// Any entry other than 1 or 2 yields the third alternate, so callers must first make sure that the
// entry lies in 1 to 3.
std::int32_t* alt_name(HBAParameters* p, int entry) {
  return entry == 1 ? p->Alt1BootPortName : entry == 2 ? p->Alt2BootPortName : p->Alt3BootPortName;
}
std::int32_t* alt_lun(HBAParameters* p, int entry) {
  return entry == 1 ? &p->Alt1BootLunNumber : entry == 2 ? &p->Alt2BootLunNumber : &p->Alt3BootLunNumber;
}

// The port's own answer, then the converged chips' iSCSI boot mode.
int port_boots(SDMDevice* d, int chip) {
  // The iSCSI mode is asked only when the port's own settings say no. A failed iSCSI read counts
  // as no boot.
  if (GetFCBootConfigInfo(d) == 1) return 1;
  if (chip == 17 || chip == 21 || chip == 26) {
    std::uint8_t mode = 0;
    if (GetiSCSIBootConfigInfo(d, &mode) == 0 && mode != 0) return 1;
  }
  return 0;
}

}  // namespace

extern "C" {

// Queues one request. A null name stays all zero from calloc, and a zero port name is later taken
// as a request to clear the slot. The only failure is lack of memory, which leaves the list
// unchanged.
int AddBootDeviceToDeviceList(const std::uint8_t* nodeName, const std::uint8_t* portName, int targetId, int lunId,
                              int entry, int configMode) {
  auto* e = static_cast<SDMBootDevice*>(std::calloc(1, sizeof(SDMBootDevice)));
  if (e == nullptr) return kNoMemory;
  if (nodeName != nullptr) std::memcpy(e->NodeName, nodeName, 8);
  if (portName != nullptr) std::memcpy(e->PortName, portName, 8);
  e->TargetID = targetId;
  e->LunID = lunId;
  e->Entry = entry;
  e->ConfigMode = configMode;
  // Appending keeps the requests in the order given, so when two name the same slot the later one
  // wins. Walking a pointer to the link makes the empty list no special case.
  SDMBootDevice** tail = &g_SDMBootDeviceList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = e;
  return 0;
}

void FreeSDMBootDeviceList(void) {
  while (g_SDMBootDeviceList != nullptr) {
    // The link is read before the node is freed. The head ends as null, so a second call does
    // nothing.
    SDMBootDevice* next = g_SDMBootDeviceList->next;
    std::free(g_SDMBootDeviceList);
    g_SDMBootDeviceList = next;
  }
}

int CountBootDeviceEntry(const SDMBootDevice* list) {
  int n = 0;
  for (; list != nullptr; list = list->next) ++n;
  return n;
}

void PrintBootDeviceList(const SDMBootDevice* list) {
  for (; list != nullptr; list = list->next) {
    const std::uint8_t* n = list->NodeName;
    const std::uint8_t* p = list->PortName;
    char line[200];
    // The LUN is printed in hex and the target in decimal: LUN 16 shows as 10.
    std::snprintf(line, sizeof line,
                  "Boot Cfg Type %d: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X "
                  "TargetId %d LunId %x",
                  list->Entry, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], p[0], p[1], p[2], p[3], p[4], p[5],
                  p[6], p[7], list->TargetID, static_cast<unsigned>(list->LunID));
    tcfxPrint(line);
  }
}

// Reads the NVRAM from the port and decodes it into p. Fields that do not apply to the host or
// board are not touched, so p should arrive zeroed, as the callers shown with p{} do.
int GetBootDeviceInfo(SDMDevice* d, HBAParameters* p, int mode) {
  if (d == nullptr || p == nullptr) return kNoDevice;
  if (mode != 0 && mode != 1) return kBadArgument;
  std::uint8_t* image = mode == 0 ? d->DeviceInitialNVRAM : d->DeviceCurrentNVRAM;
  const int chip = CoreGetKXCType(d);
  // A failure does not stop the decoding: the fields then reflect whatever the image buffer holds,
  // and the caller must check the returned status before building a change on them.
  const int status = static_cast<int>(
      SDGetNVRam(static_cast<int>(d->DeviceHandle), 0, 1, image, static_cast<std::uint32_t>(chip < 8 ? 256 : 512)));
  if (status != 0) TCLILogMessage(100, "GetBootDeviceInfo: SDGetNVRam failed (0x%x)!", static_cast<unsigned>(status));
  p->EnableSelectiveLogin = static_cast<std::int32_t>(get(d, image, NVRAMVarSelectiveLogin));
  p->EnableAltBootDevice = static_cast<std::int32_t>(get(d, image, 93));
  p->EnableBootOrderList = static_cast<std::int32_t>(get(d, image, 94));
  p->EnableSelectiveLUN = static_cast<std::int32_t>(get(d, image, 95));
  p->ForceWorldLogin = static_cast<std::int32_t>(get(d, image, 96));
  if (g_bIsIA64Host) {
    // Chips below 8 keep port name and node name separately here. On later ones the boot node name
    // variables hold the port name, and the node name has to be looked up among the discovered
    // targets.
    if (chip < 8) {
      get_name(d, image, NVRAMVarFcodeBootPortName0, p->BootPortName);
      get_name(d, image, NVRAMVarBootNodeName0, p->BootNodeName);
    } else {
      get_name(d, image, NVRAMVarBootNodeName0, p->BootPortName);
      node_of(d, p);
    }
    p->BootLunNumber = static_cast<std::int32_t>(get(d, image, NVRAMVarBootLUNNumber));
  } else {
    p->DisableBIOS = static_cast<std::int32_t>(get(d, image, NVRAMVarDisableBIOS));
    p->EnableSelectableBoot = static_cast<std::int32_t>(get(d, image, NVRAMVarEnableSelectableBoot));
    if (fabric_boot_lun(d))
      p->EnableFabricAssignBootLun = static_cast<std::int32_t>(get(d, image, NVRAMVarEnableFabricAssgBootLun));
    get_name(d, image, NVRAMVarBootNodeName0, p->BootPortName);
    p->BootLunNumber = static_cast<std::int32_t>(get(d, image, NVRAMVarBootLUNNumber));
    node_of(d, p);
    for (int e = 1; e <= 3; ++e) {
      // Each alternate takes nine variables, eight name bytes and then the LUN. The slots start at
      // 98, 107 and 116, with their LUNs at 106, 115 and 124. SetBootDeviceInfo must use the same
      // layout.
      const int first = 98 + (e - 1) * 9;
      get_name(d, image, first, alt_name(p, e));
      *alt_lun(p, e) = static_cast<std::int32_t>(get(d, image, first + 8));
    }
  }
  log_settings(p);
  return status;
}

// Writes the boot fields of p and returns the result of updateNVRam; the caller does the
// read-back. BootTargetID is not among the stored fields.
int SetBootDeviceInfo(SDMDevice* d, HBAParameters* p) {
  if (d == nullptr || p == nullptr) return kNoDevice;
  const zvsettings::AdapterLock lock(d);
  if (!lock.held()) return kWriteFailed;
  // The boot fields go onto the NVRAM as the port holds it now: the working
  // image may be as old as the device list, and writing it back would undo
  // what changed since. Unread, nothing is written.
  if (PostVerifyHBAParameter(d) != 0) return kNvramUnreadable;
  // The size follows the same chip limit as the read. The local image is always copied at 512
  // bytes, and size tells updateNVRam how many of them count.
  const int size = CoreGetKXCType(d) < 8 ? 256 : 512;
  // A failed write must not leave the edits in the working image, where the
  // next write would commit them.
  std::uint8_t image[512];
  std::memcpy(image, d->DeviceCurrentNVRAM, sizeof image);
  set(d, image, NVRAMVarExtIFWCBEnableBit, 1);
  if (g_bIsIA64Host) {
    // Mirrors the name layout chosen in GetBootDeviceInfo; the two must change together, or a name
    // would be read back from the wrong variables.
    if (size == 512) {
      set_name(d, image, NVRAMVarBootNodeName0, p->BootPortName);
      set(d, image, 96, p->ForceWorldLogin);
    } else {
      set_name(d, image, NVRAMVarBootNodeName0, p->BootNodeName);
      set_name(d, image, NVRAMVarFcodeBootPortName0, p->BootPortName);
    }
    set(d, image, NVRAMVarSelectiveLogin, p->EnableSelectiveLogin);
    set(d, image, 95, p->EnableSelectiveLUN);
    set(d, image, 93, p->EnableAltBootDevice);
    set(d, image, 94, p->EnableBootOrderList);
    set(d, image, NVRAMVarBootLUNNumber, p->BootLunNumber);
  } else {
    set(d, image, NVRAMVarEnableSelectableBoot, p->EnableSelectableBoot);
    if (fabric_boot_lun(d)) set(d, image, NVRAMVarEnableFabricAssgBootLun, p->EnableFabricAssignBootLun);
    set_name(d, image, NVRAMVarBootNodeName0, p->BootPortName);
    set(d, image, NVRAMVarBootLUNNumber, p->BootLunNumber);
    for (int e = 1; e <= 3; ++e) {
      const int first = 98 + (e - 1) * 9;
      set_name(d, image, first, alt_name(p, e));
      set(d, image, first + 8, *alt_lun(p, e));
    }
  }
  // Asked before the write, and answered without looking at the edited local image: a boot device
  // being added by this very call does not count yet.
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  SetRebootRequired(boots ? 0 : 1);
  return updateNVRam(d, image, size, 1, boots ? 1 : 0);
}

// Applies the requests to p in list order and stops at the first refusal. Entries before it have
// already changed p, so on a nonzero result the caller must discard p.
int UpdateBootDeviceEntryList(SDMDevice* d, HBAParameters* p, const SDMBootDevice* list) {
  if (d == nullptr || p == nullptr) return kNoDevice;
  for (const SDMBootDevice* e = list; e != nullptr; e = e->next) {
    // The NVRAM keeps one byte of LUN: a wider one would boot another LUN.
    if (e->Entry >= 0 && e->Entry <= 3 && (e->LunID < 0 || e->LunID > 0xFF)) {
      std::snprintf(MsgStr, sizeof MsgStr, "%s", kInvalidLunText);
      return kInvalidLun;
    }
    // A zero port name means clear. On an IA64 host it empties the primary settings whatever the
    // entry number is; elsewhere it empties just the slot that Entry names.
    if (zero_bytes(e->PortName)) {
      if (g_bIsIA64Host) {
        std::memset(p->BootNodeName, 0, sizeof p->BootNodeName);
        std::memset(p->BootPortName, 0, sizeof p->BootPortName);
        p->BootLunNumber = 0;
        p->BootTargetID = 0;
        p->ForceWorldLogin = 0;
      } else if (e->Entry == 0) {
        std::memset(p->BootNodeName, 0, sizeof p->BootNodeName);
        std::memset(p->BootPortName, 0, sizeof p->BootPortName);
        p->BootLunNumber = e->LunID;
        p->BootTargetID = e->TargetID;
      } else if (e->Entry >= 1 && e->Entry <= 3) {
        std::memset(alt_name(p, e->Entry), 0, 8 * sizeof(std::int32_t));
        *alt_lun(p, e->Entry) = e->LunID;
      }
      continue;
    }
    SDMTarget* t = FindTargetInTargetListByWWPN(d, e->PortName);
    // The LUN is checked only against a discovered target. With LUNs 0 and 1 listed, LUN 5 is
    // refused with 118; for a target not in the list it is accepted unchecked.
    if (t != nullptr && !has_lun(t, e->LunID)) {
      std::snprintf(MsgStr, sizeof MsgStr, "%s", kInvalidLunText);
      return kInvalidLun;
    }
    if (e->Entry == 0) {
      for (int i = 0; i < 8; ++i) {
        p->BootNodeName[i] = e->NodeName[i];
        p->BootPortName[i] = e->PortName[i];
      }
      p->BootTargetID = e->TargetID;
      p->BootLunNumber = e->LunID;
    } else if (e->Entry >= 1 && e->Entry <= 3) {
      for (int i = 0; i < 8; ++i) alt_name(p, e->Entry)[i] = e->PortName[i];
      *alt_lun(p, e->Entry) = e->LunID;
    }
    if (g_bIsIA64Host) {
      p->EnableSelectiveLogin = 1;
      p->EnableSelectiveLUN = 1;
      p->ForceWorldLogin = 0;
    }
  }
  return 0;
}

// Returns 0 for a clearing request, 1 for filling an empty slot, 2 for the same port name and 3
// for another one, or -1 without a valid slot. LUNs are not compared, so the same port with a new
// LUN still gives 2.
int SearchBootDeviceEntries(const HBAParameters* p, const SDMBootDevice* e) {
  if (p == nullptr || e == nullptr || e->Entry < 0 || e->Entry > 3) return -1;
  // The const_cast only lets alt_name be shared; nothing is written through the pointer.
  const std::int32_t* current = e->Entry == 0 ? p->BootPortName : alt_name(const_cast<HBAParameters*>(p), e->Entry);
  bool cleared = true, same = true, empty = true;
  for (int i = 0; i < 8; ++i) {
    cleared = cleared && e->PortName[i] == 0;
    same = same && e->PortName[i] == static_cast<std::uint8_t>(current[i]);
    empty = empty && current[i] == 0;
  }
  // Cleared is tested first: a zero request on an empty slot is also "same", but counts as 0.
  return cleared ? 0 : empty ? 1 : same ? 2 : 3;
}

int UpdateBootDeviceEntries(SDMDevice* d, HBAParameters* p, const SDMBootDevice* e) {
  if (e == nullptr) return d == nullptr || p == nullptr ? kNoDevice : 0;
  // The copy is cut off from its list, so just this one entry is applied and the caller's links
  // stay intact.
  SDMBootDevice one = *e;
  one.next = nullptr;
  return UpdateBootDeviceEntryList(d, p, &one);
}

int CheckBootTargetID(SDMDevice*, int) { return 0; }

int GetAdapterBootDeviceInfo(SDMDevice* d, HBAParameters* p) {
  if (d == nullptr) return kNoDevice;
  if (isAdapterSupported(d, nullptr) <= 0) return kUnsupported;
  const int status = GetBootDeviceInfo(d, p, 1);
  if (status != 0) {
    const std::uint8_t* w = d->DevicePortProperty.WWN;
    TCLILogMessage(100, "Unable to retrieve HBA parameters of HBA WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X!", w[0],
                   w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  }
  return status;
}

// Tells whether this port's settings lead to a boot from the SAN. A stored boot name is enough;
// with only a boot flag set, a discovered target must also carry the needed flags.
int GetFCBootConfigInfo(SDMDevice* d) {
  if (d == nullptr) return 0;
  HBAParameters p{};
  const bool read = GetBootDeviceInfo(d, &p, 0) == 0;
  bool enabled = false;
  if (g_bIsIA64Host) {
    enabled = read && p.EnableSelectiveLogin != 0;
    if (!zero_name(p.BootPortName)) return 1;
  } else {
    // A disabled BIOS outranks all else on these hosts, so stored names are not considered.
    if (read && p.DisableBIOS != 0) return 0;
    enabled = read && (p.EnableSelectableBoot != 0 || (fabric_boot_lun(d) && p.EnableFabricAssignBootLun != 0) ||
                       p.EnableSelectiveLogin != 0);
    if (!zero_name(p.BootPortName) || !zero_name(p.Alt1BootPortName) || !zero_name(p.Alt2BootPortName) ||
        !zero_name(p.Alt3BootPortName))
      return 1;
  }
  if (!enabled || d->TargetList.count == 0) return 0;
  std::uint32_t i = 0;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && i < d->TargetList.count; t = t->next, ++i) {
    // The flags tested next are refreshed first, as the list may hold older ones. Both bits must
    // be set on the same target.
    zvtargets::refresh_target(d, t, i);
    if ((t->TargetAgentFlags & 0x2) != 0 && (t->TargetFlags & 0x1) != 0) return 1;
  }
  return 0;
}

int IsConfigureToBootFromSAN(SDMDevice* d) {
  if (d == nullptr) return 0;
  const int chip = CoreGetKXCType(d);
  // These chips count as booting from the SAN without a look at their settings.
  if (chip == 15 || chip == 21 || chip == 26) return 1;
  if (port_boots(d, chip) == 1) return 1;
  if (GetNumberOfPortsOnThisHBA(d) < 2) return 0;
  char serial[64] = "";
  GetAdapterSerialNo(d, serial);
  const int index = GetPortIndex(d);
  SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* o = list != nullptr ? list->firstDevice : nullptr; o != nullptr; o = o->next) {
    if (o == d || isVirtualPortHBA(o) > 0) continue;
    char other[64] = "";
    GetAdapterSerialNo(o, other);
    // Ports belong to the same board when their serial numbers match; an entry with this port's
    // own index is passed over. One booting neighbour makes the answer 1 for the whole board.
    if (std::strcmp(serial, other) != 0 || GetPortIndex(o) == index) continue;
    if (port_boots(o, chip) == 1) return 1;
  }
  return 0;
}

}  // extern "C"
