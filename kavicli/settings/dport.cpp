/*
 * Shows or changes the D-Port option in the NVRAM of one port or of all ports of its adapter, and
 * reads the minimum link speed kept there. Both commands check chip, firmware and board type on
 * the selected port alone, then hand a lambda to for_ports, which runs it per port. The lambdas
 * share the result through captured variables, and their return value decides whether the walk
 * goes on. Each port is read afresh into its working image before its option is shown or edited.
 */
#include "settings/dport.h"

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "fabric/capabilities.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "settings/bootdevice.h"
#include "settings/portsettings_util.h"
#include "settings/updatenvram.h"
#include "xml/xml.h"

namespace {

constexpr const char* kRule = "---------------------------";  // 27

bool dport_chip(const SDMDevice* d) {
  const int chip = CoreGetKXCType(d);
  return chip == 24 || chip == 25;
}

bool dport_firmware(const SDMDevice* d) {
  // The firmware field may fill its whole width without a terminator. One extra zeroed byte
  // guarantees that the copy ends.
  char version[sizeof d->DeviceNodeProperty.FirmwareVersion + 1] = "";
  char clean[sizeof version] = "";
  std::memcpy(version, d->DeviceNodeProperty.FirmwareVersion, sizeof d->DeviceNodeProperty.FirmwareVersion);
  CleanStr(version, clean);
  return isFirmwareWithDPortSupport(clean) != 0;
}

// 0 when the chip and its firmware serve D-Port, else the reported code.
int chip_check(const SDMDevice* d, const char* model) {
  // Firmware decides which refusal is given: a wrong chip with suitable firmware gives 7, while
  // unsuitable firmware gives 18 whatever the chip is.
  const bool firmware = dport_firmware(d);
  if (dport_chip(d) && firmware) return 0;
  if (firmware) {
    zvportset::say("This feature is not supported on this HBA (Instance %d - %s)!", zvportset::instance_of(d), model);
    return 7;
  }
  zvportset::say("Unsupported firmware on HBA %d (%s)", zvportset::instance_of(d), model);
  return 18;
}

int mezz_check(const SDMDevice* d, const char* model) {
  // Only an answer of exactly 0 passes, so a negative one is refused too.
  if (isMezzHBA(d) == 0) return 0;
  zvportset::say("DPort diagnostics is unsupported with current adapter %d (%s)", zvportset::instance_of(d), model);
  return 49;
}

// Overwrites the working image, so edits made in it before this call are lost.
SDMGT_STATUS read_nvram(SDMDevice* d) {
  return SDGetNVRam(static_cast<int>(d->DeviceHandle), 0, 1, d->DeviceCurrentNVRAM, 512);
}

// The ports handled: the selected one, or every port of its adapter in the
// list's order.
template <typename Each>
void for_ports(SDMDevice* selected, int allPorts, Each each) {
  // For a single port the return value of each is ignored. In the walk over the adapter, false
  // ends it early.
  if (allPorts == 0) {
    each(selected);
    return;
  }
  SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next)
    if (zvportset::same_adapter(d, selected) && !each(d)) return;
}

}  // namespace

