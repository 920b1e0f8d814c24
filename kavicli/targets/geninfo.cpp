/*
 * Builds the text reports about Fibre Channel ports and hands the same ports to the XML writers
 * when bXmlOutPut is set. Most values come from the port records in the device list; aliases,
 * serial numbers, flash image versions and the temperature are asked for while a report is
 * printed. The display functions find a port by list walk, instance number or WWPN, then pass it
 * to PrintHBAGenInfos or PrintHBAInformation. GetHBADevicePortStatus rewrites flags in the record,
 * so the summary list calls it before asking for a status text. A display function that finds no
 * port returns 8.
 */
#include "targets/geninfo.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "diag/monitor/temperature.h"
#include "fabric/capabilities.h"
#include "optrom/fwcheck.h"
#include "optrom/memo.h"
#include "settings/iidma.h"
#include "targets/report.h"

namespace {

using zvtargets::label_line;

constexpr int kNoDevice = 8;
constexpr char kNoHba[] = "No compatible HBA(s) found in current system !";

// DeviceStatus bits kept from the port property.
constexpr std::uint32_t kOffline = 0x1;
// Cleared together with kOffline when a port that was marked offline is found online again;
// nothing here sets it.
constexpr std::uint32_t kCameOnline = 0x1000;
constexpr std::uint32_t kLinkBit3 = 0x10000;

// The record's text fields have a fixed width and need not end in a zero byte, so the terminator
// is added here. The caller's buffer must hold n + 1 bytes.
void field(const char* f, std::size_t n, char* out) {
  std::memcpy(out, f, n);
  out[n] = '\0';
}

// Copies the field into a terminated local buffer first, because CleanStr is given a C string. At
// most 63 bytes of the field are used; longer fields are cut. The callers here pass 64-byte
// buffers, and out is emptied beforehand so that it is a valid string in any case.
void clean(const char* f, std::size_t n, char* out) {
  char raw[64];
  field(f, n < sizeof raw ? n : sizeof raw - 1, raw);
  out[0] = '\0';
  CleanStr(raw, out);
}

// The port's speed codes are not plain Gbps figures throughout: 8 is 8 Gbps, but 16 is 10 Gbps, 22
// is 16 Gbps and 50 is 32 Gbps. Code 3 stands for automatic choice, and a code without a case
// prints as "Unknown".
const char* speed_text(std::uint32_t code) {
  switch (code) {
    case 1: return "1 Gbps";
    case 2: return "2 Gbps";
    case 3: return "Auto";
    case 4: return "4 Gbps";
    case 8: return "8 Gbps";
    case 16: return "10 Gbps";
    case 22: return "16 Gbps";
    case 32: return "20 Gbps";
    case 50: return "32 Gbps";
    case 100: return "64 Gbps";
    default: return "Unknown";
  }
}

// Each set bit adds its word in bit order, which is not speed order, since 10 Gbps sits at bit 2
// before 4 Gbps at bit 3. Mask 0x38 has bits 3, 4 and 5 set and gives "4 8 16 Gbps"; mask 0 gives
// just "Gbps".
std::string mask_speeds(std::uint8_t mask) {
  static constexpr const char* kBit[8] = {"1 ", "2 ", "10 ", "4 ", "8 ", "16 ", "32 ", "64 "};
  std::string out;
  for (int b = 0; b < 8; ++b)
    if ((mask & (1u << b)) != 0) out += kBit[b];
  return out + "Gbps";
}

// The supported-speed mask is the first byte of the port property's Reserved area. It is copied
// out with memcpy, so the element type of that area does not matter. PrintHBAGenInfos takes the
// fabric names from the same area, starting at byte 4.
std::uint8_t speed_mask(const SDMDevice* d) {
  std::uint8_t mask = 0;
  std::memcpy(&mask, d->DevicePortProperty.Reserved, 1);
  return mask;
}

// The "Supported Speed(s)" words; without the driver's list (askDriver
// false), the chip's own.
std::string speeds_of(const SDMDevice* d, int chip, bool askDriver = true) {
  const std::uint8_t mask = speed_mask(d);
  // With askDriver false the driver check is not even called, and chips 25 and 26 fall back to
  // their fixed lists while the default case answers "Unknown".
  const bool driverSpeeds = askDriver && isDriverWithSupportedSpeed(d) != 0;
  switch (chip) {
    case 0: return "1 Gbps";
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: return "1 2 Gbps";
    case 8: case 9: return "2 Gbps";
    case 10: case 11: return isZEM4GAdapter(d) > 0 ? "1 2 Gbps" : "1 2 4 Gbps";
    case 12: return "2 4 8 Gbps";
    case 13: return "4 Gbps";
    case 14: case 15: case 17: return "10 Gbps";
    case 16: case 18: case 19: case 20: case 21: return "";
    case 24:
      // The narrower models have to be tested before the general answer for chip 24, which would
      // otherwise claim speeds that they are not listed with. The same order, special boards
      // first, is used for chip 25 below.
      if (isGarnockHBA(d) > 0) return "16 Gbps";
      if (is16GN4FCOnlyHBA(d) > 0) return "8 16 Gbps";
      return "4 8 16 Gbps";
    case 25:
    case 26:
      if (driverSpeeds) return mask_speeds(mask);
      if (chip == 26) return "4 8 16 Gbps";
      if (isMezz16GHBA(d) > 0) return "16 Gbps";
      if (isMezz32GHBA(d) > 0) return "16 32 Gbps";
      if (isDorrit32GHBA(d) > 0 || isMorrow32GHBA(d) > 0) return "8 16 32 Gbps";
      return "4 8 16 Gbps";
    default: {
      if (!driverSpeeds) return "Unknown";
      // Rate codes 4 to 7 are asked for one by one and mapped to words by code - 4. If codes 5 and
      // 6 are supported, the entries at 1 and 2 are added and the result is "16 32 Gbps".
      static constexpr const char* kCode[4] = {"8 ", "16 ", "32 ", "64 "};
      std::string out;
      for (int code = 4; code <= 7; ++code)
        if (GetSupportedDataRateSetting(d, code)) out += kCode[code - 4];
      return out + "Gbps";
    }
  }
}

// GetAdapterAlias fills up to this many bytes, its terminator included; a
// failed read leaves the buffer as it was.
constexpr std::size_t kAliasBytes = 256;

// An alias line: the whole alias, which may run past a label line's buffer.
void alias_line(const char* label, SDMDevice* d, int portAlias) {
  // The buffer starts empty because a failed read leaves it untouched, so a port without a
  // readable alias prints an empty value. The last byte is forced to zero after the call to bound
  // the string.
  char alias[kAliasBytes] = "";
  GetAdapterAlias(d, alias, portAlias);
  alias[kAliasBytes - 1] = '\0';
  char head[zvtargets::kLine];
  std::snprintf(head, sizeof head, "%-*s: ", zvtargets::kLabelWidth, label);
  tcfxPrint((std::string(head) + alias).c_str());
}

// Minor and patch numbers are padded to two digits, so the bytes 8, 3, 7 become "8.03.07". Three
// bytes must be readable at v.
void version3(const std::uint8_t* v, char* out, std::size_t n) { std::snprintf(out, n, "%d.%02d.%02d", v[0], v[1], v[2]); }

// Chips up to 11 get no temperature line at all. Later chips always get one, but only 21, 24, 25
// and the Kestine boards with chip 12 are really asked; the rest show "N/A" without a call to the
// adapter. A failed read is turned into words and does not fail the report.
void temperature_line(SDMDevice* d, int chip) {
  if (chip <= 11) return;
  if (!(chip == 21 || chip == 24 || chip == 25 || (chip == 12 && isKestineHBA(d) > 0))) {
    label_line("HBA Temperature (C)", "N/A");
    return;
  }
  BoardThermalTemp record{};
  const int rc = GetAdapterAsicBoardTemperature(d, &record);
  switch (rc) {
    case 0: {
      label_line("HBA Temperature (C)", "%d ", record.IntTemp);
      return;
    }
    case 115: label_line("HBA Temperature (C)", "Unknown (Memory Error)"); return;
    case 121: label_line("HBA Temperature (C)", "Unsupported Hardware"); return;
    case 603: label_line("HBA Temperature (C)", "Fw mailbox failed"); return;
    case 604: label_line("HBA Temperature (C)", "Fw mailbox unsupported"); return;
    default: label_line("HBA Temperature (C)", "Unknown"); return;
  }
}

// Leaves an empty name when the host record cannot be created. The name is copied into the
// caller's buffer before the record is deleted, since info may not be used after that.
void host_name(char* out, std::size_t n) {
  out[0] = '\0';
  HostInformation* info = CreateNewHostInformation();
  if (info == nullptr) return;
  GetHostInformation(info);
  std::snprintf(out, n, "%s", info->HostName);
  DeleteHostInformation(info);
}

void serial_number(SDMDevice* d, char* out) {
  out[0] = '\0';
  GetAdapterSerialNo(d, out);
  // The second source is asked only when the first leaves the buffer empty. Neither call is told
  // the buffer's size; the callers in this code pass 64 bytes.
  if (out[0] == '\0') GetAdapterSerialNoFromAPIs(d, out);
}

void pci_lines(const SDMDevice* d) {
  const CHIPPROPERTY& c = d->DeviceChipProperty;
  label_line("PCI Bus Number", "%d", c.PciBusNumber);
  label_line("PCI Device Number", "%d", pci_device_of(c));
  label_line("PCI Function Number", "%d", pci_function_of(c));
}

// With a label_override the cleaned version is printed under that label and nothing else is looked
// at; the flash section uses this for "Flash BIOS Version". With a null override the label is
// chosen here, from the host type and from the version text itself.
void option_rom_line(SDMDevice* d, int chip, const char* label_override) {
  char rom[64];
  clean(d->DeviceNodeProperty.OptionRomVersion, sizeof d->DeviceNodeProperty.OptionRomVersion, rom);
  // The test for an absent version works on a copy, so that rom still holds the text to print
  // whatever getVersion does with its argument. A result of 0 means there is no version to show,
  // and "N/A" is printed instead.
  char summed[64];
  std::snprintf(summed, sizeof summed, "%s", rom);
  const bool none = getVersion(summed) == 0;
  const char* value = none ? "N/A" : rom;
  if (label_override != nullptr) {
    label_line(label_override, "%s", value);
    return;
  }
  // On ia64 hosts the adapters outside the 4 and 8 Gb class keep a BIOS line, while the others
  // show the EFI version from flash. That version counts only if bit 0x2 of BIValid is set; bytes
  // 2 and 5 then print as "2.05".
  if (isHostSystemType("ia64")) {
    if (Get4GbAnd8GbKXCType(d) == 0) {
      label_line("BIOS Version", "%s", value);
    } else if ((d->DeviceNodeProperty.BIValid & 0x2) != 0) {
      const std::uint8_t* e = d->DeviceNodeProperty.BIEfiVersion;
      label_line("EFI Version", "%d.%02d", e[0], e[1]);
    } else {
      label_line("EFI Version", "N/A");
    }
    return;
  }
  (void)chip;
  label_line(isFcodeVersion(rom) ? "FCode Version" : "BIOS Version", "%s", value);
}

// Shows one port in the short or the long form and passes on the writer's result. In text mode the
// closing dash line is printed before any failure message, and a non-zero result is reported with
// the port's instance number.
int one_port(SDMDevice* d, bool shortForm) {
  int rc = 0;
  if (bXmlOutPut) {
    rc = shortForm ? XML_EmitHBAInformation(d, 1, 1) : XML_EmitHBAGenInfo(d, 1, 1);
  } else {
    rc = shortForm ? PrintHBAInformation(d) : PrintHBAGenInfos(d);
    zvtargets::dash_line(80);
  }
  if (rc != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "Unable to retrieve HBA information (Instance %d)!",
                  static_cast<int>(d->DeviceNumber));
    zvtargets::report(text);
  }
  return rc;
}

