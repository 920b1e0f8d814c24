// The converged families' update buffers: each component of the adapter's
// card type copied to its file offset, boot code fitted to the adapter, the
// layout table stamped at the start.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/logmessage.h"
#include "optrom/bootcheck.h"
#include "optrom/cardtype.h"
#include "optrom/flowsupport.h"
#include "optrom/ilt.h"
#include "optrom/k7x.h"
#include "optrom/pcichain.h"
#include "optrom/policy.h"
#include "sdmapi.h"

namespace {

using namespace zv::optrom;

// Builds the update buffer from a multi-region file image, with each component keeping the offset
// it has in the file. combine_entries walks the file's layout table, filters entries by card type
// and optionally chip revision, and hands each to CombineK7XImage or CombineBirchImage. Those
// switch on the region type, pick a copier and turn its 0 into a failure status. Plain regions go
// through copy_component alone; boot code goes through boot_copy, which can also rewrite PCI
// headers and check the table locator. Separately, CreateK7XFlashLayout reads the layout table
// from the adapter's flash, and one shared value keeps the last VPD status.
constexpr int kLog = 100;

// One process-wide value, as the flows that store it run one at a time.
int g_vpd_ret_code = 0;

// Fills offset and length only through ilt_component, which judges the entry against the image
// size; a null region is turned away first.
bool component_of(const ILT_Region_t* region, std::uint32_t size, std::uint32_t& offset, std::uint32_t& length) {
  return region != nullptr && ilt_component(size, *region, offset, length);
}

// The same offset serves both buffers, so each must hold size bytes, and memcpy needs them not to
// overlap. On false nothing has been written.
bool copy_component(std::uint8_t* to, const std::uint8_t* from, std::uint32_t size, const ILT_Region_t* region) {
  std::uint32_t offset = 0, length = 0;
  if (to == nullptr || from == nullptr || !component_of(region, size, offset, length)) return false;
  std::memcpy(to + offset, from + offset, length);
  return true;
}

// Selects the rewrite boot_copy applies: none leaves the copied bytes as they are, the other two
// choose between UpdateAllPciHeaders and UpdateiSCSIPciHeaders.
enum class Headers { none, all, iscsi };

// Copy, rewrite the chain's PCI headers for the adapter, then check the
// locator when asked.
int boot_copy(const char* who, std::uint8_t* to, const std::uint8_t* from, std::uint32_t size,
              const ILT_Region_t* region, const sHbaIdentifiers& ids, std::uint16_t device, Headers headers,
              bool locator) {
  // Success here also proves that region is not null and its component fits, which is why the
  // later component_of result is ignored and *region is dereferenced without a test.
  if (!copy_component(to, from, size, region)) {
    TCLILogMessage(kLog, "%s: component outside the image", who);
    return 0;
  }
  if (headers != Headers::none) {
    std::uint32_t offset = 0, length = 0;
    component_of(region, size, offset, length);
    // One byte longer than the field and zero-filled, so the name stays terminated even when
    // acHBAModel uses its full width.
    char model[sizeof ids.acHBAModel + 1] = {};
    std::memcpy(model, ids.acHBAModel, sizeof ids.acHBAModel);
    const auto ssvid = static_cast<std::uint16_t>(ids.vendorId);
    const auto ssdid = static_cast<std::uint16_t>(ids.deviceId);
    const std::uint8_t rc = headers == Headers::all
                                ? UpdateAllPciHeaders(to + offset, length, ssvid, ssdid, device, model)
                                : UpdateiSCSIPciHeaders(to + offset, length, ssvid, ssdid, device, model);
    // The rewrite works on the copy, never on the file image. After a failure the component's
    // bytes are still in the update buffer, so a 0 means the buffer must not be used.
    if (rc != 0) {
      TCLILogMessage(kLog, "%s: PCI header rewrite failed (%u)", who, rc);
      return 0;
    }
  }
  // A chain the rewrite left has been walked by it; one copied as it is
  // was judged by its own check.
  const EndlessChain endless = headers == Headers::none ? EndlessChain::passes : EndlessChain::refused;
  // Runs on the update buffer after any rewrite, so the bytes judged are those that would go to
  // the adapter.
  if (locator && !locator_follows(to, size, *region, endless)) {
    TCLILogMessage(kLog, "%s: no valid table locator after the boot code", who);
    return 0;
  }
  return 1;
}

bool card_fits(const ILT_Region_t* region, int cardType) {
  return region != nullptr && CardTypeComapre(region->swapModeCardType, static_cast<std::uint32_t>(cardType)) != 0;
}

}  // namespace

