/*
 * Works out which devices in the list are ports of the same card and uses that to number ports,
 * decide on flash updates and keep version data in step between ports. Ports usually count as one
 * card when their serial numbers agree; the OEM functions compare PCI subsystem ids or bus
 * positions instead. CheckAdapterFlashUpdateStatus is the outer gate for updates and calls
 * CheckPortUpdateOption, which combines port index, board tables and the cached OS type. That
 * cache must have been filled by getHostSystemType beforehand. The lists are shared and walked
 * without a lock, and some functions here change or free their entries.
 */
#include "fcmodel/engine/multiport.h"

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"
#include "zv/maker.h"

namespace {

constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;

// A PCI subsystem vendor and device id, which together name a board; neither is enough alone.
struct Board {
  std::uint16_t ssvid;
  std::uint16_t ssdid;
};

// hasSingleBIOSChip answers with the number of the layout that holds the board. No pair stands in
// two layouts, so the order of its tests does not matter; keep it that way when adding one.
constexpr Board kLayout1[] = {{0x1014, 0x027D}, {0x1014, 0x02FB}, {0x8086, 0x34BA}, {0x8086, 0x34A0}, {0x1749, 0x0102}};
constexpr Board kLayout2[] = {{0x1028, 0x0170}, {0x8086, 0x34BC}};
constexpr Board kLayout3[] = {
    {kMaker, 0x0134}, {kMaker, 0x0135}, {kMaker, 0x0136}, {kMaker, 0x0138}, {kMaker, 0x0139}, {kMaker, 0x013B},
    {kMaker, 0x013C}, {kMaker, 0x013D}, {kMaker, 0x0140}, {kMaker, 0x0141}, {kMaker, 0x0142}, {kMaker, 0x0143},
    {kMaker, 0x0144}, {kMaker, 0x0145}, {kMaker, 0x0146}, {kMaker, 0x0147}, {kMaker, 0x0148}, {0x103C, 0x12D7},
    {0x103C, 0x7041}, {0x103C, 0x1705}, {0x0E11, 0x0109}};
constexpr Board kSharedBootChip[] = {{0x1014, 0x027D}, {0x1014, 0x02FB}, {0x1734, 0x1051}, {0x8086, 0x34BA},
                                     {0x1749, 0x0102}, {0x1028, 0x0170}, {0x1028, 0x018A}};

// The table size is deduced from the argument, so a new row needs no count changed elsewhere. Both
// ids must match in the same row.
template <std::size_t N>
bool on_board(const SDMDevice* d, const Board (&boards)[N]) {
  for (const Board& b : boards)
    if (d->DeviceChipProperty.SubVendorID == b.ssvid && d->DeviceChipProperty.SubSystemID == b.ssdid) return true;
  return false;
}

// Compares the eight raw bytes of the name, so no text form or letter case is involved.
bool same_node(const SDMDevice* a, const SDMDevice* b) {
  return std::memcmp(a->DeviceNodeProperty.WWN, b->DeviceNodeProperty.WWN, 8) == 0;
}
bool same_port(const SDMDevice* a, const SDMDevice* b) {
  return std::memcmp(a->DevicePortProperty.WWN, b->DevicePortProperty.WWN, 8) == 0;
}
bool same_board_ids(const SDMDevice* a, const SDMDevice* b) {
  return a->DeviceChipProperty.SubVendorID == b->DeviceChipProperty.SubVendorID &&
         a->DeviceChipProperty.SubSystemID == b->DeviceChipProperty.SubSystemID;
}

// Looks the serial number up once when built. The loops below build one for each device they
// visit, so the walk costs one lookup per entry; the caller's own is built once before the loop.
struct Serial {
  char text[64] = "";
  explicit Serial(SDMDevice* d) { GetAdapterSerialNo(d, text); }
};

// Eight bytes give 16 digits and 7 dashes, 23 characters and a terminator, which fits in 32. A
// temporary lives until the end of the full statement, so its text can be passed straight to a log
// call but must not be kept.
struct WwnText {
  char text[32];
  explicit WwnText(const std::uint8_t* w) {
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5],
                  w[6], w[7]);
  }
};