extern "C" {

// Refusals return before any XML header is emitted. header and footer let a caller place several
// calls in one document. No lock is taken because nothing is written.
int DisplayAdapterDPortCfgInfo(SDMDevice* device, int allPorts, int header, int footer) {
  TCLILogMessage(100, "DisplayAdapterDPortCfgInfo: Enter");
  if (device == nullptr) return 0;
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  // Chip and firmware are tested before the board type here, and after it in
  // ConfigureAdapterDPortSettings. A port failing both tests therefore gets a different code from
  // each command.
  int result = chip_check(device, model);
  if (result == 0) result = mezz_check(device, model);
  if (result != 0) return result;
  char serial[64] = "";
  GetAdapterSerialNo(device, serial);
  // In XML each port's setting stands in its port's element, as the text
  // shows it under the port's heading.
  if (bXmlOutPut != 0 && header != 0) XML_EmitMainHeader();
  // result is captured by reference and only ever set to 66 inside, so a port read successfully
  // later does not wipe out an earlier failure.
  for_ports(device, allPorts, [&](SDMDevice* d) {
    char portModel[64];
    zvportset::model_of(d, portModel, sizeof portModel);
    if (bXmlOutPut != 0) XML_EmitHBAHeaderFooter(d, 1, 0);
    const SDMGT_STATUS rc = read_nvram(d);
    if (rc != 0) {
      TCLILogMessage(100, "DisplayAdapterDPortCfgInfo: Error=0x%x (%s)", static_cast<unsigned>(rc),
                     SDGetErrorString(rc));
      char text[160];
      std::snprintf(text, sizeof text, "Unable to read current NVRAM of adapter %d (%s)", zvportset::instance_of(d),
                    portModel);
      if (bXmlOutPut != 0) {
        // The port's element was opened before the read and must be closed on this path too, or
        // the document would not be well formed.
        XML_EmitStatusMessage(1, text, 0, 0, 0);
        XML_EmitHBAHeaderFooter(nullptr, 0, 1);
      } else {
        tcfxPrint(text);
      }
      // The walk goes on to the other ports, and ends with the failure.
      result = 66;
      return true;
    }
    const std::uint32_t option =
        SDGetVariableValue(static_cast<int>(d->DeviceHandle), d->DeviceCurrentNVRAM, NVRAMVarEnableDPort);
    TCLILogMessage(100, "DisplayAdapterDPortCfgInfo: HBA %d (%s) Port=%d: D_Port option=%d",
                   zvportset::instance_of(d), portModel, GetPortIndex(d), static_cast<int>(option));
    if (bXmlOutPut != 0) {
      zvxml::line("<DPortInfo>");
      zvxml::line("<Port>");
      zvxml::Line().markupf("<PortNumber>%d</PortNumber>", GetPortIndex(d)).emit();
      zvxml::Line().markup("<Model>").value(model).markup("</Model>").emit();
      zvxml::Line().markup("<SerialNumber>").value(serial).markup("</SerialNumber>").emit();
      zvxml::Line().markup("<DPort>").value(option != 0 ? "Enable" : "Disable").markup("</DPort>").emit();
      zvxml::line("</Port>");
      zvxml::line("</DPortInfo>");
      XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    } else {
      char line[256];
      tcfxPrint(kRule);
      std::snprintf(line, sizeof line, "%s (SN %s) ", model, serial);
      tcfxPrint(line);
      tcfxPrint(kRule);
      tcfxPrint("=======");
      std::snprintf(line, sizeof line, "Port %d: ", GetPortIndex(d));
      tcfxPrint(line);
      tcfxPrint("=======");
      tcfxPrint(option != 0 ? "DPort  : Enable" : "DPort  : Disable");
    }
    return true;
  });
  // Describes the walk as a whole: one unreadable port is enough for the failure status, even if
  // the others were shown.
  if (bXmlOutPut != 0 && footer != 0)
    XML_EmitStatusMessage(result != 0 ? 1 : 0, result != 0 ? "Unable to read current NVRAM of the adapter!" : nullptr,
                          0, 0, 1);
  TCLILogMessage(100, "DisplayAdapterDPortCfgInfo: return %d", result);
  return result;
}

// Writes value, 0 or 1, to the handled ports one at a time. There is no rollback: when a later
// port fails, ports already written keep the new setting.
int ConfigureAdapterDPortSettings(SDMDevice* device, std::uint8_t value, int allPorts) {
  TCLILogMessage(100, "ConfigureAdapterDPortSettings: Enter (Val=%d Ports=%d)", value, allPorts);
  if (device == nullptr) return 0;
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  int result = mezz_check(device, model);
  if (result == 0) result = chip_check(device, model);
  if (result != 0) return result;
  // Checked before the walk, so a bad value touches no port.
  if (value != 0 && value != 1) {
    zvportset::say("Unable to modify NVRAM settings of %d (%s). Invalid setting (Val=%d)", zvportset::instance_of(device),
                   model, value);
    return 60;
  }
  // Needed beside result because each successful port sets result back to 0.
  bool anyFailed = false;
  for_ports(device, allPorts, [&](SDMDevice* d) {
    char portModel[64];
    zvportset::model_of(d, portModel, sizeof portModel);
    const unsigned long instance = static_cast<unsigned long>(zvportset::instance_of(d));
    // Held from the read to the write: another process's change in between
    // would be written over.
    const zvsettings::AdapterLock lock(d);
    // A port that cannot be locked does not stop the walk. The lock is released when the lambda
    // returns, so one port at a time is held by this loop.
    if (!lock.held()) {
      zvportset::say("Failed to update HBA parameters of selected HBA (Instance %lu)!", instance);
      anyFailed = true;
      result = 82;
      return true;
    }
    const SDMGT_STATUS rc = read_nvram(d);
    if (rc != 0) {
      TCLILogMessage(100, "ConfigureAdapterDPortSettings: SDGetNVRam() Error=0x%x (%s)", static_cast<unsigned>(rc),
                     SDGetErrorString(rc));
      zvportset::say("Unable to read current NVRAM of adapter %lu (%s)", instance, portModel);
      result = 66;
      // Unlike a refused lock or failed write, an unreadable NVRAM ends the walk, and 66 stays as
      // the result.
      return false;
    }
    SDSetVariableValue(static_cast<int>(d->DeviceHandle), d->DeviceCurrentNVRAM, NVRAMVarEnableDPort, value);
    // Runs between the edit and the copy without harm, because the boot test reads NVRAM into
    // DeviceInitialNVRAM. A read into DeviceCurrentNVRAM at this point would drop the new option.
    const int boot = IsConfigureToBootFromSAN(d) != 0 ? 1 : 0;
    std::uint8_t image[512];
    std::memcpy(image, d->DeviceCurrentNVRAM, sizeof image);
    const int written = updateNVRam(d, image, 512, 1, static_cast<std::uint16_t>(boot));
    if (written != 0) {
      TCLILogMessage(100, "ConfigureAdapterDPortSettings: Error=0x%x (%s)", static_cast<unsigned>(written),
                     SDGetErrorString(static_cast<SDMGT_STATUS>(written)));
      // A change written but not confirmed is said as such.
      if (char saved[160]; NvramSavedMessage(written, static_cast<long>(instance), saved, sizeof saved) != 0)
        zvportset::say("%s", saved);
      else
        zvportset::say("Failed to update HBA parameters of selected HBA (Instance %lu)!", instance);
      anyFailed = true;
      result = 82;
      return true;
    }
    // Covers this port only. If port A fails its write and port B succeeds, result is 0 here and
    // becomes 82 again after the walk.
    result = 0;
    // In a document a port that failed before keeps the last status: a
    // later port's success never reads as the whole command's.
    if (bXmlOutPut != 0) {
      // The reboot element says what the message says: a port that boots
      // from the SAN takes the change at its next start.
      if (!anyFailed) XML_EmitStatusMessage(0, nullptr, boot, 1, 1);
    } else if (boot != 0) {
      zvportset::print(
          "HBA Parameters update complete. Changes have been saved to HBA instance %lu and a reboot is required.",
          instance);
    } else {
      zvportset::print("HBA Parameters update complete. Changes have been saved to HBA instance %lu.", instance);
    }
    return true;
  });
  // A failed port is not hidden by a later port's success.
  if (result == 0 && anyFailed) result = 82;
  TCLILogMessage(100, "ConfigureAdapterDPortSettings: return %d", result);
  return result;
}

// Reads the working image without asking the port, so the value is as old as the last NVRAM read.
// Chips other than 25 report 0. speed may be null, and -1 is returned only for a null device.
int GetAdapterNvramMinLinkSpeed(SDMDevice* device, std::uint32_t* speed) {
  if (device == nullptr) return -1;
  const std::uint32_t value = CoreGetKXCType(device) == 25 ? device->DeviceCurrentNVRAM[0x38] : 0;
  if (speed != nullptr) *speed = value;
  TCLILogMessage(100, "GetAdapterNvramMinLinkSpeed: NVRAM Minimum Link Speed=%d", static_cast<int>(value));
  return 0;
}

int IsFixedDataRate(SDMDevice* device) {
  std::uint32_t speed = 0;
  if (device == nullptr || GetAdapterNvramMinLinkSpeed(device, &speed) != 0) return 0;
  // Any nonzero minimum speed counts as fixed; on chips other than 25 the answer is therefore 0.
  return speed != 0 ? 1 : 0;
}

}  // extern "C"
