/*
 * Turns what the engine, the driver and the adapter list know about a port into the texts and
 * numbers shown to the user, and updates aliases and the stored beacon state. For the link status,
 * GetAdapterStatus gathers chip class, firmware text and port status, and status_word picks the
 * wording that PrintHBAHeader later prints. The serial number, description, OS instance and beacon
 * state are looked up in the adapter list by the device's names, so their answers depend on that
 * list being filled. Port state, connection mode and flash firmware version are asked from the
 * driver at each call. UpdateAdapterAlias compares serial numbers to find the ports that belong to
 * one adapter.
 */
#include "fcmodel/list/adapterstatus.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/pending_engine.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"

namespace {

// DeviceStatus bits the status word looks at.
constexpr std::uint32_t kStatusLinkDown = 0x1;
constexpr std::uint32_t kStatusDPortLinkDown = 0x201;

// The chips up to this class speak of loops where newer ones speak of links.
constexpr int kLastLoopChip = 7;
constexpr int kFirstFecChip = 24;

// The answer of GetAdapterBeaconState for a device that is not in the adapter list.
constexpr std::uint32_t kBeaconOff = 0x01ED00FF;
constexpr int kDescriptionSize = 128;
// Counts the terminator, so a serial number keeps at most 31 characters. Callers of the serial
// functions have to supply this much room.
constexpr int kSerialSize = 32;

// A fixed text field read up to its end when it fills the field.
template <std::size_t N>
std::string field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}
template <std::size_t N>
std::string field(const std::uint8_t (&text)[N]) {
  // Same bounded read for fields declared as bytes; the cast only lets the string functions read
  // them.
  const char* p = reinterpret_cast<const char*>(text);
  return std::string(p, strnlen(p, N));
}

// Writes text into a serial-number buffer of 32 bytes.
void put_serial(char* serial, const std::string& text) {
  std::snprintf(serial, kSerialSize, "%.*s", kSerialSize - 1, text.c_str());
}

// Replaces whatever text it is given on old chips: for "SFP Invalid", class 7 yields "Loop Down"
// and class 8 yields "SFP Invalid".
const char* link_word(int chip, const char* link) { return chip <= kLastLoopChip ? "Loop Down" : link; }

// A status of 0 is refined by the port status, and a single known bit has its own word. Any other
// value drops out of the switch to the code for combined bits, which also writes the link-down bit
// back into the device record.
const char* status_word(SDMDevice* device, int chip, const char* firmware, int portStatus) {
  const DEVICEPORTPROPERTY& port = device->DevicePortProperty;
  const std::uint16_t ls2 = port.LinkState2;
  switch (device->DeviceStatus) {
    case 0:
      switch (portStatus) {
        case 1:
          // Needs chip class 24 or later, firmware with FEC support and bit 0x8000 of LinkState3;
          // if one is missing the port is plainly "Online".
          if (chip >= kFirstFecChip && zvfcmodel::isFirmwareWithFECSupport(firmware) && (port.LinkState3 & 0x8000) != 0)
            return "Online (FEC)";
          return "Online";
        case 2:
          // Here the adapter kind decides between link and loop, while port status 3 goes by the
          // chip class.
          return isOstrelHBA(device) || isFCoECNA(device) ? "Link Down" : "Loop Down";
        case 3:
          return link_word(chip, "Link Down");
        default:
          return "Unknown";
      }
    case 0x1:
      // Values 1 and 6 of LinkState2 name a cause in the SFP; other values give the general text.
      if (ls2 == 1) return link_word(chip, "SFP not installed");
      if (ls2 == 6) return link_word(chip, "SFP Invalid");
      return link_word(chip, "Link Down");
    case 0x2:
      return "System Error";
    case 0x4:
      return "Lip occurred";
    case 0x8:
      return chip <= kLastLoopChip ? "Loop Up" : "Link Up";
    case 0x10:
      return "Port update";
    case 0x8000:
      return "Currently Up";
    case 0x4000:
      return "Disable";
    case 0x2000:
      return "Alt WWN sctive";
    case 0x1000:
      return chip <= kLastLoopChip ? "Send loop down update" : "Send link down update";
    default:
      break;
  }
  // Several bits at once: the port counts as down.
  device->DeviceStatus |= kStatusLinkDown;
  if (ls2 == 1) return link_word(chip, "SFP not installed");
  if (ls2 == 6) return link_word(chip, "SFP Invalid");
  // Only values 2, 3 and 7 go on to the checks below; a value of 4, for example, ends here as link
  // down.
  if (ls2 != 2 && ls2 != 3 && ls2 != 7) return link_word(chip, "Link Down");
  if (chip <= kLastLoopChip) return "Loop Down";
  // The link-down bit has been added above, so a status of 0x200 arrives as 0x200 | 0x1 = 0x201
  // and matches too. A further bit, as in 0x211, does not match and is left to the port status.
  if (device->DeviceStatus == kStatusDPortLinkDown)
    return isBrocadeFeatureUnSupportedAdapters(device) ? "Link Down" : "D-Port";
  return portStatus == 1 ? "Online" : "Link Down";
}

