// The erase of the iSCSI driver-use region and its wrappers.
#include "mfgcfg/regions/iscsi.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/zmfg.h"
#include "optrom/regionio.h"
#include "sdmapi.h"

namespace {

// Erases the iSCSI driver-use region of K7X ports, singly or across the device list, and reads a
// port's iSCSI boot mode from the parameters region. The erase wrappers check the selector and
// chip, then reach EraseiSCSIDriverUseRegion, which overwrites the whole region with 0xFF. The
// walk over all adapters first collects the eligible ports and then hands them to a planned walk.
// The boot mode query writes nothing to flash and answers cautiously when the flags are absent or
// out of range.
constexpr std::uint32_t kDriverUse = 0x6E;
constexpr std::uint32_t kParameters = 0x65;
constexpr std::uint32_t kBootFlags = 0x3B0;
constexpr std::uint32_t kBootFlagsStride = 0x400;
constexpr int kEraseFailure = 1901;
// Answer of the all-adapter erase when the walk falls short, whatever the single ports returned.
constexpr int kEraseAllFailure = 144;

bool k7x(int chip) { return chip == 16 || chip == 17 || chip == 18; }

// The common guard of the single-port and all-port erases. A refused port keeps kEraseFailure,
// because the value returned by refuse_port is not used; otherwise the result of the erase is
// passed on unchanged.
int erase_k7x(SDMDevice* port, int selector) {
  TCLILogMessage(100, "ZMFGEraseiSCSIDriverRegionK7XHBAPort: Enter...");
  int rc = kEraseFailure;
  if (port == nullptr || isVirtualPortHBA(port) != 0 || selector != zvzmfg::kK7x || !k7x(CoreGetKXCType(port)))
    zvzmfg::refuse_port(port, selector, rc);
  else
    rc = EraseiSCSIDriverUseRegion(port);
  TCLILogMessage(100, "ZMFGEraseiSCSIDriverRegionK7XHBAPort: result %d", rc);
  return rc;
}

}  // namespace

extern "C" {

// Repeats the port and chip checks of its wrapper because it can also be called directly. Each
// failure is reported here: 286 for a virtual port, 121 for another chip, 115 for no memory, and
// the size query's own code if that fails.
int EraseiSCSIDriverUseRegion(SDMDevice* port) {
  if (port == nullptr) {
    zvmpi::report("Unable to locate the specified HBA!");
    return kEraseFailure;
  }
  if (isVirtualPortHBA(port) != 0) {
    const std::uint8_t* w = port->DevicePortProperty.WWN;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0], w[1],
                  w[2], w[3], w[4], w[5], w[6], w[7]);
    zvmpi::report(text);
    return 286;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  TCLILogMessage(100, "EraseiSCSIDriverUseRegion: chip revision 0x%X", static_cast<unsigned>(GetAdapterChipRevision(port)));
  if (!k7x(CoreGetKXCType(port))) {
    char text[320];
    std::snprintf(text, sizeof text, "This feature is not supported on this HBA (Instance %d - %s)!",
                  static_cast<int>(port->DeviceNumber), model);
    zvmpi::report(text);
    return 121;
  }
  std::uint32_t size = 0;
  const int rc = GetOptionROMRegionSize(port, kDriverUse, &size);
  if (rc != 0) {
    // The exit code alone would leave the user guessing why nothing was erased.
    char text[320];
    std::snprintf(text, sizeof text, "Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!",
                  static_cast<unsigned long>(port->DeviceNumber), model);
    zvmpi::report(text);
    return rc;
  }
  // An empty region, or one whose size does not fit an int, takes the same path as a failed
  // allocation and ends with 115.
  auto* buffer =
      size == 0 || size > 0x7FFFFFFFu ? nullptr : static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (buffer == nullptr) {
    TCLILogMessage(100, "EraseiSCSIDriverUseRegion: Unable to allocate memory for optionrom buffer!");
    zvmpi::report("Unable to allocate memory!");
    return 115;
  }
  // Erased flash reads as 0xFF, so the erase is a write of that value over the full size of the
  // region.
  std::memset(buffer, 0xFF, size);
  const SDMGT_STATUS st = AppUpdateOptionRomEx2(port, buffer, kDriverUse, size, 0);
  // The status is already held in st, so the buffer can go before the success and failure paths
  // part.
  CoreFree(buffer);
  // The adapter settles after an erase; a rehearsed one changed nothing.
  if (!zv::optrom::writes_withheld()) OSSSleep(5);
  if (st == SDMGT_NONE) return 0;
  // The driver's status is no result code of its own (its low byte would
  // be the exit code): the failure is said and answered as the erase's.
  char text[320];
  std::snprintf(text, sizeof text, "Unable to erase the iSCSI driver region of HBA instance %d - %s. Error 0x%x (%s)!",
                static_cast<int>(port->DeviceNumber), model, static_cast<unsigned>(st), SDGetErrorString(st));
  zvmpi::report(text);
  return kEraseFailure;
}