// Reports a missing instance itself, so callers that get null only have to return their code and
// must not print a second message.
SDMDevice* port_by_number(int instance) {
  SDMDevice* d = FindDeviceInDeviceListByDeviceNumber(instance);
  if (d == nullptr) {
    char text[96];
    std::snprintf(text, sizeof text, "Unable to locate the specified HBA (Instance %d)!", instance);
    zvtargets::report(text);
  }
  return d;
}

}  // namespace

extern "C" {

int GetHBADevicePortStatus(SDMDevice* d) {
  // Without a port the answer is 2, which the code below treats as an offline state, so a null
  // port reads as offline and not as unknown.
  if (d == nullptr) return 2;
  DEVICEPORTPROPERTY p{};
  const SDMGT_STATUS st = SDGetHbaDevicePortProperty(static_cast<std::int32_t>(d->DeviceHandle), 0, &p);
  if (st != 0) {
    TCLILogMessage(100, "SDGetHbaDevicePortProperty on HBA %d failed (%x - %s)", static_cast<int>(d->DeviceNumber),
                   static_cast<unsigned>(st), SDGetErrorString(st));
    // A state the driver would not give is not known: no link down.
    return kStateUnknown;
  }
  // A reference into the port record: the changes below stay in the device list and are seen by
  // whoever reads DeviceStatus next.
  std::uint32_t& s = d->DeviceStatus;
  // The link bits by link states 1 and 2; an online port only clears them.
  const struct {
    std::uint32_t bit;
    bool on;
  } link[] = {{0x20, p.LinkState2 == 1},
              {0x40, p.LinkState2 == 4},
              {0x80, p.LinkState2 == 5},
              {0x100, p.LinkState2 == 6},
              {0x200, p.LinkState1 == 2}};
  // An online port loses the offline mark and those link bits whose condition no longer holds, but
  // gains none. If 0x40 is set and LinkState2 is no longer 4, it is cleared; if LinkState2 is 4
  // and 0x40 is clear, it stays clear.
  if (p.PortState == 1) {
    if ((s & kOffline) != 0) s &= ~(kOffline | kCameOnline);
    for (const auto& l : link)
      if (!l.on) s &= ~l.bit;
    // Bit 0x10000 is only ever cleared here, and only for an online port whose LinkState3 has bit
    // 0x8000 set.
    if ((p.LinkState3 & 0x8000) != 0) s &= ~kLinkBit3;
  } else if (p.PortState == 2 || p.PortState == 3) {
    // For an offline port the link bits are made to match the table exactly. With LinkState2 at 5
    // and LinkState1 not 2, bits 0x1 and 0x80 end up set, and 0x20, 0x40, 0x100 and 0x200 clear.
    // Port states other than 1, 2 and 3 leave DeviceStatus as it was.
    s |= kOffline;
    for (const auto& l : link) s = l.on ? (s | l.bit) : (s & ~l.bit);
  }
  return p.PortState;
}

int GetDeviceMacAddress(SDMDevice* d, std::uint8_t* mac) {
  if (d == nullptr || mac == nullptr) return kNoDevice;
  // Taken from the NVRAM image held in the port record; no driver call is made, so the address is
  // as fresh as the last read of that image.
  std::memcpy(mac, d->DeviceCurrentNVRAM + 64, 6);
  return 0;
}

int DisplayZelvorDevices(void) {
  SDMDeviceList* list = GetMyDeviceList();
  const bool none = list == nullptr || list->count == 0 || list->firstDevice == nullptr;
  // In XML the host report listed the adapters and said when there is none.
  if (bXmlOutPut) return none ? kNoDevice : 0;
  if (none) {
    tcfxPrint(kNoHba);
    return kNoDevice;
  }
  char previous[64] = "";
  // Counts ports whose serial number repeats that of the port just before. It is taken off the
  // list count at the end: ports with serials A, A, B, B give a count of 4 and further 2, so the
  // total is 2. Only neighbours are compared, so this relies on the ports of one adapter standing
  // together in the list.
  int further = 0;
  bool first = true;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    char model[48];
    zvtargets::shown_model(d, model);
    char serial[64] = "";
    GetAdapterSerialNo(d, serial);
    // Refreshes the flags in DeviceStatus before the status text is asked for. The returned state
    // is not needed, and a failed read keeps the old flags, so the port is still listed.
    GetHBADevicePortStatus(d);
    char status[64] = "";
    GetAdapterStatus(d, status, 32);
    const int number = isVirtualPortHBA(d) ? GetVirtualPortID(d) : GetPortIndex(d);
    // The test on first is needed because previous starts out empty: without it, a first port with
    // no readable serial number would match and its adapter heading would be left out.
    if (first || strcasecmp(serial, previous) != 0)
      zvtargets::print_line("HBA Model %s (SN %s):", model, serial);
    else
      ++further;
    first = false;
    std::snprintf(previous, sizeof previous, "%s", serial);
    char w[24];
    zvtargets::wwn_text(d->DevicePortProperty.WWN, w);
    if (isVirtualPortHBA(d))
      zvtargets::print_line("  vPort %2d WWPN %s (HBA instance %2d) %s", number, w, static_cast<int>(d->DeviceNumber),
                            status);
    else if (isFCOeHBA(d))
      zvtargets::print_line("  FCoE Engine");
    else
      zvtargets::print_line("  Port  %2d WWPN %s (HBA instance %2d) %s", number, w, static_cast<int>(d->DeviceNumber),
                            status);
  }
  zvtargets::dash_line(80);
  char total[64];
  std::snprintf(total, sizeof total, "Total Zelvor HBA(s) : %d\n", static_cast<int>(list->count) - further);
  tcfxDiagnosticsPrint(total);
  TCLILogMessage(100, "Total adapter with dual port : %d", further);
  return 0;
}