void print_line(const char* text) { tcfxPrint(text); }

// The failed flag reaches only the XML form; plain output prints the text the same way in both
// cases.
void alias_message(const char* text, bool failed) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(failed ? 1 : 0, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

// Eight pairs of digits and seven dashes make 23 characters, which fit the buffer with their
// terminator.
std::string wwn_dashes(const std::uint8_t* w) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                w[7]);
  return text;
}

}  // namespace

extern "C" {

// Returns the length of the text stored, cut to size - 1 characters if need be, and 0 for a
// missing device, a missing buffer or no room.
int GetAdapterStatus(SDMDevice* device, char* buffer, int size) {
  if (device == nullptr || buffer == nullptr) return 0;
  if (size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
  const int chip = CoreGetKXCType(device);
  char firmware[64] = "";
  CleanStr(field(device->DeviceNodeProperty.FirmwareVersion).c_str(), firmware);
  const int portStatus = zvfcmodel::GetHBADevicePortStatus(device);
  TCLILogMessage(100, "GetAdapterStatus: HBA %d status=0x%x port status=%d LinkState2=%d LinkState3=0x%x",
                 static_cast<int>(device->DeviceNumber), static_cast<unsigned>(device->DeviceStatus), portStatus,
                 device->DevicePortProperty.LinkState2, device->DevicePortProperty.LinkState3);
  // Worked out before the size check, so the link-down bit that status_word may set in the record
  // is set even when there is no room for text.
  const char* word = status_word(device, chip, firmware, portStatus);
  if (size <= 0) return 0;
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", word);
  return static_cast<int>(std::strlen(buffer));
}

// State and error share the return value: the port state when the query succeeds, otherwise the
// driver's status code. The answer goes into a local record, so the device's stored properties do
// not change.
std::uint32_t GetAdapterPortState(const SDMDevice* device) {
  if (device == nullptr) return SDMGT_DEV_NOT_FOUND;
  DEVICEPORTPROPERTY port{};
  const SDMGT_STATUS status = SDGetHbaDevicePortProperty(static_cast<std::int32_t>(device->DeviceHandle), 0, &port);
  return status == SDMGT_NONE ? port.PortState : status;
}

// Like GetAdapterPortState, it returns either the queried value or the status code of the failed
// call.
std::uint32_t GetAdapterConnectionMode(const SDMDevice* device) {
  if (device == nullptr) return SDMGT_DEV_NOT_FOUND;
  DEVICEPORTPROPERTY port{};
  const SDMGT_STATUS status = SDGetHbaDevicePortProperty(static_cast<std::int32_t>(device->DeviceHandle), 0, &port);
  return status == SDMGT_NONE ? port.ConnectionMode : status;
}

// Takes no size, so the caller's buffer has to hold the longest text, 20 characters and the
// terminator.
int GetLinkState2String(int code, char* buffer) {
  if (buffer == nullptr) return -1;
  const char* text;
  switch (code) {
    case 1: text = "SFP not installed"; break;
    case 2: text = "SFP installed  (4Gb)"; break;
    case 3: text = "SFP installed  (8Gb)"; break;
    case 4: text = "SFP mismatched (4Gb)"; break;
    case 5: text = "SFP mismatched (8Gb)"; break;
    default: text = "Unknown"; break;
  }
  std::strcpy(buffer, text);
  return 0;
}

// Only the low 16 bits count: 0x10008 is read as 8 and gives "x8". The buffer needs at least 14
// bytes, for "Unknown Width".
int GetPCIWidthString(int code, char* buffer) {
  if (buffer == nullptr) return -1;
  const char* text;
  switch (static_cast<std::uint16_t>(code)) {
    case 1: text = "x1"; break;
    case 2: text = "x2"; break;
    case 4: text = "x4"; break;
    case 8: text = "x8"; break;
    case 16: text = "x16"; break;
    // The driver reports a 32-lane link as 24.
    case 24: text = "x32"; break;
    default: text = "Unknown Width"; break;
  }
  std::strcpy(buffer, text);
  return 0;
}

// The codes do not run on evenly: 4 stands for 16 Gbps and 8 for 32 Gbps, while 5 to 7 are
// unknown. The buffer needs at least 14 bytes.
int GetPCISpeedString(int code, char* buffer) {
  if (buffer == nullptr) return -1;
  const char* text;
  switch (static_cast<std::uint16_t>(code)) {
    case 1: text = "2.5 Gbps"; break;
    case 2: text = "5.0 Gbps"; break;
    case 3: text = "8.0 Gbps"; break;
    case 4: text = "16.0 Gbps"; break;
    case 8: text = "32.0 Gbps"; break;
    default: text = "Unknown Speed"; break;
  }
  std::strcpy(buffer, text);
  return 0;
}

// The result lies in one static buffer that the next call overwrites, so a caller that needs two
// texts has to copy the first.
char* GetFCChipVersionMappingStr(int revision, int chipClass) {
  static char text[16];
  const auto rev = static_cast<std::uint16_t>(revision);
  const bool newer = chipClass == 21 || chipClass == 24 || chipClass == 25 || chipClass == 26;
  const char* name = nullptr;
  switch (rev) {
    // Revisions 1 and 2 depend on the chip class: 2 becomes "0x2(A1)" for class 15, "0x2(B0)" for
    // class 24 and a bare "0x2" for class 7. From 3 on the class does not matter.
    case 1: name = chipClass == 15 || newer ? "A0" : nullptr; break;
    case 2: name = chipClass == 15 ? "A1" : newer ? "B0" : nullptr; break;
    case 3: name = "B1"; break;
    case 0x42: name = "B2"; break;
    case 0x50: name = "A0"; break;
    case 0x54: name = "B0"; break;
    case 0x55: name = "B1"; break;
    case 0x58: name = "C0"; break;
    case 0x5C: name = "D0"; break;
    default: break;
  }
  if (name != nullptr)
    std::snprintf(text, sizeof text, "0x%x(%s)", rev, name);
  else
    std::snprintf(text, sizeof text, "0x%x", rev);
  return text;
}

// ---- serial numbers

int GetAdapterSerialNo(SDMDevice* device, char* serial) {
  if (serial == nullptr) return -1;
  // Written first, so a missing device still leaves a printable text and a result of 0.
  std::strcpy(serial, "N/A");
  if (device == nullptr) return 0;
  // The listed entry's serial number wins; the device is asked through GetSerialNo only when it is
  // not listed.
  const AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  if (entry != nullptr)
    put_serial(serial, field(entry->SerialNumber));
  else
    GetSerialNo(device, serial);
  return 0;
}

int GetSerialNo(SDMDevice* device, char* serial) {
  if (device == nullptr || serial == nullptr) return -1;
  // Chips above class 7 are asked for the "SN" field of their VPD first. Older chips, and newer
  // ones whose read fails, use the serial number in the node property.
  if (CoreGetKXCType(device) > kLastLoopChip) {
    // One byte longer than the length passed on and zeroed, so a value filling all 32 bytes still
    // ends; put_serial then shortens it to 31.
    char vpd[kSerialSize + 1] = "";
    if (zvfcmodel::retrieveSpecificVpdField(device, "SN", vpd, kSerialSize) == 0) {
      put_serial(serial, vpd);
      return 0;
    }
  }
  put_serial(serial, field(device->DeviceNodeProperty.SerialNumber));
  return 0;
}

// Uses only the device record and consults neither the adapter list nor the VPD, so its text may
// differ from that of GetAdapterSerialNo.
int GetAdapterSerialNoFromAPIs(const SDMDevice* device, char* serial) {
  if (serial == nullptr) return -1;
  std::strcpy(serial, "N/A");
  if (device != nullptr) put_serial(serial, field(device->DeviceNodeProperty.SerialNumber));
  return 0;
}

// ---- the adapter entry's own data

int GetAdapterDescription(const SDMDevice* device, char* buffer, int size) {
  if (buffer == nullptr) return -1;
  // The size is a ceiling for writing: with 200 passed, at most 128 bytes including the terminator
  // are used.
  if (size > kDescriptionSize) size = kDescriptionSize;
  if (size <= 0) return 0;
  const auto room = static_cast<std::size_t>(size);
  if (device == nullptr) {
    std::snprintf(buffer, room, "%s", "N/A");
    return 0;
  }
  const AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  if (entry != nullptr) std::snprintf(buffer, room, "%s", field(entry->Description).c_str());
  return 0;
}

// A null device needs no check of its own, because the lookup returns null for it, and the result
// is 255 as for an unlisted one.
int GetAdapterOSInstance(const SDMDevice* device) {
  const AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  return entry != nullptr ? entry->OSNumber : 255;
}

std::uint32_t GetAdapterBeaconState(const SDMDevice* device) {
  const AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  return entry != nullptr ? entry->BeaconStatus : kBeaconOff;
}

// Changes the value kept in the list entry and sends nothing to the adapter. Returns 242 when the
// device is not listed.
int UpdateAdapterBeaconState(const SDMDevice* device, std::uint32_t value) {
  AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  if (entry == nullptr) return 242;
  entry->BeaconStatus = value;
  return 0;
}

// A virtual port's record keeps its virtual port number in NumberOfPorts.
int GetVirtualPortID(const SDMDevice* device) {
  return device != nullptr ? device->DeviceNodeProperty.NumberOfPorts : 0;
}

void PrintHBAHeader(SDMDevice* device) {
  if (device == nullptr) return;
  char model[64] = "";
  StripEndWhiteSpace(field(device->DeviceNodeProperty.Model).c_str(), model);
  // Added only if the model text does not already contain "-S", so the suffix does not appear
  // twice.
  if (isSUNHBA(device) && std::strstr(model, "-S") == nullptr) std::strcat(model, "-S");
  const std::uint8_t* w = device->DevicePortProperty.WWN;
  const std::uint8_t* id = device->DevicePortProperty.PortID;
  const int instance = static_cast<int>(device->DeviceNumber);
  char line[256];
  // The virtual test comes first, so a port that passes both tests gets the vPort line. The FCoE
  // line leaves out port number, names and port ID.
  if (isVirtualPortHBA(device))
    std::snprintf(line, sizeof line,
                  "HBA Instance %d: %s vPort %d WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X PortID %02X-%02X-%02X",
                  instance, model, GetVirtualPortID(device), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], id[0],
                  id[1], id[2]);
  else if (isFCOeHBA(device))
    std::snprintf(line, sizeof line, "HBA Instance %d: %s", instance, model);
  else
    std::snprintf(line, sizeof line,
                  "HBA Instance %d: %s Port %d WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X PortID %02X-%02X-%02X",
                  instance, model, GetPortIndex(device), w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], id[0], id[1],
                  id[2]);
  char status[32] = "";
  GetAdapterStatus(device, status, sizeof status);
  const std::string rule(80, '-');
  print_line(rule.c_str());
  print_line(line);
  const std::string link = std::string("Link: ") + status;
  print_line(link.c_str());
  print_line(rule.c_str());
}