// Returns 0 with *mode in the range 0 to 4. On a nonzero result *mode is left untouched, so the
// caller must check the result before using it.
int GetiSCSIBootConfigInfo(SDMDevice* port, std::uint8_t* mode) {
  if (port == nullptr || mode == nullptr) return 8;
  if (CoreGetKXCType(port) <= 15 || isFCoECNA(port) == 0) {
    TCLILogMessage(100, "GetiSCSIBootConfigInfo: Error unsupported HBA!");
    return 121;
  }
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(port, kParameters, &size);
  if (rc != 0) return rc;
  auto* buffer =
      size == 0 || size > 0x7FFFFFFFu ? nullptr : static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (buffer == nullptr) return 115;
  // The whole region is read, since it holds the flags of all ports at a fixed stride.
  rc = zv::optrom::read_region(port, buffer, size, kParameters);
  if (rc != 0) {
    CoreFree(buffer);
    return rc;
  }
  const int physical = GetPortIndex(port);
  TCLILogMessage(100, "GetiSCSIBootConfigInfo: physicalPort %d", physical);
  // These defaults stand when no flags can be read; the mode 0xFF then falls into the rule for
  // values above 4 below.
  std::uint16_t flags = 0xFF00;
  std::uint8_t value = 0xFF;
  // Port 1 has its flags at 0x3B0, port 2 at 0x7B0 and port 4 at 0xFB0. A port index below 1 makes
  // this unsigned offset meaningless, so it is used only after the range test that follows.
  const std::uint32_t at = kBootFlags + kBootFlagsStride * static_cast<std::uint32_t>(physical - 1);
  if (physical < 1 || physical > 4) {
    TCLILogMessage(100, "GetiSCSIBootConfigInfo: physicalPort value out of range 1..4");
  } else if (at + 2 > size) {
    // A region too short for the port's flags reads as erased.
    TCLILogMessage(100, "GetiSCSIBootConfigInfo: region of %u bytes holds no flags at 0x%X", size, at);
  } else {
    // The word is stored low byte first and the mode is its high byte: bytes 0x01, 0x02 give flags
    // 0x0201 and mode 2.
    flags = static_cast<std::uint16_t>(buffer[at] | buffer[at + 1] << 8);
    value = static_cast<std::uint8_t>(flags >> 8);
  }
  CoreFree(buffer);
  TCLILogMessage(100, "GetiSCSIBootConfigInfo: flags 0x%04X, mode %u", flags, value);
  // A mode past the last, erased flags and a port without flags included,
  // counts as booting from SAN: an adapter that may boot from it is never
  // reset under its host.
  if (value > 4) {
    TCLILogMessage(100, "GetiSCSIBootConfigInfo: invalid boot mode %u, taken as 4", value);
    value = 4;
  }
  *mode = value;
  TCLILogMessage(100, "GetiSCSIBootConfigInfo: mode %u", value);
  return 0;
}

int ZMFGEraseiSCSIDriverRegionK7XHBAPort(SDMDevice* port, int selector) { return erase_k7x(port, selector); }

// A null or virtual port is answered here with the not-found message, before erase_k7x would
// refuse it in its own way.
int ZMFGEraseiSCSIDriverRegionHBAPort(SDMDevice* port, int selector) {
  if (port == nullptr || isVirtualPortHBA(port) != 0) {
    zvmpi::report("Unable to locate the specified HBA!");
    return kEraseFailure;
  }
  return erase_k7x(port, selector);
}

// The selector is tested for each port, so a wrong one leaves the list empty and ends in
// nothing_done rather than in an error about the selector.
int ZMFGEraseiSCSIDriverRegionAllK7XHBAs(int selector) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvmpi::report("No compatible HBA(s) found in current system !");
    return 8;
  }
  std::vector<SDMDevice*> ports;
  for (SDMDevice* port = list->firstDevice; port != nullptr; port = port->next) {
    if (isVirtualPortHBA(port) != 0 || selector != zvzmfg::kK7x || !k7x(CoreGetKXCType(port))) continue;
    // Only ports with status 1 or 3 join the walk; others are passed over without a message and do
    // not count as failures.
    const int status = CheckAdapterFlashUpdateStatus(port, 0);
    if (status != 1 && status != 3) continue;
    ports.push_back(port);
  }
  if (ports.empty()) return zvzmfg::nothing_done();
  // Every adapter is judged before the first is erased: one whose region
  // cannot be erased leaves them all as they are.
  const zvzmfg::Walk w =
      zvzmfg::planned_walk(ports, [selector](SDMDevice* port) { return erase_k7x(port, selector); }, nullptr);
  // A complete walk returns its last result. Otherwise the shortfall is reported and
  // kEraseAllFailure replaces the individual codes.
  if (zvzmfg::whole(w)) return w.last;
  zvzmfg::shortfall_line(w);
  return kEraseAllFailure;
}

// The device list is checked before the selector, so a system without adapters answers 8 for every
// selector.
int ZMFGEraseiSCSIDriverRegionAllHBAs(int selector) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvmpi::report("No compatible HBA(s) found in current system !");
    return 8;
  }
  if (selector != zvzmfg::kK7x) return zvzmfg::nothing_done();
  return ZMFGEraseiSCSIDriverRegionAllK7XHBAs(selector);
}

}  // extern "C"