namespace zv::optrom {

// Null buffers give 0, the same answer as a table with no fitting entry. A failing entry ends the
// walk at once: components copied before it stay in the update buffer, but the table is not
// copied.
int combine_entries(const char* who, CombineEntry combine, std::uint8_t* updateBuffer, std::uint8_t* buffer,
                    std::uint32_t size, int cardType, const sHbaIdentifiers& ids, const std::uint32_t* chipRevision) {
  if (updateBuffer == nullptr || buffer == nullptr) return 0;
  const int entries = ILT_Header_GetNumOfRegionEntries(buffer, size);
  int combined = 0;
  // The last entry is not visited: with 4 entries the loop takes 0, 1 and 2, and with 0 or 1 it
  // does not run.
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* region = ILT_Region_GetRegionByIndex(buffer, size, i);
    // card_fits also rejects a null region, so the lines below can dereference it.
    if (!card_fits(region, cardType)) continue;
    // A null chipRevision, as the K7X form passes, switches this filter off.
    if (chipRevision != nullptr && HwRevComapre(*chipRevision, region->chipRevision) == 0) continue;
    if (const int rc = combine(updateBuffer, region, buffer, size, ids); rc != 0) {
      TCLILogMessage(kLog, "%s: entry %d (0x%x) failed with %d", who, i, region->regionType, rc);
      return rc;
    }
    // Counts every entry whose combine returned 0, including types it does not handle. Fitting
    // entries of types 0x97, 0x70 and 0x10 give 3 in the K7X form, though only two were copied.
    ++combined;
  }
  // The flows walk the table of the update buffer: without it they would
  // find no entry to write and report the update done.
  if (UdpateTimeStamp(updateBuffer, size, buffer, size) != 1) {
    TCLILogMessage(kLog, "%s: the layout table was not copied", who);
    return kTableNotCopied;
  }
  return combined;
}

}  // namespace zv::optrom