// Returns 8 without a device, and 135 both when the driver query fails and when there is no buffer
// to write to.
int GetAdapterFlashFirmwareVersion(const SDMDevice* device, char* buffer, int length) {
  if (device == nullptr) {
    TCLILogMessage(3, "GetAdapterFlashFirmwareVersion: %s", "Unable to locate the specified HBA!");
    return 8;
  }
  DEVICENODEPROPERTY node{};
  const SDMGT_STATUS status = SDGetHbaDeviceNodeProperty(static_cast<std::int32_t>(device->DeviceHandle), &node);
  if (status != SDMGT_NONE) {
    TCLILogMessage(3, "GetAdapterFlashFirmwareVersion: Error %x (%s)", static_cast<unsigned>(status),
                   SDGetErrorString(status));
    return 135;
  }
  // Stays "N/A" when the driver does not mark the version as valid. Version bytes 8, 3 and 7
  // become "8.03.07".
  char text[32] = "N/A";
  if ((node.BIValid & SDMGT_BI_FW_VALID) != 0)
    std::snprintf(text, sizeof text, "%d.%02d.%02d", node.BIFwVersion[0], node.BIFwVersion[1], node.BIFwVersion[2]);
  if (buffer == nullptr || length <= 0) return 135;
  // The length is the caller's room: the text always ends inside it.
  std::snprintf(buffer, static_cast<std::size_t>(length), "%s", text);
  return 0;
}

