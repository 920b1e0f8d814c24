// The Dorrit boards' active image set, the online-update capability check,
// the boot-code repair and the flash layout table version.
#include "cnaflash/multiboot/activeset.h"

#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/dorrit.h"
#include "optrom/flowsupport.h"
#include "optrom/imagestatus.h"
#include "optrom/pcichain.h"
#include "optrom/policy.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "optrom/reports.h"
#include "settings/adapterlock.h"

namespace {

using namespace zv::optrom;

constexpr int kLog = 100;
constexpr int kChipDorrit = 25;
constexpr int kCapsRefused = 1203;
// Returned by the boot-code repair when the adapter lock can't be taken.
constexpr int kRegionUnread = 36;
constexpr std::uint32_t kLayoutTable = 28;
// Chip 21 keeps its boot code in this region; the other chips start from kFcBoot, and kAltFcBoot
// replaces that when the second image set is running.
constexpr std::uint32_t kFcoeBootChip21 = 0xA2;
constexpr std::uint32_t kFcBoot = 0x07;
constexpr std::uint32_t kAltFcBoot = 0x09;
constexpr int kBrokenChain = 22;
constexpr char kRewriteBroke[] = "the rewritten boot images would no longer form a chain";

// The header of an image-status region, read whole: nullopt when it cannot
// be read or is not valid.
struct StatusRead {
  // Starts as a failure, so an early return from read_status needs to set nothing; only a header
  // that was read and found valid turns it to 0.
  int result = -1;  // 0 read and valid
  bool no_memory = false;
  std::uint8_t mask = 0;
  std::uint16_t generation = 0;
};

// The region must be at least as long as ImageStatusHeader before it is read, because the validity
// test and the getters look into that header. Mask and generation stay 0 unless all steps succeed.
StatusRead read_status(SDMDevice* device, std::uint32_t region) {
  StatusRead out;
  std::uint32_t size = 0;
  if (GetOptionROMRegionSize(device, region, &size) != 0 || size < sizeof(ImageStatusHeader)) return out;
  CoreBlock buffer = core_block(size);
  if (!buffer) {
    // Kept apart from the other failures so that the boot-code repair can stop on lack of memory
    // instead of taking the primary set as running.
    out.no_memory = true;
    return out;
  }
  if (zv::optrom::read_region(device, buffer.get(), size, region) != 0 || isImageStatusRegionValid(buffer.get()) == 0)
    return out;
  out.result = 0;
  out.mask = static_cast<std::uint8_t>(getImageStatusMask(buffer.get()));
  out.generation = getImageStatusGenerationNumber(buffer.get());
  return out;
}

void print_anywhere(const std::string& line) { tcfxPrint(line.c_str()); }

// Why the chain's header rewrite refused the boot code, by its result.
std::string rewrite_refusal(int status) {
  switch (status) {
    case kBrokenChain: return "its boot images do not form a chain";
    case 9:
      return "a BIOS image cannot take the adapter's identity (its hardware type is unknown, or its PCI data "
             "structure lies where the identity is written)";
    case 10: return "a BIOS image is built for another chip";
    case 12: return "a BIOS image's checksum is wrong";
    default: return format("error %d", status);
  }
}

}  // namespace

