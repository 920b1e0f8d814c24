// What identifies an adapter and one of its ports: board and chip, alias,
// serial number and MAC addresses, driver, firmware and boot versions, PCI
// identifiers, the port's active link and the firmware versions in flash.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "commands/options.h"
#include "port_ops.h"
#include "sdupdate.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

// Prints what is known about a port as aligned label and value lines, mixing data held in the port
// record with fresh device reads. The entry points for the current port find its table instance
// and hand over to the ones that take an instance, which turn it into a record through port(). A
// chip read that fails does not stop a display: the remaining lines still print, the error text is
// stored and the result becomes TCIX_ERR_EXTENDED. The port info request flag is shared state that
// outlives a call, so it has to be read before the adapter display clears it. The table and image
// dumps at the end write to stdout instead of the log.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr const char* kNotAvailable = "Not Available";
constexpr const char* kNoPorts = "No HBAs Detected in system\n\n";

// Chip versions of the 4010 by the number the chip reports.
constexpr const char* k4010ChipVersions[] = {"0", "1", "2", "3", "3a", "4", "5", "6", "7", "8"};

bool gen2(const hbaEntry_t* hba) { return CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) != 0; }
bool slot_ok(int instance) { return instance >= 0 && instance < kHbaTableSlots; }
// The range test comes before the table lookup, so an instance outside the table and a slot
// without a port both come back as null and callers need one check.
hbaEntry_t* port(int instance) { return slot_ok(instance) ? HBA_getHBA(instance) : nullptr; }

// A failed chip read becomes the extended error text of the result 99.
void report_chip_failure(int instance, int rc) {
  const char* text = SDGetErrorStringiSCSI(static_cast<SDMGT_STATUS>(rc));
  // The text goes to a %s below as well as to the stored error, so a null is replaced before
  // either use.
  if (text == nullptr) text = "";
  CORE_setExtErrStrCopy(text);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetErrorStringiSCSI errMsg=%s (rc=0x%x)\n", instance, text, rc);
  TCIX_LOG(TCIX_LVL_ERROR, "inst %d Call SDGetErrorStringiSCSI errMsg=%s (rc=0x%x)\n", instance, text, rc);
}

void print_mac(const hbaEntry_t* p) {
  const std::uint8_t* m = p->PortalInfo.MacAddr;
  // BoardPortNum counts from zero and the label from one: port 0 prints as "MAC Address 1".
  OUT("MAC Address %d            : %s\n", p->NodeInfo.BoardPortNum + 1, getMACStr(m[0], m[1], m[2], m[3], m[4], m[5]));
}

}  // namespace

using tcix::bounded_text;