int pci_function(const SDMDevice* d) { return pci_function_of(d->DeviceChipProperty); }
int pci_device(const SDMDevice* d) { return pci_device_of(d->DeviceChipProperty); }
// Only the low eight bits are the bus here: 0x0103 gives 3.
int pci_bus(const SDMDevice* d) { return d->DeviceChipProperty.PciBusNumber & 0xFF; }

}  // namespace

extern "C" {

// A null device or one missing from the adapter list counts as port 1, so callers cannot tell that
// case from a real first port.
int GetPortIndex(const SDMDevice* device) {
  if (device == nullptr) return 1;
  const AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  return entry != nullptr ? static_cast<int>(entry->PortNumber) : 1;
}

int GetNumberOfPortsOnThisHBA(SDMDevice* device) {
  if (device == nullptr) return 0;
  const Serial mine(device);
  int count = 0;
  // The device meets its own entry during the walk, so a single-port card in the list gives 1, not
  // 0.
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (striscmp(mine.text, Serial(d).text) == 0) ++count;
  return count;
}

int QueryHBAType(SDMDevice* device) {
  if (device == nullptr) return 0;
  const Serial mine(device);
  int count = 0;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (striscmp(mine.text, Serial(d).text) != 0) continue;
    ++count;
    TCLILogMessage(100, "Found HBA %d - %s %s", d->DeviceNumber, mine.text, WwnText(d->DevicePortProperty.WWN).text);
  }
  // Any number of ports above one gives 1: two and four ports answer alike, a lone port gives 0.
  return count > 1 ? 1 : 0;
}

// Returns the first other port of the same card, or null. It walks the list from GetDeviceList,
// while the counting functions above use GetMyDeviceList, and it compares serial numbers with
// case.
SDMDevice* FindAdapterPortMultiPortHBA(SDMDevice* device) {
  if (device == nullptr) return nullptr;
  TCLILogMessage(100, "FindAdapterPortMultiPortHBA: HBA %.32s %s", device->DeviceNodeProperty.Model,
                 WwnText(device->DevicePortProperty.WWN).text);
  const Serial mine(device);
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (std::strcmp(mine.text, Serial(d).text) != 0) continue;
    // A partner has to differ in node name, port name and instance number; sharing just one of
    // them is enough to be passed over.
    if (same_node(d, device) || same_port(d, device) || d->DeviceNumber == device->DeviceNumber) continue;
    TCLILogMessage(100, "FindAdapterPortMultiPortHBA: HBA %.32s %s", d->DeviceNodeProperty.Model,
                   WwnText(d->DevicePortProperty.WWN).text);
    return d;
  }
  return nullptr;
}

int GetAdapterPciPhysicalPortNumber(SDMDevice* device) {
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: Enter...");
  if (device == nullptr) return -1;
  const CHIPPROPERTY& chip = device->DeviceChipProperty;
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: Adapter %d %.32s API PortNo %d", device->DeviceNumber,
                 device->DeviceNodeProperty.Model, chip.PortNumber);
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: Device ID=0x%04x", chip.DeviceID);
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: Chip Type=0x%04x", chip.ChipType);
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: PCI Bus Number=%d", pci_bus(device));
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: PCI Device Number=%d", pci_device(device));
  const int function = pci_function(device);
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: PCI Function Number=%d", function);
  int pci_port = 0;
  // The port follows from the PCI function: 0, 2 and 6 give 1, while 1, 3 and 7 give 2. Functions
  // 4 and 5 leave 0, so the API's number decides for them.
  switch (function) {
    case 0: case 2: case 6: pci_port = 1; break;
    case 1: case 3: case 7: pci_port = 2; break;
    default: break;
  }
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: Adapter %d %.32s pci Port Number %d", device->DeviceNumber,
                 device->DeviceNodeProperty.Model, pci_port);
  // The larger number wins. API port 0 on function 1 gives 2, and API port 3 on function 0 stays
  // 3.
  const int port = chip.PortNumber < pci_port ? pci_port : chip.PortNumber;
  TCLILogMessage(100, "GetAdapterPciPhysicalPortNumber: Return Port Number %d", port);
  return port;
}