extern "C" {

// Returns 0 for a valid header even when its set is not marked active, and then leaves *mask and
// *generation untouched. Callers must therefore zero mask first: a header mask of 0x03 stores 1,
// while 0x02 stores nothing and still returns 0. Either output pointer may be null.
int GetAdapterFlashActiveRegionInfo(SDMDevice* device, std::uint32_t region, std::uint8_t* mask,
                                    std::uint16_t* generation) {
  if (device == nullptr) return kNoAdapter;
  if (region != kImageStatusPrimary && region != kImageStatusSecondary) return 36;
  const StatusRead s = read_status(device, region);
  if (s.result == 0 && (s.mask & 1) != 0) {
    if (mask != nullptr) *mask = 1;
    if (generation != nullptr) *generation = s.generation;
  }
  // The log shows the header's whole mask, not just the bit that was tested.
  TCLILogMessage(kLog, "GetAdapterFlashActiveRegionInfo: region 0x%x result %d mask %u generation %u", region,
                 s.result, s.mask, s.generation);
  return s.result;
}

int GetAdapterRunningFirmwareRegion(SDMDevice* device, std::uint32_t* region) {
  if (device == nullptr || region == nullptr) return kNoAdapter;
  std::uint8_t mask = 0;
  std::uint16_t generation = 0;
  const int primary = GetAdapterFlashActiveRegionInfo(device, kImageStatusPrimary, &mask, &generation);
  // A readable primary header settles the question alone: bit 0 set means region 1, clear means
  // region 2, and the secondary header is not consulted.
  if (primary == 0) {
    *region = mask == 1 ? 1 : 2;
    return 0;
  }
  const int secondary = GetAdapterFlashActiveRegionInfo(device, kImageStatusSecondary, &mask, &generation);
  TCLILogMessage(kLog, "GetAdapterRunningFirmwareRegion: primary unreadable, secondary %d mask %u", secondary, mask);
  // With the primary unreadable, the secondary must both be valid and mark itself active. mask is
  // still 0 here after the failed primary call, so a value of 1 can only come from the secondary.
  if (secondary != 0 || mask != 1) return 36;
  *region = 2;
  return 0;
}

int DisplayAdapterCurrentFlashStatusRegionInfo(SDMDevice* device) {
  if (device == nullptr) {
    status_report(1, "Unable to locate the specified HBA!", 0, 1, 1);
    return -1;
  }
  int result = -1;
  std::string message;
  // Other chips have no choice of set to look up. result stays -1 on this path although the XML
  // status is 0, so the return value alone does not tell that the fixed line was shown.
  if (CoreGetKXCType(device) != kChipDorrit) {
    message = "Primary region is active by default (Unchangeable).";
  } else {
    std::uint8_t mask = 0;
    std::uint16_t generation = 0;
    result = GetAdapterFlashActiveRegionInfo(device, kImageStatusPrimary, &mask, &generation);
    if (result == 0 && mask == 1) {
      message = format("Primary region is active (Generation number=%d)", generation);
    } else if (result == 0) {
      generation = 0;
      // Asked only when the primary header is valid but not marked active. mask is still 0 at this
      // point, so the test that follows sees 1 only if the secondary header set it.
      result = GetAdapterFlashActiveRegionInfo(device, kImageStatusSecondary, &mask, &generation);
      // A secondary header that does not mark its set active names no
      // active set either.
      if (result == 0 && mask != 1) result = -1;
      message = result == 0 ? format("Secondary region is active (Generation number=%d)", generation)
                            : std::string("Unable to determin which region is active!");
    } else {
      // An unreadable primary header: which set runs is not known, and the
      // command says so rather than print nothing.
      message = "Unable to determin which region is active!";
    }
  }
  // A Dorrit board whose running set is not known is a failed query, in
  // the document's status as in the result.
  const bool undetermined = CoreGetKXCType(device) == kChipDorrit && result != 0;
  if (bXmlOutPut)
    status_report(undetermined ? 1 : 0, message, 0, 0, 1);
  else
    tcfxPrint(message.c_str());
  return result;
}

// Succeeds only when the library call succeeds and names exactly one of three known modes. Two
// modes together equal none of the three constants and give kCapsRefused, as does a value of 0.
int CheckFlashUpdateCapabilities(SDMDevice* device, std::uint32_t* caps) {
  if (device == nullptr) return kNoAdapter;
  std::uint64_t value = 0;
  const SDMGT_STATUS rc = sd_online_calls().caps(static_cast<int>(device->DeviceHandle), 0, &value);
  TCLILogMessage(kLog, "CheckFlashUpdateCapabilities: status 0x%x capabilities 0x%llx", static_cast<unsigned>(rc),
                 static_cast<unsigned long long>(value));
  // caps must have room for two words, low half first: 0x0000000100000002 gives caps[0] = 2 and
  // caps[1] = 1. They are filled before the status is judged, so a refused caller can still look
  // at them.
  if (caps != nullptr) {
    caps[0] = static_cast<std::uint32_t>(value);
    caps[1] = static_cast<std::uint32_t>(value >> 32);
  }
  // One capability named, no other: the library's answer is a single mode.
  const bool one = value == SDMGT_FLASH_CAP_ADP_SECURE_UPDATE || value == SDMGT_FLASH_CAP_ONLINE_FW_UPDATE ||
                   value == SDMGT_FLASH_CAP_FW_SECURE_UPDATE;
  return rc == SDMGT_NONE && one ? 0 : kCapsRefused;
}

// Reads the boot code of the running set, rewrites its PCI headers in a copy, carries the BIOS
// defaults over and writes the copy back. Every refusal before the write call leaves the flash as
// it was.
int FixAdapterOptionRomBootCode(SDMDevice* device) {
  if (device == nullptr) return kNoAdapter;
  if (is_virtual(device)) {
    print_anywhere(virtual_port_text(
        "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", device));
    return kVirtualPort;
  }
  const int chip = CoreGetKXCType(device);
  TCLILogMessage(kLog, "FixAdapterOptionRomBootCode: chip type %d revision 0x%x", chip,
                 GetAdapterChipRevision(device));
  const SubsystemIds ids = nvram_ids(device);
  // The boot code is rewritten from what it holds: held from the look at
  // the running set to the write, so a change another process makes in
  // between is not written over.
  const zvsettings::AdapterLock lock(device);
  // The lock is a local object, so it lasts until the function returns, on every path. Failing to
  // get it is reported as an unreadable region.
  if (!lock.held()) {
    print_anywhere(format("Unable to read the boot code region of HBA instance %d!",
                          static_cast<int>(device->DeviceNumber)));
    return kRegionUnread;
  }
  std::uint32_t region = chip == 21 ? kFcoeBootChip21 : kFcBoot;
  std::uint32_t set = 1;
  // Only chips above 24 have their image status consulted; the others keep set 1 and the region
  // chosen above, so 0xA2 is never replaced.
  if (chip > 24) {
    // An unreadable primary header counts as the running set.
    const StatusRead s = read_status(device, kImageStatusPrimary);
    if (s.no_memory) {
      print_anywhere("Unable to allocate memory for read buffer!");
      return kNoMemory;
    }
    // Only bit 0 counts. A valid header with mask 0x02 gives 0 and moves the repair to region 0x09
    // and set 2, while an unreadable header gives 1 and stays with 0x07 and set 1.
    const std::uint8_t mask = s.result == 0 ? static_cast<std::uint8_t>(s.mask & 1) : 1;
    if (mask != 1) {
      region = kAltFcBoot;
      set = 2;
    }
  }
  const int instance = static_cast<int>(device->DeviceNumber);
  std::uint32_t size = 0x40000;
  if (const int rc = GetOptionROMRegionSize(device, region, &size); rc != 0) {
    print_anywhere(format("Unable to find the boot code region (0x%x) of HBA instance %d!", region, instance));
    return rc;
  }
  // Two buffers are needed because the original must survive the rewrite: it later shows whether
  // the chain was intact beforehand, and preserve_defaults compares against it.
  CoreBlock old_code = core_block(size), new_code = core_block(size);
  if (!old_code || !new_code) {
    print_anywhere("Unable to allocate memory for read buffer!");
    return kNoMemory;
  }
  if (const int rc = zv::optrom::read_region(device, old_code.get(), size, region); rc != 0) {
    print_anywhere(format("Unable to read the boot code region (0x%x) of HBA instance %d!", region, instance));
    return rc;
  }
  std::memcpy(new_code.get(), old_code.get(), size);
  const std::string model = model_of(device);
  if (const int rc = UpdateAllPciHeaders(new_code.get(), size, ids.ssvid, ids.ssdid,
                                         device->DeviceChipProperty.DeviceID, model.c_str());
      rc != 0) {
    // A chain that walked before the rewrite was broken by it.
    const bool broken_by_rewrite = rc == kBrokenChain && GetBootCodeEnd(old_code.get(), size) != nullptr;
    // GetBootCodeEnd walks the untouched original. If rc is 22 and that walk succeeds, the rewrite
    // is blamed; if it fails too, the message says the images form no chain. Other results go
    // straight to rewrite_refusal.
    print_anywhere(format("Unable to repair the boot code of HBA instance %d: %s!", instance,
                          broken_by_rewrite ? kRewriteBroke : rewrite_refusal(rc).c_str()));
    return rc;
  }
  // The write is addressed to the region worked out from the region read and the set number, not
  // simply to the region that was read.
  const std::uint32_t target = GetActualRegionToUpdate(region, nullptr, set);
  // Must run after the header rewrite and before the write, since it works on the final image.
  // Only carried goes on to the flash.
  switch (preserve_defaults(device, old_code.get(), new_code.get(), size)) {
    case DefaultsCarried::carried: break;
    case DefaultsCarried::refused:
      print_text("Failed");
      print_anywhere(format("Unable to preserve BIOS default area of HBA (Instance %d)!", instance));
      return kUpdateFailed;
    case DefaultsCarried::chain_broken:
      print_anywhere(format("Unable to repair the boot code of HBA instance %d: %s!", instance, kRewriteBroke));
      return kBrokenChain;
  }
  if (!bXmlOutPut) tcfxDiagnosticsPrint("Updating Adapter FC Boot Code... ");
  std::uint16_t reset = 0;
  const SDMGT_STATUS sd = AppUpdateOptionRomEx3(device, new_code.get(), target, size, &reset);
  // An update that is stored but not yet activated also counts as success.
  if (sd == SDMGT_NONE || sd == SDMGT_UPDATED_NOT_ACTIVATED) {
    print_text("Success");
    return 0;
  }
  print_text("Failed");
  const char* text = SDGetErrorString(sd);
  // A null error text is replaced by an empty string, because %s can't take null.
  print_anywhere(format("Flash update failed on this HBA (Instance %d) with error (0x%x) (%s)!%s", instance,
                        static_cast<unsigned>(sd), text != nullptr ? text : "", kPartImage));
  return kUpdateFailed;
}

// A failure on one board doesn't stop the walk. The return value is the result of the last board
// that failed, or 0 when none did.
int FixAllAdaptersOptionRomBootCode(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    print_anywhere("No compatible HBA(s) found in current system !");
    return kNoAdapter;
  }
  int result = 0;
  char previous[64] = "";
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    // Virtual ports are passed over before the serial number is read, so they don't disturb the
    // comparison between neighbouring physical ports.
    if (is_virtual(d)) continue;
    char serial[64] = "";
    GetAdapterSerialNo(d, serial);
    serial[sizeof serial - 1] = '\0';
    // The ports of one board follow each other: the board is repaired once.
    if (striscmp(serial, previous) != 0)
      if (const int rc = FixAdapterOptionRomBootCode(d); rc != 0) result = rc;
    // Remembered whether or not the repair worked, so the second port of a board doesn't try again
    // after a failure.
    std::memcpy(previous, serial, sizeof previous);
  }
  return result;
}

// Every failure gives 0, including a null device, a missing or empty region and lack of memory, so
// callers can't tell these apart.
std::uint16_t GetAdapterFlashLayoutVersion(SDMDevice* device) {
  if (device == nullptr) return 0;
  std::uint32_t size = 0;
  if (GetOptionROMRegionSize(device, kLayoutTable, &size) != 0 || size == 0) return 0;
  // The version reader may look at a whole table block, whatever the region holds.
  const std::uint32_t block = size > kFlashLayoutBlock ? size : kFlashLayoutBlock;
  CoreBlock table = core_block(block);
  // The read asks for the whole block, not just the region's own size, so the version reader has
  // that many bytes to look at.
  if (!table || zv::optrom::read_region(device, table.get(), block, kLayoutTable) != 0) return 0;
  return GetFlashLayoutVersion(table.get());
}

}  // extern "C"
