// The update of the 0x8001 converged adapters from one multi-image file.
#include "optrom/ebbard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cna/board_predicates.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/engine/multiport.h"
#include "optrom/bootcheck.h"
#include "optrom/cardtype.h"
#include "optrom/flowsupport.h"
#include "optrom/ilt.h"
#include "optrom/k7x.h"
#include "optrom/pcichain.h"
#include "optrom/policy.h"
#include "optrom/regionio.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "optrom/vpd.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/clock.h"
#include "zv/safefile.h"

namespace {

using namespace zv::optrom;

constexpr int kLog = 100;
// The codes from here to kFcoeFw are regions written from the file. The four VPD codes after them
// form two pairs, which are read, changed and written back once the images are in flash.
constexpr std::uint32_t kNicBoot = 0x2E;
constexpr std::uint32_t kMpiConfig = 0x41;
constexpr std::uint32_t kEdc = 0x45;
constexpr std::uint32_t kMpiFw = 0x40;
constexpr std::uint32_t kFcoeBoot = 0x07;
constexpr std::uint32_t kFcoeFw = 0x01;
constexpr std::uint32_t kFcVpd0 = 0x14;
constexpr std::uint32_t kFcVpd1 = 0x16;
constexpr std::uint32_t kNicVpd0 = 0x2C;
constexpr std::uint32_t kNicVpd1 = 0x2D;
constexpr std::uint16_t kFcoeDevice = 0x8001;

constexpr int kRegionUnreadable = 36;
constexpr int kVpdFailed = 39;
constexpr int kVpdDamaged = 161;
constexpr int kVpdBlank = 166;
constexpr int kWrongFile = 452;
constexpr int kCombineFailed = 453;
constexpr int kWrongComponent = 507;
// The validation's own status for a plan that cannot be written whole.
constexpr int kUnplanned = -2;
constexpr int kDefaultsLost = 458;

// kRegionWhole stands for a request without a single region; any other value is the one region
// asked for. The write functions below use it to decide what they accept.
std::int32_t pending_region() { return request_region(kRegionWhole); }

// A progress text that the step's outcome completes on the same line.
void print_inline(const char* text) {
  if (!bXmlOutPut) tcfxDiagnosticsPrint(text);
}

// The component of an entry inside an image of size bytes.
bool component_of(const ILT_Region_t* region, std::uint32_t size, std::uint32_t& offset, std::uint32_t& length) {
  // A null entry fails like one that lies outside the image, so callers can pass the result of a
  // table lookup straight in.
  return region != nullptr && ilt_component(size, *region, offset, length);
}

// Copies to the same offset it reads from, so the offsets in the table hold for both images. Both
// buffers must be size bytes long. On failure nothing has been written.
bool copy_component(std::uint8_t* to, const std::uint8_t* from, std::uint32_t size, const ILT_Region_t* region) {
  std::uint32_t offset = 0, length = 0;
  if (to == nullptr || from == nullptr || !component_of(region, size, offset, length)) return false;
  std::memcpy(to + offset, from + offset, length);
  return true;
}

int card_fits(const ILT_Region_t* region, int cardType) {
  return region != nullptr && CardTypeComapre(region->swapModeCardType, static_cast<std::uint32_t>(cardType));
}

// A std::string must not be built from a null pointer, so a status without a text becomes an empty
// string.
std::string sd_text(SDMGT_STATUS status) {
  const char* t = SDGetErrorString(status);
  return t != nullptr ? t : "";
}

// A keyword's new text, padded with NULs so the field's whole length is
// read from it.
struct KeywordText {
  // The length of a VPD keyword is a single byte, so a field takes at most 255 bytes and this
  // buffer covers the longest one.
  std::uint8_t bytes[256] = {};
  explicit KeywordText(const char* text) { std::snprintf(reinterpret_cast<char*>(bytes), sizeof bytes, "%s", text); }
};

int write_keyword(std::uint8_t* vpd, std::uint32_t size, const char* keyword, const char* text) {
  const KeywordText t(text);
  return UpdateVpdField(vpd, static_cast<int>(size), keyword, t.bytes);
}

// The flash image version into "RM", else "V9".
int write_image_version(std::uint8_t* vpd, std::uint32_t size, const char* text) {
  // Any failure on "RM", not just a missing keyword, leads to the attempt on "V9", whose result is
  // then the one returned.
  if (write_keyword(vpd, size, "RM", text) == 0) return 0;
  return write_keyword(vpd, size, "V9", text);
}

// Reads one VPD and checks it is there and whole: 0, 115, 166, 161 or the
// read's failure.
int read_vpd(SDMDevice* device, std::uint32_t region, std::vector<std::uint8_t>& vpd, std::uint32_t size) {
  // A failed allocation becomes a status here, so no exception leaves through the extern "C"
  // callers.
  try {
    vpd.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // A region that the layout does not list arrives with size 0 and is treated as blank.
  if (size == 0) return kVpdBlank;
  if (int rc = read_region(device, vpd.data(), size, region); rc != 0) return rc;
  const int len = static_cast<int>(size);
  // Tested before the tags so that blank and damaged stay separate results: update_and_restore
  // handles the two differently for the second VPD.
  if (IsBlankVpd(vpd.data(), len)) return kVpdBlank;
  if (verifyVpdStartTag(vpd.data(), len) != 0 || verifyVpdEndTag(vpd.data(), len) != 0) return kVpdDamaged;
  return 0;
}

int write_vpd(SDMDevice* device, std::vector<std::uint8_t>& vpd, std::uint32_t region, std::uint8_t* save,
              std::uint16_t disableReset) {
  const std::uint32_t size = static_cast<std::uint32_t>(vpd.size());
  if (SDMGT_STATUS st = AppUpdateOptionRomEx2(device, vpd.data(), region, size, disableReset); st != SDMGT_NONE)
    return static_cast<int>(st);
  // Saved after the write has succeeded, so the copy holds what went to flash. The save buffer
  // must be as long as the VPD.
  if (save != nullptr) std::memcpy(save, vpd.data(), size);
  return 0;
}

using VpdUpdate = int (*)(SDMDevice*, const void*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t*,
                          std::uint16_t);

// Gives UpdateFCVpdRegion the common signature that update_and_restore calls. The source is a
// structure of fixed size, so its length is not needed.
int fc_update(SDMDevice* d, const void* source, std::uint32_t, std::uint32_t region, std::uint32_t size,
              std::uint8_t* save, std::uint16_t reset) {
  return UpdateFCVpdRegion(d, static_cast<const MultibootVersions*>(source), region, size, save, reset);
}

// Both VPDs of a kind: the first updated and saved, the second updated, and
// a blank or damaged one replaced by the other's updated copy.
int update_and_restore(SDMDevice* device, VpdUpdate update, const void* source, std::uint32_t sourceSize,
                       std::uint32_t vpd0, std::uint32_t vpd1, std::uint32_t size, std::uint16_t disableReset) {
  std::vector<std::uint8_t> saved;
  try {
    saved.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  if (size == 0) return kVpdBlank;
  // Each VPD is read, changed and written back, and one may be restored
  // from the other: held from the first read to the last write.
  const zvsettings::AdapterLock lock(device);
  // The flash flow already holds a lock on the same device when it gets here, so the lock has to
  // stay one that can be taken again by its holder.
  if (!lock.held()) return kRegionUnreadable;
  // The first VPD is also saved in its updated form, as the source for a repair of the second. For
  // the FC pair, 0x14 is written first, and if 0x16 proves damaged it receives the saved bytes of
  // 0x14.
  const int first = update(device, source, sourceSize, vpd0, size, saved.data(), disableReset);
  if (first == 0) {
    const int second = update(device, source, sourceSize, vpd1, size, nullptr, disableReset);
    // A blank second VPD ends the step with success and is not written; only a damaged one is
    // restored.
    if (second == 0 || second == kVpdBlank) return 0;
    if (second != kVpdDamaged) return second;
    TCLILogMessage(kLog, "update_and_restore: VPD 0x%x damaged, restored from 0x%x", vpd1, vpd0);
    return AppUpdateOptionRomEx2(device, saved.data(), vpd1, size, disableReset) == SDMGT_NONE ? 0 : kVpdDamaged;
  }
  // Any other failure, such as a failed read or write, ends the step before the second VPD is
  // touched.
  if (first != kVpdDamaged && first != kVpdBlank) return first;
  // Now the second VPD is the source: it is updated and saved, then copied over the first.
  std::fill(saved.begin(), saved.end(), 0);
  // With neither VPD usable the first one's status is returned, so the caller sees the original
  // cause.
  if (update(device, source, sourceSize, vpd1, size, saved.data(), disableReset) != 0) return first;
  TCLILogMessage(kLog, "update_and_restore: VPD 0x%x restored from 0x%x", vpd0, vpd1);
  return AppUpdateOptionRomEx2(device, saved.data(), vpd0, size, disableReset) == SDMGT_NONE ? 0 : first;
}

int nic_update(SDMDevice* d, const void* source, std::uint32_t sourceSize, std::uint32_t region, std::uint32_t size,
               std::uint8_t* save, std::uint16_t reset) {
  return UpdateNicVpdRegion(d, static_cast<const std::uint8_t*>(source), sourceSize, region, size, save, reset);
}

// The size of the first layout row of a region, 0 when there is none.
std::uint32_t row_size(const std::vector<LayoutRow>& rows, std::uint32_t region) {
  // Callers read 0 as "the adapter has no place for this region".
  for (const LayoutRow& r : rows)
    if (r.region == region) return r.size;
  return 0;
}

struct Update {
  SDMDevice* device = nullptr;
  const char* path = nullptr;
  std::uint16_t disable_reset = 0;
  std::string model;
  unsigned long instance = 0;
  std::string message;
};

}  // namespace

extern "C" {

void InitCNAFlashUpdateSequence(std::uint32_t* sequence) {
  // The caller's array must hold kCnaSequenceLength entries; there is no count to check it
  // against.
  if (sequence == nullptr) return;
  // This is the order of the flash writes: the four NIC regions first, then the FCoE boot code,
  // and the FCoE firmware last.
  const std::uint32_t codes[kCnaSequenceLength] = {kNicBoot, kMpiConfig, kEdc, kMpiFw, kFcoeBoot, kFcoeFw};
  std::memcpy(sequence, codes, sizeof codes);
}

// Returns 1 for success and 0 for failure, as do the three functions after it. CombineImage turns
// this into a status where 0 is success.
int UpdateFirmware(std::uint8_t* writeImage, const std::uint8_t* fileImage, std::uint32_t size,
                   const ILT_Region_t* region) {
  return copy_component(writeImage, fileImage, size, region) ? 1 : 0;
}

int UpdateMPIConfigParams(std::uint8_t* writeImage, const std::uint8_t* fileImage, std::uint32_t size,
                          const ILT_Region_t* region) {
  return copy_component(writeImage, fileImage, size, region) ? 1 : 0;
}

int UpdateNICBootCode(std::uint8_t* writeImage, const std::uint8_t* fileImage, std::uint32_t size,
                      const ILT_Region_t* region) {
  if (!copy_component(writeImage, fileImage, size, region)) return 0;
  // The locator is checked in the write image, after the copy. An endless chain passes here,
  // whereas the FCoE boot code is refused for one.
  return locator_follows(writeImage, size, *region, EndlessChain::passes) ? 1 : 0;
}

int UpdateFCoEBootCode(std::uint8_t* writeImage, const std::uint8_t* fileImage, std::uint32_t size,
                       const ILT_Region_t* region, const sHbaIdentifiers* ids, std::uint16_t pciDeviceId) {
  if (ids == nullptr || !copy_component(writeImage, fileImage, size, region)) return 0;
  std::uint32_t offset = 0, length = 0;
  // Cannot fail at this point: copy_component has just resolved the same entry with the same size.
  component_of(region, size, offset, length);
  // One byte longer than the source field, so the model is terminated even if the field is full.
  char model[sizeof ids->acHBAModel + 1] = {};
  std::memcpy(model, ids->acHBAModel, sizeof ids->acHBAModel);
  // Changes the copied component alone; the file image keeps its original headers. The vendor and
  // device numbers are cut to their low 16 bits.
  const std::uint8_t rc = UpdateAllPciHeaders(writeImage + offset, length, static_cast<std::uint16_t>(ids->vendorId),
                                              static_cast<std::uint16_t>(ids->deviceId), pciDeviceId, model);
  if (rc != 0) {
    TCLILogMessage(kLog, "UpdateFCoEBootCode: PCI header rewrite failed (%u)", rc);
    return 0;
  }
  // Checked after the header rewrite, so the test sees the bytes that will go to flash.
  return locator_follows(writeImage, size, *region, EndlessChain::refused) ? 1 : 0;
}

// Each kind of component has its own failure code between 234 and 239. ids is taken by value, so a
// callee cannot change the caller's identifiers.
int CombineImage(std::uint8_t* writeImage, const ILT_Region_t* region, const std::uint8_t* fileImage,
                 std::uint32_t size, sHbaIdentifiers ids) {
  if (region == nullptr) return kCombineFailed;
  switch (region->regionType) {
    case kFcoeFw: return UpdateFirmware(writeImage, fileImage, size, region) ? 0 : 235;
    case kFcoeBoot: return UpdateFCoEBootCode(writeImage, fileImage, size, region, &ids, kFcoeDevice) ? 0 : 236;
    case kNicBoot: return UpdateNICBootCode(writeImage, fileImage, size, region) ? 0 : 239;
    case kMpiFw: return UpdateFirmware(writeImage, fileImage, size, region) ? 0 : 238;
    case kMpiConfig: return UpdateMPIConfigParams(writeImage, fileImage, size, region) ? 0 : 234;
    case kEdc: return UpdateFirmware(writeImage, fileImage, size, region) ? 0 : 237;
    // An unknown type is logged and passes without a copy, so an extra entry in the file does not
    // fail the whole image.
    default:
      TCLILogMessage(kLog, "CombineImage: unrecognised image type 0x%x", region->regionType);
      return 0;
  }
}

int CombineImageComponentsInBuffer(std::uint8_t* writeImage, std::uint8_t* fileImage, std::uint32_t size,
                                   int count, int cardType, sHbaIdentifiers ids) {
  (void)count;
  // The result is the number of components combined, which the flash flow compares with the number
  // it validated. CombineImage is called back for the entries.
  return combine_entries("CombineImageComponentsInBuffer", CombineImage, writeImage, fileImage, size, cardType, ids,
                         nullptr);
}

int EthernetUpdateOptionRom(SDMDevice* device, std::uint8_t* image, std::uint32_t region, std::uint32_t size,
                            std::uint16_t disableReset) {
  if (device == nullptr || image == nullptr) return kNoAdapter;
  // The four regions this function may write. The FCoE regions go through FCUpdateOptionRom, so a
  // wrong code passed here is refused before it reaches the driver.
  const bool nic_region = region == kNicBoot || region == kMpiFw || region == kMpiConfig || region == kEdc;
  // NIC regions are written as part of a whole update and not for a request that names a single
  // region.
  if (pending_region() != kRegionWhole || !nic_region) return kNoAdapter;
  return static_cast<int>(AppUpdateOptionRomEx2(device, image, region, size, disableReset));
}

int FCUpdateOptionRom(SDMDevice* device, std::uint8_t* image, std::uint32_t region, std::uint32_t size,
                      std::uint16_t disableReset) {
  if (device == nullptr || image == nullptr) return kNoAdapter;
  const std::int32_t pending = pending_region();
  // A whole update may write the FCoE boot code and firmware. A request for one region opens
  // exactly that region instead, so with 0x07 pending a write of 0x01 is refused.
  const bool allowed = (pending == kRegionWhole && (region == kFcoeBoot || region == kFcoeFw)) ||
                       (pending != kRegionWhole && static_cast<std::int32_t>(region) == pending);
  if (!allowed) return kNoAdapter;
  return static_cast<int>(AppUpdateOptionRomEx(device, image, region, size, disableReset));
}

int UpdateFCVpdRegion(SDMDevice* device, const MultibootVersions* versions, std::uint32_t region, std::uint32_t size,
                      std::uint8_t* save, std::uint16_t disableReset) {
  if (device == nullptr) return kNoAdapter;
  // Guards against writing VPD data over another region, since the code goes unchanged to the
  // write at the end.
  if (region != kFcVpd0 && region != kFcVpd1) return kRegionUnreadable;
  if (versions == nullptr) return kNoAdapter;
  std::vector<std::uint8_t> vpd;
  // The changes are made in this copy. Flash is written once, after every keyword step has passed,
  // so an early return leaves the adapter's VPD as it was.
  if (int rc = read_vpd(device, region, vpd, size); rc != 0) return rc;
  const MultibootVersions& v = *versions;
  char text[32];
  // Writes whatever text holds at the moment of the call, so text must be formatted first. A
  // keyword that the VPD does not have is skipped without an error.
  auto keyword = [&](const char* key) {
    const int rc = write_keyword(vpd.data(), size, key, text);
    return rc == VPD_STATUS_NOT_FOUND ? 0 : rc;
  };
  std::snprintf(text, sizeof text, "%02d.%02d", v.NewEFIVersionMajor, v.NewEFIVersionMinor);
  if (int rc = keyword("V1"); rc != 0) return rc;
  // A major version of 100 or more switches all three parts to three digits: 8.8.1 gives
  // "08.08.01", and 100.2.3 gives "100.002.003".
  std::snprintf(text, sizeof text, v.NewRiscFwVersionMajor >= 100 ? "%03d.%03d.%03d" : "%02d.%02d.%02d",
                v.NewRiscFwVersionMajor, v.NewRiscFwVersionMinor, v.NewRiscFwVersionSubMinor);
  if (int rc = keyword("V3"); rc != 0) return rc;
  std::snprintf(text, sizeof text, "%02d.%02d", v.NewBiosVersionMajor, v.NewBiosVersionMinor);
  if (int rc = keyword("V4"); rc != 0) return rc;
  std::snprintf(text, sizeof text, "%02d.%02d", v.NewFCodeVersionMajor, v.NewFCodeVersionMinor);
  if (int rc = keyword("V5"); rc != 0) return rc;
  // No separators in this one: 1.2.3 becomes "010203".
  std::snprintf(text, sizeof text, "%02d%02d%02d", v.NewMultibootVersionMajor, v.NewMultibootVersionMinor,
                v.NewMultibootVersionSubMinor);
  // Unlike the keywords before it, the image version must find a place: if neither "RM" nor "V9"
  // takes it, the VPD is not written.
  if (int rc = write_image_version(vpd.data(), size, text); rc != 0) return rc;
  return write_vpd(device, vpd, region, save, disableReset);
}

int UpdateNicVpdRegion(SDMDevice* device, const std::uint8_t* image, std::uint32_t imageSize, std::uint32_t region,
                       std::uint32_t size, std::uint8_t* save, std::uint16_t disableReset) {
  if (device == nullptr) return kNoAdapter;
  if (region != kNicVpd0 && region != kNicVpd1) return 26;
  if (image == nullptr) return kNoAdapter;
  std::vector<std::uint8_t> vpd;
  if (int rc = read_vpd(device, region, vpd, size); rc != 0) return rc;
  char text[16] = {};
  ILT_Header_GetImageVersionNoSeparator(image, imageSize, text);
  // The image version is the one field changed in a NIC VPD; the FC VPDs also carry the versions
  // of the single components.
  if (int rc = write_image_version(vpd.data(), size, text); rc != 0) return rc;
  return write_vpd(device, vpd, region, save, disableReset);
}

int UpdateAndRestoreFCVpds(SDMDevice* device, const MultibootVersions* versions, std::uint32_t size,
                           std::uint16_t disableReset) {
  // The source length is 0 because fc_update ignores it.
  return update_and_restore(device, fc_update, versions, 0, kFcVpd0, kFcVpd1, size, disableReset);
}

int UpdateAndRestoreNicVpds(SDMDevice* device, const std::uint8_t* image, std::uint32_t imageSize,
                            std::uint32_t size, std::uint16_t disableReset) {
  return update_and_restore(device, nic_update, image, imageSize, kNicVpd0, kNicVpd1, size, disableReset);
}

int CreateFlashLayout(std::int32_t handle, std::uint32_t, std::uint8_t** table) {
  constexpr std::uint32_t kNicBootSize = 0x80000;
  constexpr std::uint32_t kNicBootAt = 0x200000;
  // Cleared first, so the caller finds null on each path that delivers no table, including the
  // return of 0 when the block cannot be allocated. Test the pointer as well as the result.
  if (table != nullptr) *table = nullptr;
  std::vector<std::uint8_t> boot;
  try {
    boot.assign(kNicBootSize, 0xFF);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  // The flash layout table is found in steps: read the NIC boot code, find its end, take the
  // locator that follows it, and read the table from the address in the locator. Each step has its
  // own failure code.
  if (SDGetOptionRomOffset(handle, 0, boot.data(), kNicBootSize, kNicBootAt) != SDMGT_NONE) return 11;
  const std::uint8_t* end = GetBootCodeEnd(boot.data(), kNicBootSize);
  if (end == nullptr) return 12;
  const std::uint32_t at = static_cast<std::uint32_t>(end - boot.data());
  if (ValidateFLTLocator(end, kNicBootSize - at) != 1) return 21;
  FLT_Locator locator{};
  // The boot code may end close to the end of the buffer, so no more is copied than is left there;
  // the rest of the locator stays zero.
  std::memcpy(&locator, end, std::min<std::size_t>(sizeof locator, kNicBootSize - at));
  const std::uint32_t address = HLPR_GetDoubleWord(locator.addr_l, locator.addr_h);
  CoreBlock block = core_block(kFlashLayoutBlock);
  if (!block) return 0;
  if (SDGetOptionRomOffset(handle, 0, block.get(), kFlashLayoutBlock, address) != SDMGT_NONE) return 13;
  if (ValidateFlashLayout(block.get()) == 0) return 22;
  // Ownership passes to the caller here. Without a table pointer the block is freed when it goes
  // out of scope.
  if (table != nullptr) *table = block.release();
  return 0;
}

// Runs in a fixed order: read the file and the layout, lock the adapter, validate and combine the
// image, carry the BIOS settings over, write the regions, then update the VPDs. Refusals about the
// file come before the first write. A failed region write stops the flow with an error, while a
// failed VPD update changes just the closing message and the result stays 0.
int CNAOptionROMRegionUpdate(SDMDevice* device, const char* path, std::uint16_t disableReset) {
  static const char kWho[] = "CNAOptionROMRegionUpdate";
  // Opened ahead of the first check because each exit, including the one for a null device, closes
  // the report.
  open_flow_report(device);
  // The one way out for errors: it closes the report with the message, logs the status and hands
  // it back for the return.
  auto fail = [&](int status, const std::string& message) {
    close_flow_report(status, message);
    TCLILogMessage(kLog, "%s: flash status=%d", kWho, status);
    return status;
  };
  if (device == nullptr) return fail(kNoAdapter, "Unable to locate the specified HBA!");
  std::uint32_t sequence[kCnaSequenceLength];
  InitCNAFlashUpdateSequence(sequence);
  const std::string model = model_of(device);
  const unsigned long instance = device->DeviceNumber;
  if (is_virtual(device))
    return fail(kVirtualPort, virtual_port_text("Option is not available with virtual port HBA "
                                                "(%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                                                device));
  // The path goes into a "%s" later, where a null pointer is not allowed.
  const char* name = path != nullptr ? path : "";

  // The whole file.
  std::vector<std::uint8_t> file;
  {
    std::string refusal;
    if (const int rc = read_flash_image(path, device, file, refusal); rc != 0) return fail(rc, refusal);
  }
  const std::uint32_t size = static_cast<std::uint32_t>(file.size());

  const CHIPPROPERTY& chip = device->DeviceChipProperty;
  const std::uint16_t ssdid = chip.SubSystemID;
  const std::uint16_t ssvid = chip.SubVendorID;
  sHbaIdentifiers ids{};
  // The subsystem numbers go into the vendor and device fields; UpdateFCoEBootCode passes these on
  // to the PCI header rewrite.
  ids.vendorId = ssvid;
  ids.deviceId = ssdid;
  ids.deviceNumber = static_cast<std::uint32_t>(instance);
  ids.region = static_cast<std::uint32_t>(pending_region());
  // ids starts zeroed and at most its length minus one is copied, so the model is terminated.
  std::memcpy(ids.acHBAModel, device->DeviceNodeProperty.Model,
              std::min(sizeof ids.acHBAModel - 1, sizeof device->DeviceNodeProperty.Model));

  const LayoutRows layout = read_layout_rows(device, kWho);
  {
    std::string refusal;
    if (const int rc = layout_refusal(layout, instance, refusal); rc != 0) return fail(rc, refusal);
  }
  std::vector<std::uint8_t> image;
  try {
    // As long as the file, so that a component keeps its offset when it is copied across.
    image.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return fail(kNoMemory, "Unable to allocate memory for read buffer!");
  }

  // What the update keeps of the adapter (the boot code's BIOS settings,
  // the VPDs) is read under the adapter's lock, held to the last write: a
  // change another process makes in between is not written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held())
    return fail(kRegionUnreadable, format("Unable to read boot code region of adapter %d (%s)!",
                                          static_cast<int>(instance), model.c_str()));
  // The old boot code, whose BIOS settings the new one keeps.
  std::vector<std::uint8_t> old_boot;
  // An adapter without an FCoE boot region leaves old_boot empty.
  for (const LayoutRow& row : layout.rows) {
    if (row.region != kFcoeBoot) continue;
    try {
      old_boot.assign(row.size, 0);
    } catch (const std::bad_alloc&) {
      return fail(kNoMemory, "Unable to allocate memory for read buffer!");
    }
    // An unreadable old boot code stops the update here, because its BIOS settings would be lost
    // once the region is overwritten.
    if (row.size == 0 || read_region(device, old_boot.data(), row.size, kFcoeBoot) != 0)
      return fail(kRegionUnreadable,
                  format("Unable to read boot code region of adapter %d (%s)!", static_cast<int>(instance),
                         model.c_str()));
  }

  print_inline("Validating Flash Image File... ");
  MultibootVersions versions{};
  // -1 means no matching card type; the steps that use the card run after a match has been found.
  int card = -1;
  int status = ValidateILTImageHeader(ssdid, ssvid, file.data(), size, 0);
  // Every entry must lie inside the file before anything is copied.
  if (status == 0) {
    const int entries = ILT_Header_GetNumOfRegionEntries(file.data(), size);
    // The last entry of the table is left out, here and in the other loops over it: with seven
    // entries the indexes 0 to 5 are visited.
    for (int i = 0; i + 1 < entries && status == 0; ++i) {
      std::uint32_t offset = 0, length = 0;
      if (!component_of(ILT_Region_GetRegionByIndex(file.data(), size, i), size, offset, length))
        status = kWrongComponent;
    }
  }
  if (status == 0) {
    card = ILT_CardTypeList_GetMyCardTypeFromCardList(file.data(), size, ssdid, ssvid);
    if (card == -1) {
      TCLILogMessage(kLog, "Unable to find card type that matches current adapter (ssdid=0x%x ssvid=0x%x)!", ssdid,
                     ssvid);
      status = ILT_RESULT_SHORT_OR_NO_CARD;
    }
  }
  int validated = 0;
  if (status == 0) {
    const int expected = static_cast<std::int8_t>(HowManyImagesForCardType(file.data(), size, card));
    // Also gathers the new component versions, which the FCoE VPD step writes once the flash is
    // done.
    validated = static_cast<std::int8_t>(ValidateImageComponents(file.data(), size, expected, card, &versions));
    // The file must hold exactly the components its table lists for this card. Both counts go
    // through the same narrowing to a signed byte, so they stay comparable.
    if (expected != validated) status = kWrongFile;
  }
  if (status == 0 && CombineImageComponentsInBuffer(image.data(), file.data(), size, validated, card, ids) != validated)
    status = kCombineFailed;
  // A component (boot code with the table after it) longer than its region
  // would be cut short on flash: refuse the file before any write.
  const std::uint32_t table_length = ILT_Header_GetTableLength(file.data(), size);
  if (status == 0) {
    const int entries = ILT_Header_GetNumOfRegionEntries(image.data(), size);
    for (int i = 0; i + 1 < entries && status == 0; ++i) {
      const ILT_Region_t* region = ILT_Region_GetRegionByIndex(image.data(), size, i);
      std::uint32_t offset = 0, length = 0;
      if (!card_fits(region, card) || !component_of(region, size, offset, length)) continue;
      const bool boot = region->regionType == kNicBoot || region->regionType == kFcoeBoot;
      // Boot code is written with the flash table right behind it, so both must fit. A boot code
      // of 0x7FE00 bytes with a table of 0x400 needs 0x80200 and is refused for a region of
      // 0x80000. The sum is 64 bits wide so that it cannot wrap round.
      const std::uint64_t needed = std::uint64_t{length} + (boot ? table_length : 0);
      for (const LayoutRow& row : layout.rows)
        if (row.region == region->regionType && needed > row.size) {
          TCLILogMessage(kLog, "%s: region 0x%x needs 0x%llx bytes, has 0x%x", kWho, row.region,
                         static_cast<unsigned long long>(needed), row.size);
          status = kWrongFile;
        }
    }
  }
  // Each region of the order takes exactly one entry of the file, and the
  // adapter has a place for it; the EDC firmware only where the adapter
  // takes EDC updates. Found after the writes, a missing or second entry
  // left part of the image written.
  const bool edc = isEDCUpdateSupported(device) != 0;
  PlanCheck plan;
  if (status == 0) {
    // Where EDC updates are not supported, the first and the last test both leave that code out,
    // so its entry in the file is not taken and its absence is no fault.
    plan = check_plan(
        image.data(), size, std::vector<std::uint32_t>(std::begin(sequence), std::end(sequence)),
        [&](const ILT_Region_t& r, std::uint32_t code) { return card_fits(&r, card) && (code != kEdc || edc); },
        [&](std::uint32_t code) { return row_size(layout.rows, code) != 0; },
        [&](std::uint32_t code) { return code != kEdc || edc; });
    if (plan.fault != PlanFault::none) status = kUnplanned;
  }
  // Each step above runs only while the status is 0, so the failure reported here is the first one
  // met. No region has been written yet.
  if (status != 0) {
    print_text("Failed");
    std::string message;
    switch (status) {
      case kUnplanned:
        // -2 is internal to this function and is replaced before it can reach the caller.
        status = kUpdateFailed;
        message = plan_refusal(plan, instance);
        break;
      case ILT_RESULT_NOT_ILT:
        message = format("File signature or layout does not match with current adapter (Instance=%lu ssdid=0x%x "
                         "ssvid=0x%x)!",
                         instance, ssdid, ssvid);
        break;
      case ILT_RESULT_SHORT_OR_NO_CARD:
      case kWrongFile:
        message = format("Selected flash image file does not match with current adapter (Instance=%lu ssdid=0x%x "
                         "ssvid=0x%x)!",
                         instance, ssdid, ssvid);
        break;
      case kCombineFailed: message = format("Failed to modify multiboot image file '%s'!", name); break;
      case ILT_RESULT_TABLE_VERSION: message = "Incompatible flash image (Unknown flash layout table version)!"; break;
      case kWrongComponent: message = "Invalid flash image (Wrong flash component)!"; break;
      default:
        message = format("Incorrect multiboot image for adapter instance %lu (Invalid SSDID/SSVID)!", instance);
        break;
    }
    return fail(status, message);
  }
  print_text("Success");

  // Affects the wording of the messages; the writes are the same for one port or several.
  const bool multi_port = GetNumberOfPortsOnThisHBA(device) >= 2;
  if (!multi_port)
    print_text(format("Updating Flash on HBA instance %d - %8s. Please wait...", static_cast<int>(instance),
                      model.c_str()));
  else
    print_text(format("Updating Flash on HBA port(s) - %s. Please wait...", model.c_str()));
  file.clear();
  // clear() alone would keep the memory. From here on the work is done from image, and the table
  // length was taken earlier.
  file.shrink_to_fit();

  // The adapter's BIOS settings carried into the new boot code before the
  // first write: boot code they cannot be placed in refuses the file whole,
  // not after the NIC regions before it were written.
  std::vector<std::uint8_t> boot_part;
  // Builds the FCoE boot region in full: the component first, the flash table directly behind it,
  // and 0xFF up to the end. The fit check above guarantees that both copies stay inside the
  // region.
  for (int i = 0; i + 1 < ILT_Header_GetNumOfRegionEntries(image.data(), size); ++i) {
    const ILT_Region_t* region = ILT_Region_GetRegionByIndex(image.data(), size, i);
    const std::uint32_t boot_size = row_size(layout.rows, kFcoeBoot);
    std::uint32_t offset = 0, length = 0;
    if (!card_fits(region, card) || region->regionType != kFcoeBoot || boot_size == 0 ||
        !component_of(region, size, offset, length))
      continue;
    boot_part.assign(boot_size, 0xFF);
    std::memcpy(boot_part.data(), image.data() + offset, length);
    std::memcpy(boot_part.data() + length, image.data(), table_length);
    // preserve_defaults gets one size for both buffers, so an old boot code shorter than that is
    // refused before the call.
    if (old_boot.size() < boot_size ||
        preserve_defaults(device, old_boot.data(), boot_part.data(), boot_size) != DefaultsCarried::carried)
      return fail(kDefaultsLost, format("%s: Unable to preserve BIOS default area of HBA (Instance %d)!", kWho,
                                        static_cast<int>(instance)));
  }

  // A request for one region writes nothing on this chip: refuse it rather
  // than report an update that left the flash as it was.
  if (pending_region() != kRegionWhole)
    return fail(kUpdateFailed,
                format("Unable to complete flash update on HBA Instance %d. Not all regions updated (%d of %d).",
                       static_cast<int>(instance), 0, kCnaSequenceLength));

  status = 0;
  std::string message;
  int written = 0;
  const int entries = ILT_Header_GetNumOfRegionEntries(image.data(), size);
  // The sequence is the outer loop, so regions are written in its order whatever the order of the
  // entries in the file.
  for (std::uint32_t code : sequence) {
    for (int i = 0; i + 1 < entries && status == 0; ++i) {
      const ILT_Region_t* region = ILT_Region_GetRegionByIndex(image.data(), size, i);
      if (!card_fits(region, card)) continue;
      if (region->regionType != code) {
        TCLILogMessage(kLog, "%s: entry %d (0x%x) skipped for 0x%x", kWho, i, region->regionType, code);
        continue;
      }
      std::uint32_t offset = 0, length = 0;
      component_of(region, size, offset, length);
      for (const LayoutRow& row : layout.rows) {
        // After a failed write the remaining rows are passed over, and the status check in the
        // entry loop then stops the later regions as well.
        if (row.region != code || status != 0) continue;
        if (code == kEdc && !isEDCUpdateSupported(device)) {
          TCLILogMessage(kLog, "%s: EDC update not supported, 0x45 skipped", kWho);
          continue;
        }
        // The region is written at its full size, so what lies behind the component becomes 0xFF,
        // the erased state of flash, and nothing of the old image remains.
        std::vector<std::uint8_t> part(row.size, 0xFF);
        std::memcpy(part.data(), image.data() + offset, length);
        if (code == kNicBoot || code == kFcoeBoot) std::memcpy(part.data() + length, image.data(), table_length);
        // Two results are kept apart: sd is the status of the write and goes into the message,
        // failure is the code for this kind of region and is what the flow returns.
        int sd = 0;
        int failure = 0;
        switch (code) {
          case kNicBoot:
            print_inline("Updating Adapter NIC Boot Code... ");
            sd = EthernetUpdateOptionRom(device, part.data(), code, row.size, disableReset);
            failure = 455;
            break;
          case kMpiConfig:
            print_inline("Updating Adapter NIC MPI Config Parameters... ");
            sd = EthernetUpdateOptionRom(device, part.data(), code, row.size, disableReset);
            failure = 460;
            break;
          case kEdc:
            print_inline("Updating Adapter NIC EDC FW... ");
            sd = EthernetUpdateOptionRom(device, part.data(), code, row.size, disableReset);
            failure = 457;
            break;
          case kMpiFw:
            print_inline("Updating Adapter NIC MPI FW... ");
            sd = EthernetUpdateOptionRom(device, part.data(), code, row.size, disableReset);
            failure = 456;
            break;
          // The copy that carries the BIOS settings replaces the plain one built above. Writing
          // the plain one would reset the adapter's settings to those in the file.
          case kFcoeBoot:
            failure = kDefaultsLost;
            // Carried over before the first write.
            if (boot_part.size() == row.size) part = boot_part;
            print_inline("Updating Adapter FCoE Boot Code... ");
            sd = FCUpdateOptionRom(device, part.data(), code, row.size, disableReset);
            break;
          default:
            print_inline("Updating Adapter FW... ");
            sd = FCUpdateOptionRom(device, part.data(), code, row.size, disableReset);
            failure = 459;
            break;
        }
        if (status == 0) {
          if (sd == 0) {
            print_text("Success");
            ++written;
          } else {
            print_text("Failed");
            message = format("Flash update failed on this HBA (Instance %d) with error (0x%x) (%s)!%s",
                             static_cast<int>(instance), static_cast<unsigned>(sd),
                             sd_text(static_cast<SDMGT_STATUS>(sd)).c_str(), kPartImage);
            status = failure;
          }
        }
        // The FCoE boot code is followed by two seconds of pause and the others by one; the MPI
        // firmware gets ten more, eleven in all. The pause also follows a failed write.
        zv::sleep_seconds(code == kFcoeBoot ? 2 : 1);
        if (code == kMpiFw) zv::sleep_seconds(10);
      }
    }
  }
  zv::sleep_seconds(1);
  // Leaves before the VPD steps, so the VPDs do not announce versions that are not completely in
  // flash.
  if (status != 0) return fail(status, message);
  // A file with nothing this adapter takes is no update: its versions must
  // not reach the VPDs.
  if (written == 0)
    return fail(kUpdateFailed,
                format("Unable to complete flash update on HBA Instance %d. Not all regions updated (%d of %d).",
                       static_cast<int>(instance), 0, kCnaSequenceLength));

  const std::string complete =
      disableReset != 0 ? "Flash update complete. Changes have been saved to all ports of this HBA. You must reboot in "
                          "order for the changes to become effective."
                        : "Flash update complete. Changes have been saved to the HBA port(s).";
  int vpd_status = kVpdFailed;
  std::string vpd_message;
  print_inline("Updating Adapter FCoE VPD... ");
  // The size of the first VPD is used for both of the pair. If the layout does not list it, the
  // size is 0 and the step reports failure.
  if (UpdateAndRestoreFCVpds(device, &versions, row_size(layout.rows, kFcVpd0), disableReset) != 0) {
    print_text("Unsuccessful");
    vpd_status = kVpdFailed;
    vpd_message =
        format("Unable to update versions in VPD of HBA instance %lu - %s!", instance, model.c_str());
  } else {
    print_text("Success");
    vpd_status = 0;
  }
  print_inline("Updating Adapter NIC VPD... ");
  // Tried even when the FCoE VPDs failed, since the two pairs are independent.
  if (UpdateAndRestoreNicVpds(device, image.data(), size, row_size(layout.rows, kNicVpd0), disableReset) != 0) {
    print_text("Unsuccessful");
    vpd_status = kVpdFailed;
    vpd_message =
        format("Unable to update versions in VPD of HBA instance %lu - %s!", instance, model.c_str());
  } else {
    // The status is deliberately not set to 0 here: a failure of the FCoE VPD step must survive a
    // successful NIC step.
    print_text("Success");
  }
  if (vpd_status != 0) TCLILogMessage(kLog, "%s: %s", kWho, vpd_message.c_str());
  if (multi_port)
    message = vpd_status != 0 ? "Flash update complete with errors (Unable to update VPD version)." : complete;
  else if (vpd_status != 0)
    message = format("Flash update complete on HBA instance %d - %s (Unable to update VPD version).",
                     static_cast<int>(instance), model.c_str());
  else
    message = disableReset != 0 ? complete : "Flash update complete. Changes have been saved to all ports of this HBA.";
  // Closed with 0 even after a VPD failure, because the images themselves are in flash; the text
  // of the message tells the user about the VPD.
  close_flow_report(0, message);
  TCLILogMessage(kLog, "%s: flash status=0 VPD status=%d", kWho, vpd_status);
  return 0;
}

}  // extern "C"
