// The Fibre Channel layer of the inventory: adapter, port and protocol
// entries from the engine's device list, the layer's chip tables, the
// version texts of an adapter and the deep copy of a device record.
#include "uapi/fchelper.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "diag/fabric/dport.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/temperature.h"
#include "diag/params/diagparams.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "mfgcfg/mpi/dcb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "core/utils.h"
#include "flashupdate/zvfu.h"
#include "optrom/fwcheck.h"
#include "optrom/versions.h"
#include "sdmapi.h"
#include "uapi/exports/fc_records.h"
#include "uapi/fc/fczvfu.h"

// Turns the engine's device list into a tree of adapters, ports and protocol entries.
// BuildAdapterInfoForFC walks the devices and finds or creates an entry at each level: adapters by
// serial number, ports by PCI bus, device and port number, protocols by node and port name. The
// chip tables decide which version sources an adapter uses and which protocol a port gets.
// Multiboot text travels through the global g_multibootVersion, so adapters must be populated one
// at a time. Device records are copied deeply, and the copied target and LUN lists belong to the
// copy until FreeTargetList releases them.
#define FC_DEBUG(...) LogDebug("FCHelper", __LINE__, __VA_ARGS__)

namespace {

// The length of the version fields and texts. Buffers that take a whole field add one byte for the
// terminator, as the field may have none.
constexpr std::size_t kFieldSize = 32;

// "%02X-...-%02X" of an 8-byte name.
struct WwnText {
  // Exactly enough: 16 hex digits, 7 dashes and the terminating zero.
  char text[24];
  // Reads eight bytes from w. Used as a temporary in a log call, the text lives until that call
  // has returned.
  explicit WwnText(const std::uint8_t* w) {
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5],
                  w[6], w[7]);
  }
};

// The text of a fixed field that may fill it without a terminating zero.
template <std::size_t N>
int field_len(const char (&field)[N]) {
  // Never looks beyond the N characters of the array. The result is an int because it serves as
  // the precision of "%.*s".
  return static_cast<int>(strnlen(field, N));
}

std::uint8_t pci_device(const SDMDevice* d) { return static_cast<std::uint8_t>(pci_device_of(d->DeviceChipProperty)); }
std::uint8_t pci_function(const SDMDevice* d) {
  return static_cast<std::uint8_t>(pci_function_of(d->DeviceChipProperty));
}
// Entries hold the bus as one byte. Finding and creating a port both use this helper, so the
// stored and the compared value are cut the same way.
std::uint8_t pci_bus(const SDMDevice* d) { return static_cast<std::uint8_t>(d->DeviceChipProperty.PciBusNumber & 0xFF); }

// Appends at the tail of a list with Count, Head and Tail.
template <typename List, typename Entry>
void append(List* list, Entry* entry) {
  // The entry becomes the new end, whatever its Next held before. On an empty list it becomes both
  // Head and Tail.
  entry->Next = nullptr;
  if (list->Head == nullptr) {
    list->Head = entry;
  } else if (list->Tail != nullptr) {
    list->Tail->Next = entry;
  }
  list->Tail = entry;
  ++list->Count;
}

void log_found_device(SDMDevice* d, const char* serial) {
  const DEVICENODEPROPERTY& n = d->DeviceNodeProperty;
  const DEVICEPORTPROPERTY& p = d->DevicePortProperty;
  // The two fabric names have no fields of their own: they are read as raw bytes at offsets 4 and
  // 12 of the reserved area, eight bytes each.
  const auto* reserved = reinterpret_cast<const std::uint8_t*>(p.Reserved);
  FC_DEBUG("BuildAdapterInfoForFC() - Found FC device with Serial Number = %s", serial);
  FC_DEBUG("BuildAdapterInfoForFC() - DeviceNodeProperty.SerialNumber = %.*s", 32,
           reinterpret_cast<const char*>(n.SerialNumber));
  FC_DEBUG("BuildAdapterInfoForFC() - DeviceNodeProperty.WWNN = %s", WwnText(n.WWN).text);
  FC_DEBUG("BuildAdapterInfoForFC() - DeviceNodeProperty.DriverVersion = %.*s", field_len(n.DriverVersion),
           n.DriverVersion);
  FC_DEBUG("BuildAdapterInfoForFC() - DeviceNodeProperty.FirmwareVersion = %.*s", field_len(n.FirmwareVersion),
           n.FirmwareVersion);
  FC_DEBUG("BuildAdapterInfoForFC() - DeviceNodeProperty.OptionRomVersion = %.*s", field_len(n.OptionRomVersion),
           n.OptionRomVersion);
  FC_DEBUG("BuildAdapterInfoForFC() - DeviceNodeProperty.Manufacturer = %.*s", field_len(n.Manufacturer),
           n.Manufacturer);
  FC_DEBUG("BuildAdapterInfoForFC() - DeviceFlashSequenceNumber = %u", d->DeviceFlashSequenceNumber);
  FC_DEBUG("BuildAdapterInfoForFC() - DevicePortProperty.WWPN = %s", WwnText(p.WWN).text);
  FC_DEBUG("BuildAdapterInfoForFC() - DevicePortProperty.DeviceName = %.*s", field_len(p.DeviceName), p.DeviceName);
  FC_DEBUG("BuildAdapterInfoForFC() - DevicePortProperty.PortSpeed = %u", p.PortSpeed);
  FC_DEBUG("BuildAdapterInfoForFC() - Principal Fabric WWN = %s", WwnText(reserved + 4).text);
  FC_DEBUG("BuildAdapterInfoForFC() - Adjacent Fabric WWN = %s", WwnText(reserved + 12).text);
  FC_DEBUG("BuildAdapterInfoForFC() - PCI Bus = %u, Device = %u, Function = %u", pci_bus(d), pci_device(d),
           pci_function(d));
}

}  // namespace