int PrintHBAGenInfos(SDMDevice* d) {
  if (d == nullptr) return 0;
  char host[64];
  host_name(host, sizeof host);
  // Done before shown_model is called, so that an adjusted model string is the one this report
  // prints.
  updateModelStrForSingleBIOSHBA(d);
  const int chip = CoreGetKXCType(d);
  const DEVICENODEPROPERTY& n = d->DeviceNodeProperty;
  const DEVICEPORTPROPERTY& p = d->DevicePortProperty;
  const CHIPPROPERTY& c = d->DeviceChipProperty;
  char model[48];
  zvtargets::shown_model(d, model);
  const int instance = static_cast<int>(d->DeviceNumber);
  zvtargets::dash_line(80);
  label_line("Host Name", "%s", host);
  label_line("HBA Instance", "%d", instance);
  label_line("HBA Model", "%s", model);
  char description[129] = "";
  GetAdapterDescription(d, description, sizeof description);
  label_line("HBA Description", "%.128s", description);
  label_line("HBA ID", "%d-%s", instance, model);
  alias_line("HBA Alias", d, 0);
  if (isVirtualPortHBA(d))
    label_line("Virtual Port", "%d", GetVirtualPortID(d));
  else
    label_line("HBA Port", "%d", GetPortIndex(d));
  alias_line("Port Alias", d, 1);
  char w[24];
  zvtargets::wwn_text(n.WWN, w);
  label_line("Node Name", "%s", w);
  zvtargets::wwn_text(p.WWN, w);
  label_line("Port Name", "%s", w);
  // Only these chips get an ENode MAC line. The array starts at zero, so every byte printed is
  // defined.
  if (chip == 15 || chip == 17 || chip == 26) {
    std::uint8_t m[6] = {};
    GetDeviceMacAddress(d, m);
    label_line("ENode MAC Address", "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  }
  label_line("Port ID", "%02X-%02X-%02X", p.PortID[0], p.PortID[1], p.PortID[2]);
  // Two 8-byte names lie back to back from byte 4 of the reserved area: the principal fabric name
  // in bytes 4 to 11 and the adjacent one in bytes 12 to 19. Both are formatted through the same
  // buffer w, so each must be printed before the next is converted.
  std::uint8_t fabric[16];
  std::memcpy(fabric, reinterpret_cast<const std::uint8_t*>(p.Reserved) + 4, sizeof fabric);
  zvtargets::wwn_text(fabric, w);
  label_line("Principal Fabric WWN", "%s", w);
  zvtargets::wwn_text(fabric + 8, w);
  label_line("Adjacent Fabric WWN", "%s", w);
  char serial[64];
  serial_number(d, serial);
  label_line("Serial Number", "%s", serial);
  char text[64];
  clean(n.DriverVersion, sizeof n.DriverVersion, text);
  label_line("Driver Version", "%s", text);
  option_rom_line(d, chip, nullptr);
  clean(n.FirmwareVersion, sizeof n.FirmwareVersion, text);
  label_line("Running Firmware Version", "%s", text);
  const bool mpi = isDorritHBA(d) > 0 || isMorrowHBA(d) > 0;
  if (mpi) {
    version3(n.MpiFwVersion, text, sizeof text);
    // Bytes of 255 mark firmware that is not running: 255, 255, 255 is formatted as "255.255.255",
    // which contains the searched text and is replaced by "Not Running".
    label_line("Running MPI Firmware Version", "%s", std::strstr(text, "255.255") != nullptr ? "Not Running" : text);
    version3(n.PepFwVersion, text, sizeof text);
    label_line("Running PEP Firmware Version", "%s", text);
  }
  // Each flash version below has its own validity bit: 0x1 firmware, 0x2 EFI, 0x4 FCode, 0x20 MPI
  // and 0x40 PEP. The version bytes are shown only when their bit is set, otherwise the line says
  // "N/A".
  const std::uint32_t valid = n.BIValid;
  if (chip > 4) {
    option_rom_line(d, chip, "Flash BIOS Version");
    const std::uint8_t* f = n.BIFCodeVersion;
    if ((valid & 0x4) == 0)
      label_line("Flash FCode Version", "N/A");
    else if (Get4GbAnd8GbKXCType(d) > 0)
      label_line("Flash FCode Version", "%d.%02d", f[0], f[1]);
    else
      label_line("Flash FCode Version", "%d.%02d.%02d", f[0], f[1], f[2]);
    if ((valid & 0x2) != 0)
      label_line("Flash EFI Version", "%d.%02d", n.BIEfiVersion[0], n.BIEfiVersion[1]);
    else
      label_line("Flash EFI Version", "N/A");
  }
  if (chip > 7) {
    version3(n.BIFwVersion, text, sizeof text);
    label_line("Flash Firmware Version", "%s", (valid & 0x1) != 0 ? text : "N/A");
  }
  if (mpi) {
    version3(n.BIMpiFwVersion, text, sizeof text);
    label_line("Flash MPI Firmware Version", "%s", (valid & 0x20) != 0 ? text : "N/A");
    version3(n.BIPepFwVersion, text, sizeof text);
    label_line("Flash PEP Firmware Version", "%s", (valid & 0x40) != 0 ? text : "N/A");
  }
  label_line("Actual Connection Mode", "%s",
             p.ConnectionMode == 1 ? "Point to Point" : p.ConnectionMode == 2 ? "Loop" : "Unknown");
  label_line("Actual Data Rate", "%s", speed_text(p.PortSpeed));
  label_line("Supported Speed(s)", "%s", speeds_of(d, chip).c_str());
  label_line("Device KXC ID", "KXC%04x", c.DeviceID);
  if (chip > 14) {
    const char* revision = GetFCChipVersionMappingStr(c.ChipType, chip);
    label_line("Chip Revision", "%s", revision != nullptr ? revision : "");
  }
  label_line("PortType (Topology)", "%s",
             p.ConnectionMode == 1 ? "NPort" : p.ConnectionMode == 2 ? "NLPort" : "Unidentified");
  label_line("Target Count", "%d", static_cast<int>(d->TargetList.count));
  pci_lines(d);
  label_line("PCI Device ID", "0x%04x", c.DeviceID);
  label_line("Subsystem Device ID", "0x%04x", c.SubSystemID);
  label_line("Subsystem Vendor ID", "0x%04x", c.SubVendorID);
  if (TCLIPreferenceGetKeyValue("node.hba.subsystem.display.enable", 0) != 0)
    label_line("KXC Chip Revision", "0x%x", c.ChipType);
  if (isPCIExpressHBA(d)) {
    char a[64] = "", b[64] = "";
    // The link registers hold the width in bits 4 to 9 and the speed in bits 0 to 3. A value of
    // 0x83 therefore gives width 8 and speed code 3. The capability register supplies the maximum,
    // the status register what was negotiated.
    GetPCIWidthString((c.PcieLinkCap >> 4) & 0x3F, a);
    label_line("PCIe Max Bus Width", "%s", a);
    GetPCIWidthString((c.PcieLinkStat >> 4) & 0x3F, b);
    label_line("PCIe Negotiated Width", "%s", b);
    GetPCISpeedString(c.PcieLinkCap & 0xF, a);
    label_line("PCIe Max Bus Speed", "%s", a);
    GetPCISpeedString(c.PcieLinkStat & 0xF, b);
    label_line("PCIe Negotiated Speed", "%s", b);
  }
  temperature_line(d, chip);
  char status[64] = "";
  GetAdapterStatus(d, status, 32);
  label_line("HBA Status", "%.32s", status);
  return 0;
}

int DisplayAllHBAGeneralInfo(void) {
  int result = 0;
  int shown = 0;
  if (bXmlOutPut) XML_EmitMainHeader();
  SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    // FCoE engine entries are passed over before shown is counted, so a list that holds nothing
    // else ends up as "no adapter" with result 8.
    if (isFCOeHBA(d)) continue;
    ++shown;
    int rc = 0;
    if (bXmlOutPut) {
      rc = XML_EmitHBAGenInfo(d, 0, 1);
    } else {
      rc = PrintHBAGenInfos(d);
      if (rc != 0)
        zvtargets::print_line("Unable to retrieve HBA information (Instance %d)!", static_cast<int>(d->DeviceNumber));
    }
    // A later port's success does not hide a port that could not be shown.
    if (rc != 0) result = rc;
    if (bMenu) zvtargets::enter_pause();
  }
  if (shown == 0) result = kNoDevice;
  if (bXmlOutPut) {
    if (result == 0)
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    else
      XML_EmitStatusMessage(1, shown == 0 ? kNoHba : "Unable to retrieve HBA information!", 0, 0, 1);
  } else if (shown == 0) {
    tcfxPrint(kNoHba);
  } else {
    zvtargets::dash_line(80);
  }
  return result;
}

// A null name returns 8 without any message, as there is no WWPN to quote; a name that is not in
// the list is reported first.
int DisplayHBAGeneralInfoByDevWWPN(const std::uint8_t* wwpn) {
  SDMDevice* d = wwpn != nullptr ? FindDeviceInDeviceListByDeviceWWPN(wwpn) : nullptr;
  if (d == nullptr) {
    if (wwpn != nullptr) {
      char w[24], text[96];
      zvtargets::wwn_text(wwpn, w);
      std::snprintf(text, sizeof text, "Unable to locate the specified HBA (WWPN=%s)!", w);
      zvtargets::report(text);
    }
    return kNoDevice;
  }
  return one_port(d, false);
}

int DisplayHBAGeneralInfoByDevNum(int instance) {
  SDMDevice* d = port_by_number(instance);
  return d == nullptr ? kNoDevice : one_port(d, false);
}

// The shorter adapter report: it leaves out port names, link data and the status, and adds two
// versions that the long report lacks, the flash image and the family firmware version.
int PrintHBAInformation(SDMDevice* d) {
  if (d == nullptr) return 0;
  char host[64];
  host_name(host, sizeof host);
  const int chip = CoreGetKXCType(d);
  const DEVICENODEPROPERTY& n = d->DeviceNodeProperty;
  char model[48];
  zvtargets::shown_model(d, model);
  zvtargets::dash_line(80);
  label_line("Host Name", "%s", host);
  label_line("HBA Model", "%s", model);
  label_line("Device KXC ID", "KXC%04x", d->DeviceChipProperty.DeviceID);
  if (chip > 14) {
    const char* revision = GetFCChipVersionMappingStr(d->DeviceChipProperty.ChipType, chip);
    label_line("Chip Revision", "%s", revision != nullptr ? revision : "");
  }
  char description[129] = "";
  GetAdapterDescription(d, description, sizeof description);
  label_line("HBA Description", "%.128s", description);
  alias_line("HBA Alias", d, 0);
  char serial[64];
  serial_number(d, serial);
  label_line("Serial Number", "%s", serial);
  char text[64];
  clean(n.DriverVersion, sizeof n.DriverVersion, text);
  label_line("Driver Version", "%s", text);
  clean(n.FirmwareVersion, sizeof n.FirmwareVersion, text);
  label_line("Running Firmware Version", "%s", text);
  // The version is copied without a terminator when it fills what it is
  // given (a VPD field holds up to 255 digits): the last byte stays the end.
  char version[65] = "";
  label_line("Flash Image Version", "%s",
             RetrieveMBIVersionFromAdapter(d, version, sizeof version - 1) == 0 ? version : "N/A");
  // Both versions share one buffer. Clearing it keeps characters of the first from showing up
  // behind a shorter second one.
  std::memset(version, 0, sizeof version);
  label_line("Family Firmware Version", "%s",
             RetrieveFFVVersionFromAdapter(d, version, sizeof version, 0) == 0 ? version : "N/A");
  pci_lines(d);
  return 0;
}

int DisplayHBAGeneralInformation(int instance) {
  SDMDevice* d = port_by_number(instance);
  return d == nullptr ? kNoDevice : one_port(d, true);
}

}  // extern "C"

namespace zvtargets {

std::string supported_speed_list(const SDMDevice* device) {
  // A non-zero mask is used as it is, whatever the chip. Only a mask of 0 leads on to the chip's
  // own list.
  if (const std::uint8_t mask = speed_mask(device); mask != 0) return mask_speeds(mask);
  const int chip = CoreGetKXCType(device);
  // The converged chips whose text leaves the value empty carry Fibre
  // Channel at the 10 Gbps of the rest of their line.
  if (chip == 16 || (chip >= 18 && chip <= 21)) return "10 Gbps";
  const std::string own = speeds_of(device, chip, false);
  // "Unknown" does not end in " Gbps" and is cut down to the bare unit, so the result always ends
  // in "Gbps".
  return own.ends_with(" Gbps") ? own : "Gbps";
}

}  // namespace zvtargets