extern "C" {

// This and the next five copiers do the same bounded copy; what differs is the status their
// callers attach to a 0, such as 235 for firmware and 239 for the boot loader.
int UpdateCNAFirmware(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return copy_component(u, b, size, r) ? 1 : 0;
}
int UpdateCNACRBInitRegion(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return copy_component(u, b, size, r) ? 1 : 0;
}
int UpdateCNAPegTuneRegion(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return copy_component(u, b, size, r) ? 1 : 0;
}
int UpdateCNABootLoaderRegion(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return copy_component(u, b, size, r) ? 1 : 0;
}
int UpdateK7XBoardConfigRegion(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return copy_component(u, b, size, r) ? 1 : 0;
}
int UpdateK7XNICPartition(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return copy_component(u, b, size, r) ? 1 : 0;
}

// With Headers::none the empty identifiers and device ID 0 are not used; the locator check is what
// sets this apart from a plain copy.
int UpdateK7XNICBootCode(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return boot_copy("UpdateK7XNICBootCode", u, b, size, r, sHbaIdentifiers{}, 0, Headers::none, true);
}
// The identifiers and device ID do not alter the copy, since no header is rewritten; the device ID
// is only logged.
int UpdateCNANICBootCode(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r,
                         sHbaIdentifiers ids, std::uint16_t deviceID) {
  TCLILogMessage(kLog, "UpdateCNANICBootCode: device ID 0x%x", deviceID);
  return boot_copy("UpdateCNANICBootCode", u, b, size, r, ids, deviceID, Headers::none, false);
}
// Order matters inside boot_copy: copy, rewrite for this device ID, then the locator check. The
// CNA form below skips the last step.
int UpdateK7XFCoEBootCode(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r,
                          sHbaIdentifiers ids, std::uint16_t deviceID) {
  return boot_copy("UpdateK7XFCoEBootCode", u, b, size, r, ids, deviceID, Headers::all, true);
}
int UpdateCNAFCoEBootCode(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r,
                          sHbaIdentifiers ids, std::uint16_t deviceID) {
  return boot_copy("UpdateCNAFCoEBootCode", u, b, size, r, ids, deviceID, Headers::all, false);
}
int UpdateK7XiSCSIBootCode(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r,
                           sHbaIdentifiers ids, std::uint16_t deviceID) {
  return boot_copy("UpdateK7XiSCSIBootCode", u, b, size, r, ids, deviceID, Headers::iscsi, true);
}
int UpdateCNAiSCSIBootCode(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r,
                           sHbaIdentifiers ids, std::uint16_t deviceID) {
  return boot_copy("UpdateCNAiSCSIBootCode", u, b, size, r, ids, deviceID, Headers::iscsi, false);
}

// The status follows the region type, not the copier: a failed iSCSI boot code gives 233 for type
// 0x4F but 236 for 0x7C and 0x7D. The device ID written to the headers is fixed per case, 0x8021
// or 0x8022.
int CombineK7XImage(std::uint8_t* u, const ILT_Region_t* r, const std::uint8_t* b, std::uint32_t size,
                    sHbaIdentifiers ids) {
  if (r == nullptr) return 239;
  switch (r->regionType) {
    case 0x07: return UpdateK7XFCoEBootCode(u, b, size, r, ids, 0x8021) ? 0 : 236;
    case 0x2E: return UpdateK7XNICBootCode(u, b, size, r) ? 0 : 239;
    case 0x4F: return UpdateK7XiSCSIBootCode(u, b, size, r, ids, 0x8022) ? 0 : 233;
    case 0x70: return UpdateCNACRBInitRegion(u, b, size, r) ? 0 : 239;
    case 0x71: return UpdateK7XBoardConfigRegion(u, b, size, r) ? 0 : 239;
    case 0x72: return UpdateCNABootLoaderRegion(u, b, size, r) ? 0 : 239;
    case 0x73: return UpdateCNAPegTuneRegion(u, b, size, r) ? 0 : 239;
    case 0x74:
    case 0x97: return UpdateCNAFirmware(u, b, size, r) ? 0 : 235;
    case 0x78:
    case 0x79: return UpdateK7XNICBootCode(u, b, size, r) ? 0 : 236;
    case 0x7A:
    case 0x7B: return UpdateK7XNICPartition(u, b, size, r) ? 0 : 236;
    case 0x7C:
    case 0x7D: return UpdateK7XiSCSIBootCode(u, b, size, r, ids, 0x8022) ? 0 : 236;
    case 0x7E:
    case 0x7F: return UpdateK7XFCoEBootCode(u, b, size, r, ids, 0x8021) ? 0 : 236;
    // An unhandled type counts as success, so it does not stop the combine; its range in the
    // update buffer is left as the caller had it.
    default:
      TCLILogMessage(kLog, "CombineK7XImage: type 0x%x not combined", r->regionType);
      return 0;
  }
}

// Uses the CNA boot copiers, so no table locator is demanded. Types 0x07 and 0xA2 share one copier
// and differ only in the device ID, 0x2031 against 0x8031.
int CombineBirchImage(std::uint8_t* u, const ILT_Region_t* r, const std::uint8_t* b, std::uint32_t size,
                      sHbaIdentifiers ids) {
  if (r == nullptr) return 239;
  switch (r->regionType) {
    case 0x01:
    case 0x97:
    case 0xA4: return UpdateCNAFirmware(u, b, size, r) ? 0 : 235;
    case 0x07: return UpdateCNAFCoEBootCode(u, b, size, r, ids, 0x2031) ? 0 : 236;
    case 0x2E: return UpdateCNANICBootCode(u, b, size, r, ids, 0x8030) ? 0 : 239;
    case 0x4F: return UpdateCNAiSCSIBootCode(u, b, size, r, ids, 0x8032) ? 0 : 233;
    // Revision 0 in the entry fits any adapter. Otherwise it must equal ids.chipRev exactly: an
    // entry of 2 on an adapter of 1 is skipped with 0, so the walk goes on.
    case 0x70:
      // A CRBInit of another chip revision is not this adapter's.
      if (r->chipRevision != 0 && r->chipRevision != ids.chipRev) {
        TCLILogMessage(kLog, "CombineBirchImage: CRBInit of revision 0x%x passed over", r->chipRevision);
        return 0;
      }
      return UpdateCNACRBInitRegion(u, b, size, r) ? 0 : 239;
    case 0x72: return UpdateCNABootLoaderRegion(u, b, size, r) ? 0 : 239;
    case 0x73: return UpdateCNAPegTuneRegion(u, b, size, r) ? 0 : 239;
    case 0xA2: return UpdateCNAFCoEBootCode(u, b, size, r, ids, 0x8031) ? 0 : 236;
    default:
      TCLILogMessage(kLog, "CombineBirchImage: type 0x%x not combined", r->regionType);
      return 0;
  }
}

int CombineK7XImageComponentsInBuffer(std::uint8_t* updateBuffer, std::uint8_t* buffer, std::uint32_t size,
                                      int totalImages, int cardType, sHbaIdentifiers subSystemInfo) {
  (void)totalImages;
  return combine_entries("CombineK7XImageComponentsInBuffer", CombineK7XImage, updateBuffer, buffer, size, cardType,
                         subSystemInfo, nullptr);
}

int CombineBirchImageComponentsInBuffer(std::uint8_t* updateBuffer, std::uint8_t* buffer, std::uint32_t size,
                                        int totalImages, int cardType, sHbaIdentifiers subSystemInfo,
                                        std::uint32_t chipRevision) {
  (void)totalImages;
  return combine_entries("CombineBirchImageComponentsInBuffer", CombineBirchImage, updateBuffer, buffer, size,
                         cardType, subSystemInfo, &chipRevision);
}

// Follows a chain: boot code, the locator right behind its end, the table address in that locator,
// then the table. *pLayout is cleared first, so every failure leaves it null.
int CreateK7XFlashLayout(std::int32_t deviceHandle, std::uint16_t, std::uint8_t** pLayout) {
  constexpr std::uint32_t kBootSize = 0x80000;
  constexpr std::uint32_t kBootRead = 0x10000;
  constexpr std::uint32_t kBootAt = 0x80000;
  if (pLayout != nullptr) *pLayout = nullptr;
  std::vector<std::uint8_t> boot;
  try {
    // Only the first 0x10000 bytes are read from flash; the rest stays 0xFF, the value of erased
    // flash, so a locator check running past the read part meets filler inside the buffer.
    boot.assign(kBootSize, 0xFF);
  } catch (const std::bad_alloc&) {
    // Turns the allocation failure into a status instead of letting an exception leave a C-linkage
    // function.
    return 1;
  }
  if (const SDMGT_STATUS st = SDGetOptionRomOffset(deviceHandle, 0, boot.data(), kBootRead, kBootAt);
      st != SDMGT_NONE) {
    TCLILogMessage(kLog, "CreateK7XFlashLayout: boot code unreadable (0x%x)", static_cast<unsigned>(st));
    return 11;
  }
  const std::uint8_t* end = GetBootCodeEnd(boot.data(), kBootRead);
  if (end == nullptr) return 12;
  const auto at = static_cast<std::uint32_t>(end - boot.data());
  // The bound is what remains of the whole buffer, not of the read part: with the end at 0xC000 it
  // is 0x74000.
  if (ValidateK7XFLTLocator(end, kBootSize - at) != 1) return 21;
  FLT_Locator locator{};
  // Copied out rather than cast, as the end of the boot code need not be aligned for the struct;
  // the minimum keeps the copy inside the buffer.
  std::memcpy(&locator, end, std::min<std::size_t>(sizeof locator, kBootSize - at));
  const std::uint32_t address = HLPR_GetDoubleWord(locator.addr_l, locator.addr_h);
  CoreBlock block = core_block(kFlashLayoutBlock);
  if (!block) return 13;
  std::memset(block.get(), 0xFF, kFlashLayoutBlock);
  // An unreadable table is no table: refuse rather than answer success with
  // nothing.
  if (SDGetOptionRomOffset(deviceHandle, 0, block.get(), kFlashLayoutBlock, address) != SDMGT_NONE) return 13;
  if (ValidateFlashLayout(block.get()) == 0) return 22;
  // Ownership passes to the caller only after the table has been validated. With a null pLayout
  // the call just reports whether a valid table can be found.
  if (pLayout != nullptr) *pLayout = block.release();
  return 0;
}

// Returns the code it stores, so a flow can record and return a status in one statement.
int UpdateVpdRetCode(int code) {
  g_vpd_ret_code = code;
  return code;
}

// Reading does not reset the value, and before the first store it is 0.
int GetVpdUpdateRetCode(void) { return g_vpd_ret_code; }

}  // extern "C"