int GetSupportedDataRateSetting(const SDMDevice* device, int bit) {
  if (device == nullptr) return 0;
  std::uint8_t mask = 0;
  std::memcpy(&mask, device->DevicePortProperty.Reserved, 1);
  TCLILogMessage(100, "GetSupportedDataRate: Supported Speed=0x%x", mask);
  if (mask == 0) return 0;
  // Picks one bit of the mask: for mask 0x14, bit 2 gives 0x14 >> 2 = 5 and so 1, bit 3 gives 2
  // and so 0. The remainder by 32 keeps the shift count within the width of the type.
  const int value = static_cast<int>((static_cast<std::uint32_t>(mask) >> (static_cast<unsigned>(bit) % 32U)) & 1U);
  TCLILogMessage(100, "GetSupportedDataRate: uBitVal(%d)=%d", bit, value);
  return value;
}

// A type other than 0 sets the alias of this port alone and returns 0 or 1. Type 0 sets it on
// every port in the device list with the same serial number and returns how many of them failed.
int UpdateAdapterAlias(SDMDevice* device, const char* alias, int type) {
  if (device == nullptr) {
    alias_message("Cannot find the selected HBA!", true);
    return 8;
  }
  char message[160];
  if (type != 0) {
    const bool failed = SetAdapterAlias(device, alias, type) != 0;
    std::snprintf(message, sizeof message,
                  failed ? "Failed to update alias of HBA WWPN %s!"
                         : "Update completed. Changes have been saved to HBA WWPN %s!",
                  wwn_dashes(device->DevicePortProperty.WWN).c_str());
    alias_message(message, failed);
    return failed ? 1 : 0;
  }
  char serial[kSerialSize] = "";
  GetAdapterSerialNo(device, serial);
  int failures = 0;
  for (SDMDevice* port = GetMyDeviceList()->firstDevice; port != nullptr; port = port->next) {
    char other[kSerialSize] = "";
    GetAdapterSerialNo(port, other);
    if (striscmp(serial, other) != 0) continue;
    // A failure is counted and the loop goes on, so with three ports and one failure the other two
    // keep the new alias, the failure message appears and the result is 1.
    if (SetAdapterAlias(port, alias, 0) != 0) ++failures;
  }
  std::snprintf(message, sizeof message,
                failures == 0 ? "Update completed. Changes have been saved to HBA WWNN %s!"
                              : "Failed to update alias of HBA WWNN %s!",
                wwn_dashes(device->DeviceNodeProperty.WWN).c_str());
  alias_message(message, failures != 0);
  return failures;
}

}  // extern "C"
