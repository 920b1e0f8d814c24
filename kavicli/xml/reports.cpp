// The host, adapter list, adapter summary and port general information
// reports.
#include "xml/reports.h"

#include <cstdio>
#include <cstring>

#include "core/coreutil.h"
#include "core/corestruc.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "diag/monitor/temperature.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/fabricwwn.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"
#include "targets/geninfo.h"
#include "xml/xml.h"

#define ZV_WWN_FORMAT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
// Expands its argument eight times, so pass a plain pointer or array without side effects, with at
// least eight bytes behind it. It supplies exactly the values that ZV_WWN_FORMAT takes.
#define ZV_WWN_ARGS(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

namespace zvxml {
namespace {

// Fits the typed call to the untyped signature of the routine table. The record must be large
// enough for a BoardThermalTemp, since the cast checks nothing.
int board_temperature(SDMDevice* device, void* record) {
  return GetAdapterAsicBoardTemperature(device, static_cast<BoardThermalTemp*>(record));
}

const ReportRoutines kBuiltIn = {.board_temperature = board_temperature};
// The table in force, shared by all reports. temperature_line looks it up at each call, so a
// replacement takes effect from the next report on.
ReportRoutines g_routines = kBuiltIn;

// "\t\t<name>=\"<value>\"" (suffix closes the element where given).
void attribute(const char* name, const char* value, const char* suffix = "") {
  // A null value is written as an empty attribute. The suffix lands outside the closing quote,
  // which is how the last attribute ends its element.
  Line().markupf("\t\t%s=\"", name).value(value != nullptr ? value : "").markup("\"").markup(suffix).emit();
}

void wwn_attribute(const char* name, const std::uint8_t* w) {
  Line().markupf("\t\t%s=\"" ZV_WWN_FORMAT "\"", name, ZV_WWN_ARGS(w)).emit();
}

void number_attribute(const char* name, long value) { Line().markupf("\t\t%s=\"%ld\"", name, value).emit(); }

// Two sources are tried in turn, and an empty text after the first is what leads to the second.
// The buffer has to be cleared beforehand, or leftover bytes would pass for a serial number.
void serial_number(SDMDevice* d, char (&serial)[32]) {
  std::memset(serial, 0, sizeof serial);
  GetAdapterSerialNo(d, serial);
  if (serial[0] == '\0') GetAdapterSerialNoFromAPIs(d, serial);
  serial[sizeof serial - 1] = '\0';
}

// The node property's text field, through CleanStr, into out.
template <std::size_t N>
void clean_field(const char (&field)[N], char* out, std::size_t size) {
  // The array reference gives the field's exact width N, and the extra zero byte ends a text that
  // fills it completely. If CleanStr fails the result is empty; a text longer than out is cut to
  // size.
  char raw[N + 1] = {0};
  std::memcpy(raw, field, N);
  char cleaned[N + 1] = {0};
  if (CleanStr(raw, cleaned) != 0) cleaned[0] = '\0';
  std::snprintf(out, size, "%s", cleaned);
}

// GetAdapterAlias answers the alias's length (or 1 when the alias file
// cannot be read, the buffer left as it was): an empty buffer is no alias.
void alias(SDMDevice* d, int port, char (&out)[257]) {
  std::memset(out, 0, sizeof out);
  GetAdapterAlias(d, out, port);
  // The name may take up 256 bytes, which leaves the 257th for the terminator.
  out[sizeof out - 1] = '\0';
}

// ---- the general information report's derived texts

const char* connection_mode(std::uint8_t mode) {
  return mode == 1 ? "Point To Point" : mode == 2 ? "Loop" : "Unknown";
}

const char* data_rate(std::uint32_t speed) {
  // From 0x10 on, the hexadecimal digits read as the decimal speed: 0x16 is 16 Gbps and 0x32 is 32
  // Gbps. A decimal 16 equals 0x10 and so shows as 10 Gbps.
  switch (speed) {
    case 0x01: return "1 Gbps";
    case 0x02: return "2 Gbps";
    case 0x04: return "4 Gbps";
    case 0x08: return "8 Gbps";
    case 0x10: return "10 Gbps";
    case 0x16: return "16 Gbps";
    case 0x20: return "20 Gbps";
    case 0x32: return "32 Gbps";
    default: return "Unknown";
  }
}

// Derived from the same mode byte as connection_mode, so Point To Point goes with NPort and Loop
// with NLPort.
const char* port_type(std::uint8_t mode) { return mode == 1 ? "NPort" : mode == 2 ? "NLPort" : "Unidentified"; }

// The second and third parts are padded to two digits: bytes 2, 3, 4 give 2.03.04. The caller must
// supply three readable bytes.
void version3(const std::uint8_t* b, char* out, std::size_t size) { std::snprintf(out, size, "%d.%02d.%02d", b[0], b[1], b[2]); }
void version2(const std::uint8_t* b, char* out, std::size_t size) { std::snprintf(out, size, "%d.%02d", b[0], b[1]); }

// What one port's report shows, gathered once for both formats.
struct GeneralInfo {
  int family = 0;
  char model[64] = "";
  char serial[32] = "";
  char driver[64] = "";
  char firmware[64] = "";
  char option_rom[64] = "";  // the option ROM version text
  char boot_name[16] = "";   // FCodeVersion, BIOSVersion or EFIVersion
  char boot_text[64] = "";
  // The three flash texts start as N/A and are overwritten only if the matching BIValid bit is
  // set.
  char flash_fcode[32] = "N/A";
  char flash_efi[32] = "N/A";
  char flash_firmware[32] = "N/A";
  char status[32] = "";
  bool fcoe = false;
  std::uint8_t mac[6] = {};
};

// Needs a freshly built GeneralInfo, because fields without a valid source keep their defaults. It
// is not a pure read: the status and model calls work on the device itself, so run it before
// taking values from the device for output.
void gather(SDMDevice* d, GeneralInfo& g) {
  const DEVICENODEPROPERTY& node = d->DeviceNodeProperty;
  g.family = CoreGetKXCType(d);
  // The driver's view of the link first: the Status attribute reads it.
  zvfcmodel::GetHBADevicePortStatus(d);
  // Runs ahead of display_model so that the model text is built after the update.
  updateModelStrForSingleBIOSHBA(d);
  display_model(d, g.model, sizeof g.model);
  serial_number(d, g.serial);
  clean_field(node.DriverVersion, g.driver, sizeof g.driver);
  clean_field(node.FirmwareVersion, g.firmware, sizeof g.firmware);
  clean_field(node.OptionRomVersion, g.option_rom, sizeof g.option_rom);
  // getVersion rewrites the text in place, so an empty one is replaced by N/A first and does not
  // go through it. The boot version choice below uses the result.
  if (g.option_rom[0] == '\0')
    std::snprintf(g.option_rom, sizeof g.option_rom, "N/A");
  else
    getVersion(g.option_rom);
  // Outside ia64 the option ROM text itself decides between the FCode and BIOS names. On ia64,
  // families above 7 report the flashed EFI version instead, and older ones keep the BIOS name.
  if (!isHostSystemType("ia64")) {
    std::snprintf(g.boot_name, sizeof g.boot_name, "%s", isFcodeVersion(g.option_rom) ? "FCodeVersion" : "BIOSVersion");
    std::snprintf(g.boot_text, sizeof g.boot_text, "%s", g.option_rom);
  } else if (g.family > 7) {
    std::snprintf(g.boot_name, sizeof g.boot_name, "EFIVersion");
    if (node.BIValid & 0x02)
      version2(node.BIEfiVersion, g.boot_text, sizeof g.boot_text);
    else
      std::snprintf(g.boot_text, sizeof g.boot_text, "N/A");
  } else {
    std::snprintf(g.boot_name, sizeof g.boot_name, "BIOSVersion");
    std::snprintf(g.boot_text, sizeof g.boot_text, "%s", g.option_rom);
  }
  // Each BIValid bit vouches for one version: 0x01 firmware, 0x02 EFI, 0x04 FCode. A value of 0x05
  // fills FCode and firmware and leaves EFI at N/A. FCode has three parts below family 8 and two
  // from there on: bytes 3, 7, 5 read 3.07.05 or 3.07.
  if (node.BIValid & 0x04) {
    if (g.family < 8)
      version3(node.BIFCodeVersion, g.flash_fcode, sizeof g.flash_fcode);
    else
      version2(node.BIFCodeVersion, g.flash_fcode, sizeof g.flash_fcode);
  }
  if (node.BIValid & 0x02) version2(node.BIEfiVersion, g.flash_efi, sizeof g.flash_efi);
  if (node.BIValid & 0x01) version3(node.BIFwVersion, g.flash_firmware, sizeof g.flash_firmware);
  GetAdapterStatus(d, g.status, sizeof g.status);
  g.status[sizeof g.status - 1] = '\0';
  g.fcoe = isFCoECNA(d) != 0;
  // A failed call may have written part of the address, so it is cleared again and the report
  // shows all zeros.
  if (g.fcoe && zvengine::engine_calls().device_mac_address(d, g.mac) != 0) std::memset(g.mac, 0, sizeof g.mac);
}

// Chip families of 1- and 2-gigabit boards, which keep no flashed versions.
bool early_family(int family) { return (family >= 0 && family <= 4) || family == 6; }

void mac_line(const GeneralInfo& g) {
  // Other ports get no MACAddress attribute at all, not an empty one.
  if (!g.fcoe) return;
  Line()
      .markupf("\t\tMACAddress=\"%02X:%02X:%02X:%02X:%02X:%02X\"", g.mac[0], g.mac[1], g.mac[2], g.mac[3], g.mac[4],
               g.mac[5])
      .emit();
}

void subsystem_lines(const SDMDevice* d) {
  // Off unless the preference is set; a missing key counts as 0.
  if (TCLIPreferenceGetKeyValue("node.hba.subsystem.display.enable", 0) == 0) return;
  Line().markupf("\t\tSubsystemVendorID=\"0x%04x\"", d->DeviceChipProperty.SubVendorID).emit();
  Line().markupf("\t\tSubsystemDeviceID=\"0x%04x\"", d->DeviceChipProperty.SubSystemID).emit();
}

void port_id_line(const SDMDevice* d) {
  const std::uint8_t* p = d->DevicePortProperty.PortID;
  Line().markupf("\t\tPortID=\"%02X-%02X-%02X\"", p[0], p[1], p[2]).emit();
}

void open_report(int complete, int wrapper) {
  if (complete != 0) XML_EmitMainHeader();
  // The wrapper flag is itself the open argument, so this call is made with 0 as well.
  XML_EmitHBAHeaderFooter(nullptr, wrapper, 0);
}

// The HBA element ends before the status block, the reverse of open_report.
void close_report(int complete, int wrapper) {
  if (wrapper != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (complete != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
}

// Writes a single start tag spread over many lines. Status comes last because its suffix closes
// the element, so a new attribute has to go before it.
int general_info(SDMDevice* d, int complete, int wrapper) {
  if (d == nullptr) return 8;
  GeneralInfo g;
  open_report(complete, wrapper);
  gather(d, g);
  const DEVICENODEPROPERTY& node = d->DeviceNodeProperty;
  Line().markupf("\t\t<GeneralInfo Port=\"%u\"", d->DeviceNumber).emit();
  attribute("Model", g.model);
  wwn_attribute("WWNN", node.WWN);
  wwn_attribute("WWPN", d->DevicePortProperty.WWN);
  mac_line(g);
  port_id_line(d);
  attribute("SerialNumber", g.serial);
  attribute("DriverVersion", g.driver);
  // The attribute's name varies too: gather has chosen FCodeVersion, BIOSVersion or EFIVersion to
  // match the text.
  attribute(g.boot_name, g.boot_text);
  attribute("FirmwareVersion", g.firmware);
  // Families 0 to 4 and 6 show N/A here whatever the flash fields hold. Families 5 and 7 show the
  // gathered versions but no firmware line, which needs a family above 7.
  if (early_family(g.family)) {
    attribute("OptionROMBiosVersion", g.option_rom);
    attribute("OptionROMFCodeVersion", "N/A");
    attribute("OptionROMEFIVersion", "N/A");
    attribute("OptionROMFirmwareVersion", "N/A");
  } else {
    attribute("OptionROMBiosVersion", g.option_rom);
    attribute("OptionROMFCodeVersion", g.flash_fcode);
    attribute("OptionROMEFIVersion", g.flash_efi);
    if (g.family > 7) attribute("OptionROMFirmwareVersion", g.flash_firmware);
  }
  number_attribute("TargetCount", d->TargetList.count);
  number_attribute("PCIBus", d->DeviceChipProperty.PciBusNumber);
  number_attribute("PCIDevice", d->DeviceChipProperty.PciSlotNumber);
  attribute("ActualConnectionMode", connection_mode(d->DevicePortProperty.ConnectionMode));
  attribute("ActualDataRate", data_rate(d->DevicePortProperty.PortSpeed));
  attribute("PortType", port_type(d->DevicePortProperty.ConnectionMode));
  subsystem_lines(d);
  attribute("Status", g.status, " />");
  close_report(complete, wrapper);
  return 0;
}

void temperature_line(SDMDevice* d, int family) {
  // Just these families are asked for a reading, and family 12 only when isKestineHBA answers
  // exactly 1. The rest report N/A without a call to the board.
  const bool measured = family == 21 || family == 24 || family == 25 || (family == 12 && isKestineHBA(d) == 1);
  if (family < 12 || !measured) {
    attribute("HBATemperature", "N/A");
    return;
  }
  // Zeroed and handed over untyped; after a successful call the first two 16-bit numbers are the
  // whole and fractional parts.
  std::uint8_t record[64] = {};
  const int rc = report_routines().board_temperature(d, record);
  if (rc == 0) {
    std::uint16_t whole = 0, fraction = 0;
    // Copied bytewise, so the record needs no particular alignment. The fraction is printed
    // without padding: 45 and 5 give 45.5.
    std::memcpy(&whole, record, 2);
    std::memcpy(&fraction, record + 2, 2);
    Line().markupf("\t\tHBATemperature=\"%d.%d\"", whole, fraction).emit();
    return;
  }
  // Known failure codes become the attribute's text, so a failed reading does not fail the report.
  const char* text = rc == 121   ? "Unsupported Hardware"
                     : rc == 603 ? "Fw mailbox failed"
                     : rc == 604 ? "Fw mailbox unsupported"
                     : rc == 115 ? "Memory Error"
                                 : "Unknown";
  attribute("HBATemperature", text);
}

// The second format's counterpart of general_info. It uses the same gathered values and the same
// rule that Status closes the tag, but adds aliases, fabric names, MPI and PEP versions, PCIe link
// data and temperature.
int general_info2(SDMDevice* d, int complete, int wrapper) {
  if (d == nullptr) return 8;
  GeneralInfo g;
  open_report(complete, wrapper);
  gather(d, g);
  const DEVICENODEPROPERTY& node = d->DeviceNodeProperty;
  Line().markupf("\t\t<GeneralInfo Instance=\"%u\"", d->DeviceNumber).emit();
  attribute("HBAModel", g.model);
  char description[128] = "";
  // A negative answer means no description, and whatever the buffer then holds is discarded.
  if (GetAdapterDescription(d, description, sizeof description) < 0) description[0] = '\0';
  description[sizeof description - 1] = '\0';
  attribute("Description", description);
  // Port number and model joined by a hyphen: device number 3 gives the model preceded by 3-.
  Line().markupf("\t\tHBAID=\"%u-", d->DeviceNumber).value(g.model).markup("\"").emit();
  char text[257];
  alias(d, 0, text);
  attribute("HBAAlias", text);
  // A virtual port shows its virtual port ID under a different attribute name. The cast keeps the
  // low 16 bits, so the number is never negative.
  if (isVirtualPortHBA(d))
    number_attribute("VirtualPort", static_cast<std::uint16_t>(GetVirtualPortID(d)));
  else
    number_attribute("HBAPort", GetPortIndex(d));
  // The buffer is used again for the port's own alias. The helper clears it first, so a port
  // without an alias does not repeat the adapter's.
  alias(d, 1, text);
  attribute("PortAlias", text);
  wwn_attribute("WWNN", node.WWN);
  wwn_attribute("WWPN", d->DevicePortProperty.WWN);
  mac_line(g);
  port_id_line(d);
  wwn_attribute("PrincipalFabricWNN", zvfcmodel::principal_fabric_name(*d));
  wwn_attribute("AdjacentFabricWNN", zvfcmodel::adjacent_fabric_name(*d));
  attribute("SerialNumber", g.serial);
  attribute("DriverVersion", g.driver);
  attribute(g.boot_name, g.boot_text);
  attribute("RunningFirmwareVersion", g.firmware);
  // Gates every MPI and PEP version below: on any other board they all read N/A.
  const bool mpi = isDorritHBA(d) > 0 || isMorrowHBA(d) > 0;
  char v[32] = "N/A";
  if (mpi) {
    const std::uint8_t* m = node.MpiFwVersion;
    // Three 0xFF bytes stand for firmware that is not running and would otherwise print as
    // 255.255.255.
    if (m[0] == 0xFF && m[1] == 0xFF && m[2] == 0xFF)
      std::snprintf(v, sizeof v, "Not Running");
    else
      version3(m, v, sizeof v);
  }
  attribute("RunningMPIFirmwareVersion", v);
  // The same buffer serves four versions in turn, so it must go back to N/A before each one;
  // otherwise the previous version would be repeated when the next is absent.
  std::snprintf(v, sizeof v, "N/A");
  if (mpi) version3(node.PepFwVersion, v, sizeof v);
  attribute("RunningPEPFirmwareVersion", v);
  if (!early_family(g.family)) {
    attribute("FlashBiosVersion", g.option_rom);
    attribute("FlashFCodeVersion", g.flash_fcode);
    attribute("FlashEFIVersion", g.flash_efi);
    if (g.family > 7) attribute("FlashFirmwareVersion", g.flash_firmware);
    std::snprintf(v, sizeof v, "N/A");
    // Needs both the board type and the flash bit: 0x20 for MPI here, 0x40 for PEP below.
    if (mpi && (node.BIValid & 0x20)) version3(node.BIMpiFwVersion, v, sizeof v);
    attribute("FlashMPIFirmwareVersion", v);
    std::snprintf(v, sizeof v, "N/A");
    if (mpi && (node.BIValid & 0x40)) version3(node.BIPepFwVersion, v, sizeof v);
    attribute("FlashPEPFirmwareVersion", v);
  }
  number_attribute("PCIBus", d->DeviceChipProperty.PciBusNumber);
  number_attribute("PCIDevice", d->DeviceChipProperty.PciSlotNumber);
  attribute("ActualConnectionMode", connection_mode(d->DevicePortProperty.ConnectionMode));
  attribute("ActualDataRate", data_rate(d->DevicePortProperty.PortSpeed));
  attribute("supportedSpeed", zvtargets::supported_speed_list(d).c_str());
  if (g.family > 14) {
    Line().markupf("\t\tDeviceKXCID=\"KXC%04x\"", d->DeviceChipProperty.DeviceID).emit();
    char revision[64] = "";
    // A chip type without a mapping may come back null, which is written as an empty revision.
    const char* mapped = GetFCChipVersionMappingStr(d->DeviceChipProperty.ChipType, g.family);
    std::snprintf(revision, sizeof revision, "%s", mapped != nullptr ? mapped : "");
    attribute("ChipRevision", revision);
  }
  number_attribute("TargetCount", d->TargetList.count);
  attribute("PortType", port_type(d->DevicePortProperty.ConnectionMode));
  subsystem_lines(d);
  if (isPCIExpressHBA(d)) {
    char w[32] = "", s[32] = "";
    // Both registers have the same layout: speed in bits 0 to 3, width in bits 4 to 9. A value of
    // 0x83 gives width 8 and speed code 3. The capability supplies the maximum, the status what
    // was negotiated.
    const int cap = d->DeviceChipProperty.PcieLinkCap, stat = d->DeviceChipProperty.PcieLinkStat;
    GetPCIWidthString((cap >> 4) & 0x3F, w);
    GetPCISpeedString(cap & 0xF, s);
    attribute("PCIeMaxBusWidth", w);
    attribute("PCIeMaxBusSpeed", s);
    GetPCIWidthString((stat >> 4) & 0x3F, w);
    GetPCISpeedString(stat & 0xF, s);
    attribute("PCIeNegotiatedWidth", w);
    attribute("PCIeNegotiatedSpeed", s);
  }
  temperature_line(d, g.family);
  attribute("Status", g.status, " />");
  close_report(complete, wrapper);
  return 0;
}

// The FCoE engine adapter's entry follows its port in the engine's list, with
// the port's names: it stands for a port the list names already.
bool listed_already(const SDMDevice* d) {
  if (!isFCOeHBA(d)) return false;
  // Searches backwards only, so it relies on the prev links and on the engine's entry coming after
  // its port. An entry whose eight name bytes match no earlier port is kept.
  for (const SDMDevice* p = d->prev; p != nullptr; p = p->prev)
    if (std::memcmp(p->DevicePortProperty.WWN, d->DevicePortProperty.WWN, 8) == 0) return true;
  return false;
}

// Returns -1 if no host record could be created, otherwise the result of GetHostInformation. An
// empty adapter list changes only the status block, not the return value.
int host_report(int complete, bool second) {
  HostInformation* host = CreateNewHostInformation();
  if (complete != 0) XML_EmitMainHeader();
  int result = host == nullptr ? -1 : GetHostInformation(host);
  if (result == 0) {
    line("\t<Host>");
    Line().markup("\t\t<Name>").value(host->HostName, sizeof host->HostName).markup("</Name>").emit();
    Line().markup("\t\t\t<OSType>").value(host->HostType, sizeof host->HostType).markup("</OSType>").emit();
    Line().markup("\t\t\t<OSVersion>").value(host->HostVersion, sizeof host->HostVersion).markup("</OSVersion>").emit();
    if (second) {
      Line().markup("\t\t\t<FOAPIVersion>").value(host->FoApiVersion, sizeof host->FoApiVersion).markup("</FOAPIVersion>").emit();
      Line()
          .markup("\t\t\t<SDMAPIVersion>")
          .value(host->SdmApiVersion, sizeof host->SdmApiVersion)
          .markup("</SDMAPIVersion>")
          .emit();
    }
    // Written before the Host element is closed, so the adapter list is nested in it.
    second ? XML_2_EmitDisplayZelvorAdapters() : XML_EmitDisplayZelvorAdapters();
    line("\t</Host>");
  }
  if (complete != 0) {
    // A failed host query takes precedence over an empty list, so just one status block is
    // written.
    const SDMDeviceList* list = GetMyDeviceList();
    if (result != 0)
      XML_EmitStatusMessage(1, "Unable to query host information!", 0, 0, 1);
    else if (list == nullptr || list->firstDevice == nullptr)
      // The host report is also the list of its adapters: none, as the text
      // form says, is no success.
      XML_EmitStatusMessage(1, "No compatible HBA(s) found in current system !", 0, 0, 1);
    else
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  }
  if (host != nullptr) DeleteHostInformation(host);
  return result;
}

}  // namespace

// Returns a reference to the live table, so a reference that is held follows later replacements.
const ReportRoutines& report_routines() { return g_routines; }

// Null brings back the built-in routines. The former table is returned by value, so a caller can
// pass it in again to undo the change.
ReportRoutines set_report_routines(const ReportRoutines* routines) {
  const ReportRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvxml

using zvxml::Line;

extern "C" {

int XML_EmitSysGenInfo(int complete) {
  if (bXmlOutPut2) return XML_2_EmitSysGenInfo(complete);
  return zvxml::host_report(complete, false);
}

int XML_2_EmitSysGenInfo(int complete) { return zvxml::host_report(complete, true); }

// Counts ports, not adapters: two ports of one board add 2 to NumOfHBA. Skipped engine entries are
// neither listed nor counted.
void XML_EmitDisplayZelvorAdapters(void) {
  if (bXmlOutPut2) return XML_2_EmitDisplayZelvorAdapters();
  const SDMDeviceList* list = GetMyDeviceList();
  unsigned ports = 0;
  for (const SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    if (zvxml::listed_already(d)) continue;
    ++ports;
    Line()
        .markupf("\t\t<HBA Port=\"%u\" WWNN=\"" ZV_WWN_FORMAT "\" WWPN=\"" ZV_WWN_FORMAT "\" />", d->DeviceNumber,
                 ZV_WWN_ARGS(d->DeviceNodeProperty.WWN), ZV_WWN_ARGS(d->DevicePortProperty.WWN))
        .emit();
  }
  Line().markupf("\t\t<NumOfHBA>%u</NumOfHBA>", ports).emit();
}

// Lists every port but counts adapters, by subtracting the ports whose serial number equals that
// of the port before. Three ports with serials A, A, B give 3 - 1 = 2.
void XML_2_EmitDisplayZelvorAdapters(void) {
  const SDMDeviceList* list = GetMyDeviceList();
  char previous[32] = "";
  unsigned ports = 0;
  unsigned duplicates = 0;
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    if (zvxml::listed_already(d)) continue;
    ++ports;
    char model[64];
    zvxml::display_model(d, model, sizeof model);
    char serial[32] = "";
    GetAdapterSerialNo(d, serial);
    serial[sizeof serial - 1] = '\0';
    // Ports of one adapter follow each other in the list: count it once.
    if (serial[0] != '\0' && previous[0] != '\0' && striscmp(serial, previous) == 0) ++duplicates;
    Line()
        .markupf("\t\t<HBA Instance=\"%u\" HBAModel=\"", d->DeviceNumber)
        .value(model)
        .markupf("\" HBAPort=\"%d\" WWNN=\"" ZV_WWN_FORMAT "\" WWPN=\"" ZV_WWN_FORMAT "\" />", GetPortIndex(d),
                 ZV_WWN_ARGS(d->DeviceNodeProperty.WWN), ZV_WWN_ARGS(d->DevicePortProperty.WWN))
        .emit();
    // Stored even when empty, which ends a run: serials A, none, A count as three adapters.
    std::memcpy(previous, serial, sizeof previous);
  }
  Line().markupf("\t\t<NumOfHBA>%u</NumOfHBA>", ports - duplicates).emit();
}

// Has no separate second form: the body does not look at bXmlOutPut2. All values are collected
// before the HBA tag is started, and that tag is closed by the firmware line.
int XML_EmitHBAInformation(SDMDevice* device, int complete, int wrapper) {
  if (device == nullptr) return 8;
  zvxml::open_report(complete, wrapper);
  zvxml::line("<HBAGeneralInfo>");
  char model[64];
  zvxml::display_model(device, model, sizeof model);
  char text[257];
  zvxml::alias(device, 0, text);
  char serial[32];
  zvxml::serial_number(device, serial);
  char driver[64], firmware[64];
  zvxml::clean_field(device->DeviceNodeProperty.DriverVersion, driver, sizeof driver);
  zvxml::clean_field(device->DeviceNodeProperty.FirmwareVersion, firmware, sizeof firmware);
  Line().markup("\t\t<HBA Model=\"").value(model).markup("\"").emit();
  Line().markup("\t\tAlias=\"").value(text).markup("\"").emit();
  Line().markup("\t\tSerialNumber=\"").value(serial).markup("\"").emit();
  Line().markup("\t\tDriverVersion=\"").value(driver).markup("\"").emit();
  Line().markup("\t\tDriverFirmwareVersion=\"").value(firmware).markup("\"/>").emit();
  zvxml::line("</HBAGeneralInfo>");
  zvxml::close_report(complete, wrapper);
  return 0;
}

// The switch sits in this entry only; the second-format entry below goes straight to general_info2
// whatever the flag says.
int XML_EmitHBAGenInfo(SDMDevice* device, int complete, int wrapper) {
  if (bXmlOutPut2) return XML_2_EmitHBAGenInfo(device, complete, wrapper);
  return zvxml::general_info(device, complete, wrapper);
}

int XML_2_EmitHBAGenInfo(SDMDevice* device, int complete, int wrapper) {
  return zvxml::general_info2(device, complete, wrapper);
}

}  // extern "C"