int GetPortIndexOEM(SDMDevice* device) {
  if (device == nullptr) return 0;
  // Starts one below the first index, because a match raises the counter before it is compared.
  int counter = -1;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    // Wraps after the second port of a pair. Four ports with the same board ids get 0, 1, 0, 1 in
    // list order, so the result is the place within a pair and depends on the order of the list.
    if (counter == 1) counter = -1;
    if (!same_board_ids(d, device)) continue;
    ++counter;
    if (same_node(d, device) && same_port(d, device)) {
      TCLILogMessage(100, "GetPortIndexOEM: HBA %.32s %s (hw port=%d)", d->DeviceNodeProperty.Model,
                     WwnText(d->DevicePortProperty.WWN).text, counter);
      break;
    }
  }
  TCLILogMessage(100, "GetPortIndexOEM: return HBA %.32s %s (hw port=%d)", device->DeviceNodeProperty.Model,
                 WwnText(device->DevicePortProperty.WWN).text, counter);
  return counter;
}

int GetNumberOfPortsOEMHBA(SDMDevice* device) {
  if (device == nullptr) return 0;
  int counter = 0;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (counter > 2) counter = 0;
    if (same_board_ids(d, device)) ++counter;
  }
  return counter;
}

// CheckPortUpdateOption branches on this number: 0 means the board is in no table, and 8 is kept
// for a null device.
int hasSingleBIOSChip(SDMDevice* device) {
  if (device == nullptr) return 8;
  if (on_board(device, kLayout1)) return 1;
  if (on_board(device, kLayout2)) return 2;
  if (on_board(device, kLayout3)) return 3;
  return 0;
}

// The answer for a listed board is exactly 12. Testing for nonzero is not enough, since a null
// device gives 8.
int isSingleBIOSChipOEM(SDMDevice* device) {
  if (device == nullptr) return 8;
  return on_board(device, kSharedBootChip) ? 12 : 0;
}

// Finds the device's own entry in the list and decides from its port position which update answer
// applies. The result starts as refused and stays so when the entry is not found.
int CheckPortUpdateOption(SDMDevice* device, int option) {
  int result = kUpdateRefused;
  if (device == nullptr) return result;
  // This one board is treated as if the caller had passed a nonzero option, whatever was passed.
  if (device->DeviceChipProperty.SubVendorID == 0x1137 && device->DeviceChipProperty.SubSystemID == 0x004A) option = 1;
  const WwnText wwpn(device->DevicePortProperty.WWN);
  TCLILogMessage(100, "CheckPortUpdateOption: HBA instance %d (%.32s) Port %d %s", device->DeviceNumber,
                 device->DeviceNodeProperty.Model, GetPortIndex(device), wwpn.text);
  const int kxc = CoreGetKXCType(device);
  // A lone port on chip type 8 or above has no partner to consider, so the answer is given without
  // a search.
  if (kxc > 7 && GetNumberOfPortsOnThisHBA(device) == 1) return kUpdateFirstOfFirstPair;
  const Serial mine(device);
  TCLILogMessage(100, "CheckPortUpdateOption: searchSerialNo=%s", mine.text);
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    const Serial other(d);
    TCLILogMessage(100, "CheckPortUpdateOption: currSerialNo=%s", other.text);
    const int position = GetPortIndex(d);
    // All three must agree, which singles out this very port and not a partner that merely shares
    // the serial number.
    if (striscmp(mine.text, other.text) != 0 || !same_node(d, device) || !same_port(d, device)) continue;
    // Older chip types go by the board table and the pair index, newer ones by the port number
    // from the adapter list. The option plays no part in the older branch.
    if (kxc < 8) {
      switch (hasSingleBIOSChip(d)) {
        case 0: result = kUpdateFirstOfFirstPair; break;
        // Index 0 is the first port of the pair and 1 the second. Layout 2 below has them the
        // other way round: there index 1 gets kUpdateFirstOfFirstPair.
        case 1: result = GetPortIndexOEM(device) % 2 != 0 ? kUpdateSecondOfFirstPair : kUpdateFirstOfFirstPair; break;
        case 2: result = GetPortIndexOEM(device) % 2 != 0 ? kUpdateFirstOfFirstPair : kUpdateSecondOfFirstPair; break;
        // Layout 3 ends up here and keeps the refusal set at the start.
        default: break;
      }
      // Comes after the switch because it overrides every layout's answer. Both spellings are
      // tested since the match respects case.
      if (isHostSystemType("IA64") || isHostSystemType("ia64")) result = kUpdateRefusedIa64;
    } else if (position % 2 != 0) {
      // Odd ports lead their pair: port 1 gives kUpdateFirstOfFirstPair, ports 3 and 5 give
      // kUpdateFirstOfLaterPair. The option makes no difference to them.
      return position == 1 ? kUpdateFirstOfFirstPair : kUpdateFirstOfLaterPair;
    } else if (position == 2) {
      // A nonzero option gives an even port the answer of its pair's first port. Port 2 with
      // option 0 is kUpdateSecondOfFirstPair; port 4 with option 1 is kUpdateFirstOfLaterPair.
      result = option != 0 ? kUpdateFirstOfFirstPair : kUpdateSecondOfFirstPair;
    } else {
      result = option != 0 ? kUpdateFirstOfLaterPair : kUpdateSecondOfLaterPair;
    }
    TCLILogMessage(100, "CheckPortUpdateOption: HBA instance %d (%.32s) Port %d %s: updateStatus=%d", d->DeviceNumber,
                   d->DeviceNodeProperty.Model, position, wwpn.text, result);
    break;
  }
  return result;
}