extern "C" {

// Scratch text shared by the version readers, not a property of one adapter:
// GetHBAOptionROMVersions clears it, lets a reader fill it and copies it into the entry. It holds
// the last adapter's text afterwards.
char g_multibootVersion[2048] = "";

int CheckFCStructureSizes(void) {
  // Each record the exports hand out against the record the layer below
  // fills into it; a pair that differs is named and fails the start-up.
  struct Pair {
    const char* name;
    std::size_t mirror;
    std::size_t below;
  };
  // Only sizes are compared. Two records of equal size with fields in a different order would
  // pass, so a change to one side must still be matched by hand on the other.
  static constexpr Pair kPairs[] = {
      {"ZUAPI_CHIPPROPERTY", sizeof(ZUAPI_CHIPPROPERTY), sizeof(CHIPPROPERTY)},
      {"ZUAPI_DRIVERPROPERTY", sizeof(ZUAPI_DRIVERPROPERTY), sizeof(DRIVERPROPERTY)},
      {"ZUAPI_DEVICENODEPROPERTY", sizeof(ZUAPI_DEVICENODEPROPERTY), sizeof(DEVICENODEPROPERTY)},
      {"ZUAPI_DEVICEPORTPROPERTY", sizeof(ZUAPI_DEVICEPORTPROPERTY), sizeof(DEVICEPORTPROPERTY)},
      {"ZUAPI_STATISTICS", sizeof(ZUAPI_STATISTICS), sizeof(STATISTICS)},
      {"ZUAPI_DISCTARGETPROPERTY", sizeof(ZUAPI_DISCTARGETPROPERTY), sizeof(DISCTARGETPROPERTY)},
      {"ZUAPI_HBAParameters", sizeof(ZUAPI_HBAParameters), sizeof(HBAParameters)},
      {"ZUAPI_HBAParamsStructErrorFlags", sizeof(ZUAPI_HBAParamsStructErrorFlags), sizeof(HBAParamsStructErrorFlags)},
      {"ZUAPI_SFP_DATA", sizeof(ZUAPI_SFP_DATA), sizeof(SD_SFP_DATA)},
      {"ZUAPI_SDM_QOS_ENTRY", sizeof(ZUAPI_SDM_QOS_ENTRY), sizeof(SDM_QOS_ENTRY)},
      {"ZUAPI_SDM_QOS_CONFIG", sizeof(ZUAPI_SDM_QOS_CONFIG), sizeof(SDM_QOS_CONFIG)},
      {"ZUAPI_IMAGEVERSIONS", sizeof(ZUAPI_IMAGEVERSIONS), sizeof(ZVFU_FW_IMAGE_VERSIONS)},
      {"ZUAPI_DiagnosticsParameter", sizeof(ZUAPI_DiagnosticsParameter), sizeof(DiagTestParams)},
      {"ZUAPI_LoopbackTestResult", sizeof(ZUAPI_LoopbackTestResult), sizeof(DiagTestResult)},
      {"ZUAPI_DiagnosticsDPortTest", sizeof(ZUAPI_DiagnosticsDPortTest), sizeof(DPortTestResult)},
      {"ZUAPI_ReadWriteBufferTestResult", sizeof(ZUAPI_ReadWriteBufferTestResult), sizeof(DiagRWBufferTestResult)},
      {"ZUAPI_LinkStat", sizeof(ZUAPI_LinkStat), sizeof(LinkStatusEntry)},
      {"ZUAPI_BoardThermalTemp", sizeof(ZUAPI_BoardThermalTemp), sizeof(BoardThermalTemp)},
      {"ZUAPI_DataCenterBridgingParams", sizeof(ZUAPI_DataCenterBridgingParams), sizeof(MpiConfigTableParams)},
  };
  int result = 0;
  for (const Pair& p : kPairs) {
    // The loop goes on after a mismatch, so one start-up names each differing pair instead of just
    // the first.
    if (p.mirror == p.below) continue;
    LogError("FCHelper", __LINE__, "CheckFCStructureSizes(): %s is %u bytes, the record it mirrors %u", p.name,
             static_cast<unsigned>(p.mirror), static_cast<unsigned>(p.below));
    result = -1;
  }
  return result;
}

std::uint32_t GetAdapterFunctionType(std::uint16_t deviceId) {
  ProfilerEnterFunction("GetAdapterFunctionType");
  // Stays 6 for an ID without a case, as with 0x8021 and 0x8031, which PopulateProtocolEntryInfo
  // marks as FCoE.
  std::uint32_t type = 6;
  switch (deviceId) {
    case 0x0100: case 0x3022: type = 1; break;
    case 0x2031: case 0x2071: case 0x2100: case 0x2171: case 0x2200: case 0x2261: case 0x2271: case 0x2300:
    case 0x2310: case 0x2312: case 0x2322: case 0x2371: case 0x2422: case 0x2432: case 0x2532: case 0x5422:
    case 0x5432: case 0x6312: case 0x6322: type = 2; break;
    case 0x4010: case 0x4022: case 0x4032: type = 3; break;
    case 0x8432: type = 4; break;
    case 0x8000: case 0x8020: case 0x8030: case 0x8040: type = 5; break;
    case 0x8022: case 0x8032: case 0x8042: type = 7; break;
    case 0x8023: case 0x8033: type = 8; break;
    default: break;
  }
  FC_DEBUG("GetAdapterFunctionType() returned an adapter type = %u", type);
  ProfilerExitFunction("GetAdapterFunctionType");
  return type;
}

// Null gives 0, the same number as 0x2100, so a caller that must tell them apart has to test the
// pointer itself.
int GetKXCType(const SDMDevice* device) {
  if (device == nullptr) return 0;
  // The numbers also serve as an order: GetHBAOptionROMVersions asks for more than 5,
  // GetKXC4GbOrNewerType for more than 7, and PopulateProtocolEntryInfo names 15, 17, 21 and 26.
  // Renumbering a row or inserting one in the middle changes those answers too.
  switch (device->DeviceChipProperty.DeviceID) {
    case 0x2100: return 0;
    case 0x2200: return 1;
    case 0x2300: return 2;
    case 0x2310: return 3;
    case 0x2312: return 4;
    case 0x2322: return 5;
    case 0x6312: return 6;
    case 0x6322: return 7;
    case 0x5422: return 8;
    case 0x5432: return 9;
    case 0x2422: return 10;
    case 0x2432: return 11;
    case 0x2532: return 12;
    case 0x8432: return 13;
    case 0x8000: return 14;
    case 0x8001: return 15;
    case 0x8020: return 16;
    case 0x8021: return 17;
    case 0x8022: return 18;
    case 0x8023: return 19;
    case 0x8030: return 20;
    case 0x8031: return 21;
    case 0x8032: return 22;
    case 0x8033: return 23;
    case 0x2031: return 24;
    case 0x2071: case 0x2171: case 0x2261: case 0x2271: case 0x2371: return 25;
    case 0x8041: case 0x8044: return 26;
    // High on purpose of the comparisons: an unlisted ID passes each "more than" test and is
    // handled like a recent chip.
    default: return 100;
  }
}

// Tells two pairs of IDs apart with 1 and 2, though GetHBAOptionROMVersions only asks whether the
// answer is non-zero.
int GetKXC4GbType(const SDMDevice* device) {
  if (device == nullptr) return 0;
  switch (device->DeviceChipProperty.DeviceID) {
    case 0x2422: case 0x2432: return 1;
    case 0x5422: case 0x5432: return 2;
    default: return 0;
  }
}

int GetKXC8GbType(const SDMDevice* device) {
  return device != nullptr && device->DeviceChipProperty.DeviceID == 0x2532 ? 1 : 0;
}

// The border lies between 0x6322, which is 7, and 0x5422, which is 8. An unlisted ID counts as
// newer with its 100, a null device does not.
int GetKXC4GbOrNewerType(const SDMDevice* device) { return GetKXCType(device) > 7 ? 1 : 0; }

// Returns the first match, still owned by the list, or null. The text searched for must end with a
// zero; only the stored one is given an end here.
ZUAPI_AdapterEntry* FindAdapterEntryUsingSerialNo(ZUAPI_AdapterEntryList* list, const char* serial) {
  if (list == nullptr || serial == nullptr) return nullptr;
  for (ZUAPI_AdapterEntry* a = list->Head; a != nullptr; a = a->Next) {
    // Another builder may have filled the whole field.
    char stored[sizeof a->SerialNumber + 1];
    std::memcpy(stored, a->SerialNumber, sizeof a->SerialNumber);
    stored[sizeof a->SerialNumber] = '\0';
    // Case is ignored, so "ab12" finds the adapter stored as "AB12" instead of leading to a second
    // entry.
    if (strcasecmp(stored, serial) == 0) return a;
  }
  return nullptr;
}

// The new entry carries only its key, the serial number, and is in no list yet. The caller appends
// it and has PopulateAdapterEntryInfo fill the rest.
ZUAPI_AdapterEntry* CreateAdapterEntry(SDMDevice* device) {
  if (device == nullptr) return nullptr;
  ProfilerEnterFunction("CreateAdapterEntry");
  ZUAPI_AdapterEntry* entry = core_CreateAdapterEntry();
  if (entry != nullptr) {
    char serial[64] = {0};
    GetAdapterSerialNo(device, serial);
    // At most 31 characters are kept. BuildAdapterInfoForFC cuts its search text at the same
    // length, and the two must stay equal for later ports to find this adapter.
    std::snprintf(entry->SerialNumber, sizeof entry->SerialNumber, "%.*s", 31, serial);
  }
  ProfilerExitFunction("CreateAdapterEntry");
  return entry;
}

// Describes the adapter by the one device it is given. During a build that is the first device
// seen with the serial number; later ones do not change it.
void PopulateAdapterEntryInfo(ZUAPI_AdapterEntry* entry, SDMDevice* device) {
  if (entry == nullptr || device == nullptr) return;
  ProfilerEnterFunction("PopulateAdapterEntryInfo");
  const CHIPPROPERTY& chip = device->DeviceChipProperty;
  const DEVICENODEPROPERTY& node = device->DeviceNodeProperty;
  entry->FunctionType = GetAdapterFunctionType(chip.DeviceID);
  // Copied as a whole field with no terminator added, so a reader must limit the length in case
  // the text fills it.
  std::memcpy(entry->Manufacturer, node.Manufacturer, sizeof entry->Manufacturer);
  entry->ChipRevision = chip.ChipType;
  entry->VendorID = chip.VendorID;
  entry->SubVendorID = chip.SubVendorID;
  entry->SubSystemID = chip.SubSystemID;
  entry->PciBusNumber = chip.PciBusNumber;
  std::snprintf(entry->FirmwareVersion, sizeof entry->FirmwareVersion, "%.*s", 31, node.FirmwareVersion);
  Trim(entry->FirmwareVersion);
  std::memcpy(entry->Model, node.Model, sizeof entry->Model);
  GetHBAOptionROMVersions(entry, device);
  ProfilerExitFunction("PopulateAdapterEntryInfo");
}

// Works in two stages: BIOS, FCode, EFI and firmware texts come from the device record, then the
// multiboot text comes from whichever of three sources suits the chip. It may also be called alone
// to refresh an entry.
void GetHBAOptionROMVersions(ZUAPI_AdapterEntry* entry, SDMDevice* device) {
  if (entry == nullptr || device == nullptr) return;
  ProfilerEnterFunction("GetHBAOptionROMVersions");
  const DEVICENODEPROPERTY& node = device->DeviceNodeProperty;
  // The four texts start empty and are written to the entry in any case, so a chip or image
  // without a version blanks the old text instead of leaving it.
  char bios[kFieldSize + 1] = {0};
  char fcode[kFieldSize] = {0};
  char efi[kFieldSize] = {0};
  char firmware[kFieldSize] = {0};
  // True from 0x6312 on and for unlisted IDs. Older chips keep all four texts empty.
  if (GetKXCType(device) > 5) {
    char rom[kFieldSize + 1] = {0};
    // The source field may lack a terminator, so it is copied into a zeroed buffer one byte longer
    // before CleanStr reads it as a string.
    std::memcpy(rom, node.OptionRomVersion, kFieldSize);
    CleanStr(rom, bios);
    const std::uint8_t* f = node.BIFCodeVersion;
    // Version bytes count only when their bit in BIValid is set; otherwise the text stays empty
    // rather than reading "0.00".
    if ((node.BIValid & SDMGT_BI_FCODE_VALID) != 0) {
      // Types 6 and 7 also get here and show three parts. Bytes 3, 9 and 1 give "3.09.01" on a
      // 0x6322 but "3.09" on a 0x2532.
      if (GetKXC4GbOrNewerType(device) == 1)
        std::snprintf(fcode, sizeof fcode, "%d.%02d", f[0], f[1]);
      else
        std::snprintf(fcode, sizeof fcode, "%d.%02d.%02d", f[0], f[1], f[2]);
    }
    if ((node.BIValid & SDMGT_BI_EFI_VALID) != 0)
      std::snprintf(efi, sizeof efi, "%d.%02d", node.BIEfiVersion[0], node.BIEfiVersion[1]);
    if ((node.BIValid & SDMGT_BI_FW_VALID) != 0)
      std::snprintf(firmware, sizeof firmware, "%d.%02d.%02d", node.BIFwVersion[0], node.BIFwVersion[1],
                    node.BIFwVersion[2]);
  }
  std::snprintf(entry->FlashBIOSVersion, sizeof entry->FlashBIOSVersion, "%.*s", 31, bios);
  std::snprintf(entry->FCodeVersion, sizeof entry->FCodeVersion, "%s", fcode);
  std::snprintf(entry->EFIVersion, sizeof entry->EFIVersion, "%s", efi);
  std::snprintf(entry->FlashFirmwareVersion, sizeof entry->FlashFirmwareVersion, "%s", firmware);
  FC_DEBUG("FC GetHBAOptionROMVersions() FlashBIOSVersion = %s", entry->FlashBIOSVersion);
  FC_DEBUG("FC GetHBAOptionROMVersions() FCodeVersion = %s", entry->FCodeVersion);
  FC_DEBUG("FC GetHBAOptionROMVersions() EFIVersion = %s", entry->EFIVersion);
  FC_DEBUG("FC GetHBAOptionROMVersions() FlashFirmwareVersion = %s", entry->FlashFirmwareVersion);

  // Cleared for each adapter: a VPD without a multiboot keyword must not
  // leave this adapter the text of the one populated before it.
  std::memset(g_multibootVersion, 0, sizeof g_multibootVersion);
  // The 4Gb and 8Gb IDs read the text straight into the shared buffer. The others first ask for
  // the versions in the flash image and fall back to the VPD only when that call fails.
  if (GetKXC4GbType(device) != 0 || GetKXC8GbType(device) != 0) {
    RetrieveFirmwareMBImageVersionFromAdapter(device, g_multibootVersion, static_cast<int>(sizeof g_multibootVersion));
  } else {
    MultibootVersions existing{};
    if (GetExistingCNAFlashImageVersions(device, &existing) == 0) {
      std::memset(g_multibootVersion, 0, sizeof g_multibootVersion);
      FC_DEBUG("FC GetHBAOptionROMVersions() ExistingMultibootVersionMajor = %d", existing.ExistingMultibootVersionMajor);
      FC_DEBUG("FC GetHBAOptionROMVersions() ExistingMultibootVersionMinor = %d", existing.ExistingMultibootVersionMinor);
      FC_DEBUG("FC GetHBAOptionROMVersions() ExistingMultibootVersionSubMinor = %d",
               existing.ExistingMultibootVersionSubMinor);
      // Versions 2, 3 and 5 become "2.03.05".
      std::snprintf(g_multibootVersion, sizeof g_multibootVersion, "%d.%02d.%02d",
                    existing.ExistingMultibootVersionMajor, existing.ExistingMultibootVersionMinor,
                    existing.ExistingMultibootVersionSubMinor);
    } else {
      // Its find comes back through g_multibootVersion, by way of PrintVPD and PrintVPDField, not
      // through the return value.
      GetHBAVPDData2(device);
    }
  }
  g_multibootVersion[sizeof g_multibootVersion - 1] = '\0';
  // With no text found the entry's multiboot field is left as it was, unlike the four texts above.
  if (g_multibootVersion[0] != '\0') {
    std::snprintf(entry->FlashMultiBootVersion, sizeof entry->FlashMultiBootVersion, "%.*s", 31, g_multibootVersion);
    FC_DEBUG("FC GetHBAOptionROMVersions() FlashMultiBootVersion = %s", entry->FlashMultiBootVersion);
  }
  // The same text PopulateAdapterEntryInfo stores, set again so that a call to this function alone
  // also brings the running firmware up to date.
  std::snprintf(entry->FirmwareVersion, sizeof entry->FirmwareVersion, "%.*s", 31, node.FirmwareVersion);
  Trim(entry->FirmwareVersion);
  ProfilerExitFunction("GetHBAOptionROMVersions");
}

// On entry size holds the buffer's capacity, on return the length the driver reports. The driver's
// status is passed on unchanged.
SDMGT_STATUS FC_GetVpd(std::uint32_t handle, std::uint16_t port, std::uint8_t* buffer, std::uint32_t* size) {
  FC_DEBUG("FC_GetVpd() : SDGetVpd() Device = %u", handle);
  SDMGT_STATUS status = SDGetVpd(static_cast<int>(handle), port, buffer, size);
  if (status != SDMGT_NONE) FC_DEBUG("FC_GetVpd(): SDGetVpd() call returned failure = %u", status);
  return status;
}

// Returns 1 for a null device, a chip of type 7 or lower, or lack of memory; beyond that the
// driver's status, 0 being success. Success says the VPD was read, not that it held a multiboot
// keyword.
int GetHBAVPDData2(SDMDevice* device) {
  FC_DEBUG("GetHBAVPDData2() - entered");
  if (device == nullptr || GetKXCType(device) <= 7) return 1;
  constexpr std::uint32_t kVpdSize = 512;
  auto* buffer = static_cast<std::uint8_t*>(std::calloc(kVpdSize, 1));
  if (buffer == nullptr) return 1;
  std::uint32_t size = kVpdSize;
  SDMGT_STATUS status = FC_GetVpd(device->DeviceHandle, 0, buffer, &size);
  if (status == SDMGT_NONE) {
    FC_DEBUG("GetHBAVPDData2() - FC_GetVpd() succeeded, size = %u", size);
    // The driver's size is not trusted beyond the buffer it filled.
    PrintVPD(buffer, size < kVpdSize ? size : kVpdSize);
    FC_DEBUG("GetHBAVPDData2() - VPD scanned");
  } else {
    FC_DEBUG("GetHBAVPDData2() - FC_GetVpd() failed, status = %u", status);
  }
  std::free(buffer);
  return static_cast<int>(status);
}

// Walks the VPD from tag to tag and hands each keyword field to PrintVPDField. It stops at the end
// tag 0x78, at the end of the data, or at a header or field that is cut short.
void PrintVPD(const std::uint8_t* vpd, std::uint32_t length) {
  if (vpd == nullptr) return;
  std::size_t pos = 0;
  const std::size_t end = length;
  // A step may carry pos beyond end. The test comes before each read and before each "end - pos",
  // so nothing is read there and the subtraction cannot wrap.
  while (pos < end) {
    const std::uint8_t tag = vpd[pos];
    if (tag == 0x78) return;
    // A section tag and its two length bytes are stepped over, not the section itself: the next
    // rounds then read the keyword fields inside it.
    if (tag == 0x90 || tag == 0x91 || tag == 0x00) {
      pos += 3;
      continue;
    }
    // Both other forms carry their length in the header: without a whole
    // header there is nothing more to read.
    if (end - pos < 3) return;
    if (tag == 0x82) {
      // The length is low byte first. Bytes 82 10 00 mean 16 characters of text, so pos moves on
      // by 3 + 16 = 19.
      const std::size_t skip = static_cast<std::size_t>(vpd[pos + 1]) | static_cast<std::size_t>(vpd[pos + 2]) << 8;
      pos += 3 + skip;
      continue;
    }
    // A field is a two-letter keyword, one length byte and the data. "V9" with length 5 hands over
    // five bytes and moves pos by 8.
    const std::size_t size = vpd[pos + 2];
    // At least three bytes remain here because of the header test, so the right-hand side cannot
    // go below zero.
    if (size > end - pos - 3) return;  // its data runs past what was read
    PrintVPDField(vpd + pos, vpd + pos + 3, static_cast<std::uint32_t>(size));
    pos += 3 + size;
  }
}

// Stores rather than prints: the data of an RM, V9 or VV field goes to g_multibootVersion and
// other keywords are ignored. Each match replaces the one before, so the last in the VPD wins.
void PrintVPDField(const std::uint8_t* entry, const std::uint8_t* data, std::uint32_t length) {
  if (entry == nullptr || data == nullptr) return;
  const bool rm = entry[0] == 'R' && entry[1] == 'M';
  const bool v9 = entry[0] == 'V' && entry[1] == '9';
  const bool vv = entry[0] == 'V' && entry[1] == 'V';
  // One byte less than the buffer at most, so the zeroed last byte remains as the terminator.
  const std::size_t n = length < sizeof g_multibootVersion - 1 ? length : sizeof g_multibootVersion - 1;
  if (rm || v9) {
    // Trimming happens in a zeroed local buffer that is then copied in full, which also wipes the
    // tail of a longer earlier text.
    char work[sizeof g_multibootVersion] = {0};
    std::memcpy(work, data, n);
    Trim(work);
    std::memcpy(g_multibootVersion, work, sizeof g_multibootVersion);
  } else if (vv) {
    // VV data is kept untrimmed. The clearing matters because a shorter text would otherwise be
    // followed by the rest of an earlier one.
    std::memset(g_multibootVersion, 0, sizeof g_multibootVersion);
    std::memcpy(g_multibootVersion, data, n);
  }
}

// A virtual port takes the number in its chip record, another device the low byte of its index
// from the engine. FindPhyPortEntry and CreatePhyPortEntry both use this, so they agree on the
// key.
std::uint8_t GetPhyPortNumber(SDMDevice* device) {
  if (device == nullptr) return 0;
  if (isVirtualPortHBA(device) != 0) return device->DeviceChipProperty.PortNumber;
  return static_cast<std::uint8_t>(GetPortIndex(device) & 0xFF);
}

// The PCI function is not part of the key: two functions of one device are told apart by port
// number alone. A null list gives null, which is how an adapter without ports leads to a new
// entry.
ZUAPI_PhyPortEntry* FindPhyPortEntry(ZUAPI_PhyPortList* list, SDMDevice* device) {
  if (list == nullptr || device == nullptr) return nullptr;
  ProfilerEnterFunction("FindPhyPortEntry");
  const std::uint8_t number = GetPhyPortNumber(device);
  ZUAPI_PhyPortEntry* found = nullptr;
  for (ZUAPI_PhyPortEntry* p = list->Head; p != nullptr && found == nullptr; p = p->Next)
    if (p->BusNumber == pci_bus(device) && p->DeviceNumber == pci_device(device) && p->PortNumber == number) found = p;
  ProfilerExitFunction("FindPhyPortEntry");
  return found;
}

// Fills just the three fields FindPhyPortEntry compares. If the two differed, a later pass would
// not find the port and would add it again.
ZUAPI_PhyPortEntry* CreatePhyPortEntry(SDMDevice* device) {
  if (device == nullptr) return nullptr;
  ProfilerEnterFunction("CreatePhyPortEntry");
  ZUAPI_PhyPortEntry* port = core_CreatePhyPortEntry();
  if (port != nullptr) {
    port->PortNumber = GetPhyPortNumber(device);
    port->BusNumber = pci_bus(device);
    port->DeviceNumber = pci_device(device);
  }
  ProfilerExitFunction("CreatePhyPortEntry");
  return port;
}

// Both names must match, as the ports of one adapter may share a node name.
ZUAPI_ProtocolEntry* FindProtocolEntry(ZUAPI_ProtocolList* list, const SDMDevice* device) {
  if (list == nullptr || device == nullptr) return nullptr;
  ProfilerEnterFunction("FindProtocolEntry");
  ZUAPI_ProtocolEntry* found = nullptr;
  for (ZUAPI_ProtocolEntry* e = list->Head; e != nullptr && found == nullptr; e = e->Next) {
    const ZUAPI_FCInfo& fc = e->Info.FCInfo;
    if (std::memcmp(fc.WWNN, device->DeviceNodeProperty.WWN, 8) == 0 &&
        std::memcmp(fc.WWPN, device->DevicePortProperty.WWN, 8) == 0)
      found = e;
  }
  ProfilerExitFunction("FindProtocolEntry");
  return found;
}

// Sets only the two names that make up the key; PopulateProtocolEntryInfo copies the device record
// and fills the rest. The caller links or frees the entry.
ZUAPI_ProtocolEntry* CreateProtocolEntry(const SDMDevice* device) {
  if (device == nullptr) return nullptr;
  ProfilerEnterFunction("CreateProtocolEntry");
  ZUAPI_ProtocolEntry* entry = core_CreateProtocol();
  if (entry != nullptr) {
    std::memcpy(entry->Info.FCInfo.WWNN, device->DeviceNodeProperty.WWN, 8);
    std::memcpy(entry->Info.FCInfo.WWPN, device->DevicePortProperty.WWN, 8);
  }
  ProfilerExitFunction("CreateProtocolEntry");
  return entry;
}

// Serves new and found entries alike. The target list in the entry must be empty or hold lists
// made by CopyTargetList, because it is freed before anything else.
void PopulateProtocolEntryInfo(ZUAPI_ProtocolEntry* entry, SDMDevice* device) {
  if (entry == nullptr || device == nullptr) return;
  ProfilerEnterFunction("PopulateProtocolEntryInfo");
  // A found entry holds the lists of its earlier copy: they are the
  // library's own and would be lost when the copy clears the record.
  FreeTargetList(&entry->Info.FCInfo.SDMDevice.TargetList);
  CopyToZUAPISDMDevice(device, &entry->Info.FCInfo.SDMDevice);
  entry->BusNumber = pci_bus(device);
  entry->DeviceNumber = pci_device(device);
  entry->FunctionNumber = pci_function(device);
  // The four types are 0x8001, 0x8021, 0x8031 and the pair 0x8041 and 0x8044. Any other chip, an
  // unlisted one included, is entered as plain Fibre Channel.
  switch (GetKXCType(device)) {
    case 15: case 17: case 21: case 26: entry->ProtocolType = ZUAPI_PROTOCOL_FCOE; break;
    default: entry->ProtocolType = ZUAPI_PROTOCOL_FC; break;
  }
  ProfilerExitFunction("PopulateProtocolEntryInfo");
}

// Every field the copy mirrors but its target list; the record is cleared
// first.
static void copy_device_fields(const SDMDevice* device, ZUAPI_SDMDevice* copy) {
  // This wipes the target list's pointers without freeing what they name, so a caller must have
  // freed or saved that list beforehand.
  std::memset(copy, 0, sizeof *copy);
  copy->DeviceStatus = device->DeviceStatus;
  copy->DeviceHandle = device->DeviceHandle;
  copy->DeviceNumber = device->DeviceNumber;
  copy->DeviceChipProperty = device->DeviceChipProperty;
  copy->DeviceDriverProperty = device->DeviceDriverProperty;
  copy->DeviceNodeProperty = device->DeviceNodeProperty;
  copy->DevicePortProperty = device->DevicePortProperty;
  copy->DeviceStatistics = device->DeviceStatistics;
  copy->DeviceFlashSequenceNumber = device->DeviceFlashSequenceNumber;
  copy->DeviceNVRAMSequenceNumber = device->DeviceNVRAMSequenceNumber;
  std::memcpy(copy->DeviceInitialNVRAM, device->DeviceInitialNVRAM, sizeof copy->DeviceInitialNVRAM);
  std::memcpy(copy->DeviceCurrentNVRAM, device->DeviceCurrentNVRAM, sizeof copy->DeviceCurrentNVRAM);
  copy->DeviceControlFlags = device->DeviceControlFlags;
  copy->BeaconControlFlags = device->BeaconControlFlags;
  copy->QoSVal = device->QoSVal;
  copy->QoSType = device->QoSType;
}

// The result shares no target or LUN record with the source, so it outlives a refresh of the
// device list. Lists already in copy are overwritten, not freed. If memory runs out, the copy
// keeps the targets made up to then.
void CopyToZUAPISDMDevice(const SDMDevice* device, ZUAPI_SDMDevice* copy) {
  if (device == nullptr || copy == nullptr) return;
  ProfilerEnterFunction("CopyToZUAPISDMDevice");
  copy_device_fields(device, copy);
  CopyTargetList(&device->TargetList, &copy->TargetList);
  ProfilerExitFunction("CopyToZUAPISDMDevice");
}

// For refreshing a copy while pointers into its target list must stay valid: the same records stay
// in place and the source's list is not looked at.
void CopyToZUAPISDMDeviceKeepingLists(const SDMDevice* device, ZUAPI_SDMDevice* copy) {
  if (device == nullptr || copy == nullptr) return;
  // Saves only the head, tail and count, not the records, so ownership stays with copy throughout.
  const SDMTargetList kept = copy->TargetList;
  copy_device_fields(device, copy);
  copy->TargetList = kept;
}

// Returns 0 for an empty source too, and -1 for a null argument or lack of memory. The destination
// is reset without freeing, so it must not own records when passed in.
int CopyLunList(const SDMLunList* source, SDMLunList* copy) {
  if (source == nullptr || copy == nullptr) return -1;
  *copy = SDMLunList{};
  for (const SDMLun* l = source->firstLun; l != nullptr; l = l->next) {
    auto* lun = static_cast<SDMLun*>(std::malloc(sizeof(SDMLun)));
    if (lun == nullptr) return -1;  // the count stays that of the records copied
    // The copy brings the source's links along; both are replaced next, or the new list would run
    // into the old one.
    std::memcpy(lun, l, sizeof *lun);
    lun->next = nullptr;
    lun->prev = copy->lastLun;
    if (copy->lastLun != nullptr) copy->lastLun->next = lun; else copy->firstLun = lun;
    copy->lastLun = lun;
    ++copy->count;
  }
  return 0;
}

// On lack of memory it returns -1 with a well-formed shorter list, which FreeTargetList can still
// release.
int CopyTargetList(const SDMTargetList* source, SDMTargetList* copy) {
  if (source == nullptr || copy == nullptr) return -1;
  *copy = SDMTargetList{};
  for (const SDMTarget* t = source->firstTarget; t != nullptr; t = t->next) {
    auto* target = static_cast<SDMTarget*>(std::malloc(sizeof(SDMTarget)));
    if (target == nullptr) return -1;
    // This also copies the links and the LUN pointers of the source. The links are reset right
    // below and the LUN list is rebuilt before the next target, so freeing the copy does not touch
    // the source.
    std::memcpy(target, t, sizeof *target);
    target->next = nullptr;
    target->prev = copy->lastTarget;
    if (copy->lastTarget != nullptr) copy->lastTarget->next = target; else copy->firstTarget = target;
    copy->lastTarget = target;
    ++copy->count;
    // The whole-record copy still names the source's LUNs.
    CopyLunList(&t->LunList, &target->LunList);
  }
  return 0;
}

// Meant for lists whose records came from CopyLunList, since it uses free. The list header is not
// reset: its pointers are stale afterwards and must be overwritten or dropped.
void FreeLunList(SDMLunList* list) {
  if (list == nullptr) return;
  SDMLun* lun = list->firstLun;
  while (lun != nullptr) {
    // Read before the record is freed, as the link is part of it.
    SDMLun* next = lun->next;
    std::free(lun);
    lun = next;
  }
}

// As with FreeLunList, the header keeps its old pointers. PopulateProtocolEntryInfo copes with
// that by clearing the whole record straight after.
void FreeTargetList(SDMTargetList* list) {
  if (list == nullptr) return;
  SDMTarget* target = list->firstTarget;
  while (target != nullptr) {
    SDMTarget* next = target->next;
    // The LUN list's header lies inside the target, so its records have to go before the target
    // does.
    FreeLunList(&target->LunList);
    std::free(target);
    target = next;
  }
}

// Merges into the list instead of rebuilding it, so another run adds no duplicates and removes
// nothing. Two devices with one serial number but different ports give one adapter with two ports,
// each with a protocol entry. Both exits return 0, and a device whose entry cannot be created is
// passed over.
int BuildAdapterInfoForFC(ZUAPI_AdapterEntryList* list) {
  ProfilerEnterFunction("BuildAdapterInfoForFC");
  // Comes before the list is even looked at, so the callbacks are registered when there are no
  // devices as well. Later runs find the rows in place.
  fcZVFUInit();
  SDMDeviceList* devices = GetMyDeviceList();
  if (list == nullptr || devices == nullptr) {
    ProfilerExitFunction("BuildAdapterInfoForFC");
    return 0;
  }
  for (SDMDevice* d = devices->firstDevice; d != nullptr; d = d->next) {
    char serial[64] = {0};
    GetAdapterSerialNo(d, serial);
    // Cuts the key to the 31 characters CreateAdapterEntry stores. With a longer serial number the
    // search would otherwise never match, and each port would get an adapter of its own.
    serial[31] = '\0';
    log_found_device(d, serial);

    ZUAPI_AdapterEntry* adapter = FindAdapterEntryUsingSerialNo(list, serial);
    // Only a new adapter is populated, so its versions are read once and not for each of its
    // ports.
    if (adapter == nullptr) {
      adapter = CreateAdapterEntry(d);
      if (adapter == nullptr) continue;
      append(list, adapter);
      PopulateAdapterEntryInfo(adapter, d);
    }

    ZUAPI_PhyPortEntry* port = FindPhyPortEntry(adapter->PhyPortList, d);
    if (port == nullptr) {
      port = CreatePhyPortEntry(d);
      // The adapter is linked by now and stays in the list even if its port cannot be made.
      if (port == nullptr) continue;
      // Covers both no list and a list without entries. Since there is no Head, replacing the list
      // loses no port.
      if (adapter->PhyPortList == nullptr || adapter->PhyPortList->Head == nullptr) {
        ZUAPI_PhyPortList* ports = core_CreatePhyPortList();
        if (ports == nullptr) {
          // The port is not in any list yet, so nothing else would release it.
          CoreFree(port);
          continue;
        }
        // An empty list left by another builder goes; the new one replaces it.
        core_FreePhyPortList(adapter->PhyPortList);
        adapter->PhyPortList = ports;
      }
      append(adapter->PhyPortList, port);
    }

    ZUAPI_ProtocolEntry* protocol = FindProtocolEntry(port->ProtocolList, d);
    if (protocol == nullptr) {
      protocol = CreateProtocolEntry(d);
      if (protocol == nullptr) continue;
      // Same steps as for the port list: the new list is obtained first, and only then is the
      // empty one given up.
      if (port->ProtocolList == nullptr || port->ProtocolList->Head == nullptr) {
        ZUAPI_ProtocolList* protocols = core_CreateProtocolList();
        if (protocols == nullptr) {
          CoreFree(protocol);
          continue;
        }
        core_FreeProtocolList(port->ProtocolList);
        port->ProtocolList = protocols;
      }
      append(port->ProtocolList, protocol);
    }
    // Runs on each pass for found entries too, so the device record, its targets and the PCI
    // numbers follow the engine's current state.
    PopulateProtocolEntryInfo(protocol, d);
  }
  ProfilerExitFunction("BuildAdapterInfoForFC");
  return 0;
}

}  // extern "C"