extern "C" {

ZV_API int HBA_display_additional_infoa_1(int instance) {
  hbaEntry_t* hba = port(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  // These identifiers come from the port record, with no device read here, so they print even when
  // the caller's own chip read has failed.
  const CHIPINFO& c = hba->ChipInfo;
  OUT("Device ID                : %04x\n", c.DeviceID);
  OUT("Vendor ID                : %04x\n", c.VendorID);
  OUT("SubDevice ID             : %04x\n", c.SubSystemID);
  OUT("SubVendor ID             : %04x\n", c.SubVendorID);
  // The physical port lines need both a second generation chip and a pending port info request. A
  // caller that clears the request must therefore do so after this call.
  if (gen2(hba) && getiSCSIPortInfoRequest() != 0) {
    OUT("Physical Port Number     : %u\n", static_cast<unsigned>(hba->NodeInfo.BoardPortNum) + 1);
    OUT("Physical Port Count      : %u\n", static_cast<unsigned>(hba->NodeInfo.PhysPortCount));
    OUT("PCI Function Number      : %x\n", static_cast<unsigned>(hba->NodeInfo.PCIFunction));
    OUT("Num Iscsi PCI Funcs      : %u\n", static_cast<unsigned>(hba->NodeInfo.NumIscsiPciFuncs));
  }
  return TCIX_OK;
}

ZV_API int HBA_dispHBAInfoByInst(int instance) {
  hbaEntry_t* hba = port(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  int result = TCIX_OK;
  const bool second = gen2(hba);
  CHIPINFO chip;
  // The chip fields are used below only when rc is SDMGT_NONE; the failure branch supplies its own
  // model text and leaves chip_version at "Not Available".
  const int rc = tcix::read_chip_property(hba, &chip);
  char model[65] = {};
  // Declared at function level because chip_version may point into it until the version line is
  // printed.
  char decimal[8] = {};
  const char* chip_version = kNotAvailable;
  if (rc != SDMGT_NONE) {
    report_chip_failure(instance, rc);
    result = TCIX_ERR_EXTENDED;
    std::snprintf(model, sizeof model, "%s", kNotAvailable);
  } else {
    if (second)
      bounded_text(model, sizeof model, chip.BoardName, sizeof chip.BoardName);
    else
      bounded_text(model, sizeof model, chip.BoardType, sizeof chip.BoardType);
    if (hba->hbaModel == 0x4010) {
      // The reported number is an index, not the label: 4 gives "3a" and 5 gives "4". The table
      // has ten entries, so 10 or more keeps "Not Available".
      if (chip.ChipVersion < sizeof k4010ChipVersions / sizeof k4010ChipVersions[0])
        chip_version = k4010ChipVersions[chip.ChipVersion];
    } else {
      std::snprintf(decimal, 7, "%u", static_cast<unsigned>(chip.ChipVersion));
      chip_version = decimal;
    }
  }

  OUT(second ? "Adapter Model            : %s\n" : "Board Type               : %s\n", model);
  // The model number is printed in hexadecimal, so 0x4010 reads as KXC4010.
  OUT(second ? "Device KXC ID            : KXC%x\n" : "Chip Model               : KXC%x\n", hba->hbaModel);
  if (second)
    OUT("Chip Revision            : %s\n", HBA_getChipRevisionString(instance));
  else
    OUT("Chip Version             : %s\n", chip_version);
  // One byte longer than the field, which leaves room for a terminator when the alias fills it.
  // Without level parameters the buffer stays empty and the line says "Not-Available".
  char alias[sizeof(HBALEVELPARAMSISCSI::Alias) + 1] = {};
  if (hba->hbaParms != nullptr)
    bounded_text(alias, sizeof alias, hba->hbaParms->params.Alias, sizeof hba->hbaParms->params.Alias);
  OUT(second ? "Adapter/HBA Alias        : %s\n" : "HBA Alias                : %s\n",
      alias[0] != '\0' ? alias : "Not-Available");
  char serial[sizeof hba->PortalInfo.SerialNumber + 1];
  bounded_text(serial, sizeof serial, hba->PortalInfo.SerialNumber, sizeof hba->PortalInfo.SerialNumber);
  OUT("Serial Number            : %s\n", serial);

  // Kept in a local because the same answer is needed again at the end, to decide whether the
  // request must be cleared.
  const bool port_only = getiSCSIPortInfoRequest() != 0;
  if (port_only) {
    print_mac(hba);
  } else {
    // Without a port request the adapter's two ports are shown, reached through the parent. Either
    // may be absent, which costs its line and leaves a trace message but does not change the
    // result.
    const hbaParent_t* parent = hba->parent;
    if (parent != nullptr && parent->port0 != nullptr)
      print_mac(parent->port0);
    else
      TCIX_LOG(TCIX_LVL_TRACE, "MAC Address for parent_hba->port0 is not available for this port\n");
    if (parent != nullptr && parent->port1 != nullptr)
      print_mac(parent->port1);
    else
      TCIX_LOG(TCIX_LVL_TRACE, "MAC Address for parent_hba->port1 is not available for this port\n");
  }

  // One buffer serves the three version fields in turn, so each must be printed before the next is
  // copied in.
  char text[129];
  bounded_text(text, sizeof text, hba->PortalInfo.DriverVersion, sizeof hba->PortalInfo.DriverVersion);
  OUT("Driver Version           : %s\n", text);
  bounded_text(text, sizeof text, hba->PortalInfo.FWVersion, sizeof hba->PortalInfo.FWVersion);
  OUT("Running Firmware Version : %s\n", iutils_get_trimmed_fw_version_v2(text, hba));
  bounded_text(text, sizeof text, hba->PortalInfo.OptRomVersion, sizeof hba->PortalInfo.OptRomVersion);
  OUT("ROM Version              : %s\n", text);
  // Zeroed beforehand because the loop writes no terminator. It must stay at least one byte longer
  // than iscsiVersion, or a fully printable version would run on.
  char iscsi[5] = {};
  for (std::size_t i = 0; i < sizeof hba->PortalInfo.iscsiVersion; ++i) {
    // isprint is defined for unsigned char values and EOF, so a byte above 0x7F must not reach it
    // as a negative char.
    const unsigned char ch = static_cast<unsigned char>(hba->PortalInfo.iscsiVersion[i]);
    if (std::isprint(ch) == 0) break;
    iscsi[i] = static_cast<char>(ch);
  }
  OUT("iSCSI Version            : %s\n", iscsi);

  if (second) {
    ISDM_BOOT_VERSIONS boot{};
    // The answer is kept rather than returned: when the read fails, the three boot lines still
    // print, each with "NA".
    const bool ok = SDGetiSCSIBootVersions(hba->device, &boot) == SDMGT_NONE;
    char v[17];
    bounded_text(v, sizeof v, boot.BIOS, sizeof boot.BIOS);
    OUT("BIOS Version             : %s\n", ok ? v : "NA");
    bounded_text(v, sizeof v, boot.FCode, sizeof boot.FCode);
    OUT("FCode Version            : %s\n", ok ? v : "NA");
    bounded_text(v, sizeof v, boot.EFI, sizeof boot.EFI);
    OUT("EFI Version              : %s\n", ok ? v : "NA");
  } else {
    const BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
    OUT("%-25s: ", "BIOS/UEFI Version");
    // The minor number is padded to two digits, so major 1 and minor 5 print as 1.05.
    OUT("%d.%02d\n", b.MajorVer, b.MinorVer);
    char full[sizeof b.FullVersion + 1];
    bounded_text(full, sizeof full, b.FullVersion, sizeof b.FullVersion);
    OUT("%-25s: ", "BIOS/UEFI Full Version");
    OUT("%s\n", full);
  }
  HBA_display_additional_infoa_1(instance);
  // A port request holds for one display. It is cleared after the additional lines, which test it
  // themselves.
  if (port_only) setiSCSIPortInfoRequest(0);
  pause_step();
  return result;
}

int HBA_dispHBAInfo(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  // A tableInst of -1 marks a record without a place in the table, which could not be looked up by
  // instance, so it counts as no port at all.
  if (hba == nullptr || hba->tableInst == -1) {
    TCIX_LOG(TCIX_LVL_WARNING, "%s", kNoPorts);
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  // Drops a request left pending, so the display of the current adapter covers both MAC addresses.
  setiSCSIPortInfoRequest(0);
  return HBA_dispHBAInfoByInst(hba->tableInst);
}

ZV_API int HBA_dispPortInfoByInst(int instance) {
  hbaEntry_t* hba = port(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  int result = TCIX_OK;
  CHIPINFO chip;
  const int rc = tcix::read_chip_property(hba, &chip);
  if (rc != SDMGT_NONE) {
    report_chip_failure(instance, rc);
    result = TCIX_ERR_EXTENDED;
  }
  OUT("Connection Type          : %s\n", tcix::connection_type(hba, chip));
  if (hba->hbaModel == 0x4022 || hba->hbaModel == 0x4032 || gen2(hba)) {
    // One word carries duplex, flow control and speed. For example 0x6400 has 0x2000 for full
    // duplex, 0x4000 for flow control on and 0x400 for 1000 Mbps. Full duplex is tested first and
    // wins if 0x1000 is set too.
    const unsigned w = hba->PortalInfo.flowControlDuplexLinkSpeed;
    OUT("Portal Duplex            : %s\n",
        (w & 0x2000) != 0 ? "Full Duplex" : (w & 0x1000) != 0 ? "Half Duplex" : "Disabled");
    OUT("Portal Flow Control      : %s\n", (w & 0x4000) != 0 ? "on" : "off");
    int speed = 0;
    // The four speed bits are compared as one value, so 0x300 is a case of its own and not 10 and
    // 100 together. A value without a case leaves the speed at 0, printed as "0 Mbps".
    switch (w & 0xF00) {
      case 0x100: speed = 10; break;
      case 0x200: speed = 100; break;
      case 0x300:
      case 0x400: speed = 1000; break;
      case 0x800: speed = 10000; break;
      default: break;
    }
    // Speeds are held in Mbps; 10000 is divided by 1000 and printed as "10 Gbps".
    if (speed < 10000)
      OUT("Portal Link Speed        : %d Mbps\n", speed);
    else
      OUT("Portal Link Speed        : %d Gbps\n", speed / 1000);
  }
  pause_step();
  return result;
}

int HBA_dispPortInfo(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || hba->tableInst == -1) {
    TCIX_LOG(TCIX_LVL_WARNING, "%s", kNoPorts);
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  return HBA_dispPortInfoByInst(hba->tableInst);
}

ZV_API int HBA_DisplayFirmwareProperties(int instance) {
  HBA_displayHBAInst(instance, 1, 1);
  OUT("FW Information for Instance: %d\n", instance);
  hbaEntry_t* hba = port(instance);
  FWPROPERTYISCSI fw{};
  // A missing port is given the status of an invalid handle, so it takes the same path as a failed
  // device read: logged, stored as the extended error and returned as TCIX_ERR_EXTENDED. The
  // heading has been printed by then.
  const SDMGT_STATUS rc =
      hba != nullptr ? SDGetHbaDeviceFirmwarePropertyiSCSI(hba->device, &fw) : SDMGT_INVALID_HANDLE;
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetHbaDeviceFirmwarePropertyiSCSI return code = 0x%x\n", instance, rc);
    const char* text = SDGetErrorStringiSCSI(rc);
    CORE_setExtErrStrCopy(text != nullptr ? text : "");
    return TCIX_ERR_EXTENDED;
  }
  char v[sizeof fw.FWVersion + 1];
  bounded_text(v, sizeof v, fw.FWVersion, sizeof fw.FWVersion);
  OUT("FW Version: %s\n", v);
  OUT("FW Attr: %lx\n", static_cast<unsigned long>(fw.FWAttr));
  bounded_text(v, sizeof v, fw.FWVersion2, sizeof fw.FWVersion2);
  OUT("FW Version2: %s\n", v);
  OUT("FW Attr2: %lx\n", static_cast<unsigned long>(fw.FWAttr2));
  OUT("\n");
  return TCIX_OK;
}

ZV_API int HBA_DispAllFirmwareProperties(void) {
  int result = TCIX_OK;
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    if (HBA_getHBA(slot) == nullptr) continue;
    const int rc = HBA_DisplayFirmwareProperties(slot);
    // A failure does not end the loop. The result is that of the last port that failed, or TCIX_OK
    // when none did; empty slots do not count.
    if (rc != TCIX_OK) result = rc;
  }
  return result;
}

// Fills both buffers even when the chip read fails and returns that read's own status, so a caller
// must not take a failure to mean that they are untouched. Only the parameter check returns
// without writing.
ZV_API int GetFWVersionAndType(hbaEntry_t* hba, char* type, int typeSize, char* version, int versionSize) {
  if (hba == nullptr || type == nullptr || version == nullptr || typeSize <= 0 || versionSize <= 0)
    return TCIX_ERR_INVALID_PARAM;
  CHIPINFO chip;
  const int rc = tcix::read_chip_property(hba, &chip);
  std::memset(type, 0, static_cast<std::size_t>(typeSize));
  std::memset(version, 0, static_cast<std::size_t>(versionSize));
  std::snprintf(type, static_cast<std::size_t>(typeSize), "%s", tcix::connection_type(hba, chip));
  char fw[sizeof hba->PortalInfo.FWVersion + 1];
  bounded_text(fw, sizeof fw, hba->PortalInfo.FWVersion, sizeof hba->PortalInfo.FWVersion);
  // Cut to versionSize and terminated; a port record without a firmware version gives
  // "Unavailable".
  std::snprintf(version, static_cast<std::size_t>(versionSize), "%s",
                fw[0] != '\0' ? iutils_get_trimmed_fw_version(fw) : "Unavailable");
  return rc;
}

ZV_API int HBA_printAddressState(int instance) {
  const int slot = instance == -1 ? HBA_getCurrentInstance() : instance;
  return port(slot) == nullptr ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
}

ZV_API int HBA_DisplayTableTest(paramEntry_t* table) {
  if (table == nullptr) return TCIX_ERR_INVALID_PARAM;
  // The table must end with an entry whose id is -1, since no length is passed.
  for (int i = 0; table[i].id != -1; ++i)
    std::printf("%s 0x%x\n", table[i].name != nullptr ? table[i].name : "", static_cast<unsigned>(table[i].type));
  std::fflush(stdout);
  return TCIX_OK;
}

ZV_API int HBA_DisplayTableTestMain(void) {
  HBA_DisplayTableTest(HBAParam);
  return TCIX_OK;
}

// Returns 1 when there is no image, after printing the device line alone, and 0 when the image
// line was printed too.
ZV_API int exposeIFW(SDMGT_HANDLE device, const INITFWISCSI* image, const char* label) {
  if (label != nullptr)
    std::printf("device=0x%lx %s\n", static_cast<unsigned long>(device), label);
  else
    std::printf("device=0x%lx\n", static_cast<unsigned long>(device));
  if (image == nullptr) {
    std::fflush(stdout);
    return 1;
  }
  std::printf("devid=0x%lx IFW_image->DeviceInfo.IPOptions=0x%x\n", static_cast<unsigned long>(device),
              image->DeviceInfo.IPOptions);
  std::fflush(stdout);
  return 0;
}

}  // extern "C"