int CheckAdapterFlashUpdateStatus(SDMDevice* device, int option) {
  if (device == nullptr) return kUpdateRefused;
  std::uint16_t revision = 0;
  // An unsupported adapter is refused before its chip type is looked at.
  if (isAdapterSupported(device, &revision) == 0) return kUpdateRefused;
  int result;
  // The order counts: chip types below 8 go straight to the port check, and the FCoE and 2431
  // tests apply only to the newer ones.
  if (CoreGetKXCType(device) < 8)
    result = CheckPortUpdateOption(device, option);
  else if (isFCOeHBA(device))
    result = kUpdateRefusedFcoe;
  else if (isKXC2431(device))
    result = kUpdateRefused;
  else
    result = CheckPortUpdateOption(device, option);
  TCLILogMessage(100, "CheckAdapterFlashUpdateStatus: return=%d", result);
  return result;
}

int UpdateHBAVersionForOEM(SDMDevice* device) {
  if (device == nullptr) return 8;
  TCLILogMessage(100, "HBA port %d: bus=%d, pci slot=%d, funct=%d", device->DeviceNumber, pci_bus(device),
                 pci_device(device), pci_function(device));
  // Only function 0 of this one board takes its version from a partner. For other devices nothing
  // is changed, and 0 is still returned.
  if (device->DeviceChipProperty.SubSystemID != 0x0170 || device->DeviceChipProperty.SubVendorID != 0x1028 ||
      pci_function(device) != 0)
    return 0;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    TCLILogMessage(100, "HBA iter port %d: bus=%d, pci slot=%d, funct=%d", d->DeviceNumber, pci_bus(d), pci_device(d),
                   pci_function(d));
    // The partner is function 1 in the same slot, found by bus and device number and not by serial
    // number.
    if (pci_bus(d) != pci_bus(device) || pci_device(d) != pci_device(device) || pci_function(d) != 1) continue;
    // The partner's text may fill its field without a terminator.
    char raw[sizeof d->DeviceNodeProperty.OptionRomVersion + 1] = "";
    std::memcpy(raw, d->DeviceNodeProperty.OptionRomVersion, sizeof d->DeviceNodeProperty.OptionRomVersion);
    char clean[sizeof raw] = "";
    CleanStr(raw, clean);
    // Cleared first, so that a shorter new version leaves no tail of the old one behind.
    std::memset(device->DeviceNodeProperty.OptionRomVersion, 0, sizeof device->DeviceNodeProperty.OptionRomVersion);
    // The length is limited to the field. A text that fills it has no terminator, so readers must
    // go by the field size.
    std::memcpy(device->DeviceNodeProperty.OptionRomVersion, clean,
                std::strlen(clean) < sizeof device->DeviceNodeProperty.OptionRomVersion
                    ? std::strlen(clean)
                    : sizeof device->DeviceNodeProperty.OptionRomVersion);
    std::memcpy(device->DeviceNodeProperty.BIFwVersion, d->DeviceNodeProperty.BIFwVersion, 3);
    TCLILogMessage(100, "Updating BIOS version on HBA (port %d %.32s wwpn %s...", device->DeviceNumber,
                   device->DeviceNodeProperty.Model, WwnText(device->DevicePortProperty.WWN).text);
    break;
  }
  return 0;
}

// Copies the version fields of the given property to the other ports of the same card, in the
// device list in memory. The device itself is not touched.
int UpdateOtherPortDeviceNodeProperty(SDMDevice* device, const DEVICENODEPROPERTY* property) {
  // Turns 0 once at least one other port has been updated; a single-port card therefore answers 8,
  // as null arguments do.
  int result = 8;
  TCLILogMessage(100, "UpdateOtherPortDeviceNodeProperty: Begin");
  if (device != nullptr && property != nullptr) {
    TCLILogMessage(100, "UpdateOtherPortDeviceNodeProperty: HBA %d %.32s %s", device->DeviceNumber,
                   device->DeviceNodeProperty.Model, WwnText(device->DevicePortProperty.WWN).text);
    const int index = GetPortIndex(device);
    TCLILogMessage(100, "UpdateOtherPortDeviceNodeProperty: portIndex=%d", index);
    const Serial mine(device);
    for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
      if (std::strcmp(mine.text, Serial(d).text) != 0) continue;
      if (same_node(d, device) || same_port(d, device) || d->DeviceNumber == device->DeviceNumber) continue;
      const int other = GetPortIndex(d);
      TCLILogMessage(100, "UpdateOtherPortDeviceNodeProperty: portIndex2=%d", other);
      // Ports that share the index are passed over. As GetPortIndex gives 1 for ports it cannot
      // find, two such ports do not update each other.
      if (other == index) continue;
      TCLILogMessage(100, "UpdateOtherPortDeviceNodeProperty: Updating HBA %d %.32s %s...", d->DeviceNumber,
                     d->DeviceNodeProperty.Model, WwnText(d->DevicePortProperty.WWN).text);
      DEVICENODEPROPERTY& p = d->DeviceNodeProperty;
      // Only versions are copied. Model and names belong to each port and have to stay, since the
      // searches above tell ports apart by them.
      std::memcpy(p.FirmwareVersion, property->FirmwareVersion, sizeof p.FirmwareVersion);
      std::memcpy(p.OptionRomVersion, property->OptionRomVersion, sizeof p.OptionRomVersion);
      std::memcpy(p.BIEfiVersion, property->BIEfiVersion, sizeof p.BIEfiVersion);
      std::memcpy(p.BIFCodeVersion, property->BIFCodeVersion, sizeof p.BIFCodeVersion);
      std::memcpy(p.BIFwVersion, property->BIFwVersion, sizeof p.BIFwVersion);
      // The walk goes on after a hit, so on a four-port card the three others can all be updated.
      result = 0;
    }
  }
  TCLILogMessage(100, "UpdateOtherPortDeviceNodeProperty: Exit %d", result);
  return result;
}

// Instance numbers are looked up in the list from GetDeviceList; the first match is returned, or
// null.
SDMDevice* FindSDMDeviceInSDMDeviceList(std::uint32_t instance) {
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (d->DeviceNumber == instance) return d;
  return nullptr;
}

// The entry is found by node and port name, so a copy of the device works as the argument too. If
// the caller passes the list's own entry, that pointer is dead after a return of 0.
int DeleteSDMDeviceFromSDMDeviceList(SDMDevice* device) {
  if (device == nullptr) return -1;
  SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (!same_node(d, device) || !same_port(d, device)) continue;
    const std::uint8_t* w = d->DevicePortProperty.WWN;
    TCLILogMessage(100, "DeleteSDMDeviceFromSDMDeviceList: Found %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x instance %d",
                   w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], d->DeviceNumber);
    // An entry without a predecessor is the head and one without a successor is the tail, so the
    // list's own pointers move in those cases. Removing the only entry sets both to null.
    if (d->prev != nullptr) d->prev->next = d->next; else list->firstDevice = d->next;
    if (d->next != nullptr) d->next->prev = d->prev; else list->lastDevice = d->prev;
    // The test keeps the count from dropping below zero.
    if (list->count > 0) --list->count;
    // The node's targets and handle belong to the device database.
    CoreFree(d);
    return 0;
  }
  return -1;
}

}  // extern "C"
