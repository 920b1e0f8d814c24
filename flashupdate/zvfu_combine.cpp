// The write image of an update: every component meant for the adapter's card
// type and chip revision copied from the file to the same offset, boot code
// rewritten for the adapter, the table stamped. Every copy stays inside both
// buffers: a component that does not fit is not copied and fails.
#include <algorithm>
#include <cstring>
#include <limits>

#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// Copies the component of region from buffer into the same place of the
// write image; none when it does not lie inside both.
std::optional<MutableBytes> copy_component(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                                           const char* who) {
  // The entry holds offset and size as two halves each. Both are joined to std::size_t before any
  // comparison, so the checks below work on whole values and not on the halves.
  const std::size_t offset = zvfuHLPR_GetDoubleWord(region.offsetLo, region.offsetHi);
  const std::size_t size = zvfuHLPR_GetDoubleWord(region.sizeLo, region.sizeHi);
  // Each offset is tested before it is subtracted, so the unsigned differences cannot wrap,
  // whatever the entry holds. With a 0x1000-byte buffer, offset 0xF00 and size 0x100 just fit,
  // size 0x101 is refused, and offset 0x1000 passes only with size 0. The write image gets its own
  // pair of tests because its length may differ from the file's.
  if (offset > buffer.size() || size > buffer.size() - offset || offset > updated.size() ||
      size > updated.size() - offset) {
    zvfuLogMessage(0, "%s: region 0x%x (%zu bytes at 0x%zx) outside the image", who, region.regionType, size, offset);
    return std::nullopt;
  }
  // memmove stays correct even when the two buffers overlap. The size test keeps the possibly null
  // pointer of an empty span out of the call.
  if (size != 0) std::memmove(updated.data() + offset, buffer.data() + offset, size);
  // The caller gets a view of the copy, not of the source, so the header rewrites and locator
  // checks that follow work on the write image and leave the file's bytes as they were.
  return updated.subspan(offset, size);
}

// Gives 1 when copied and 0 when refused, the sense that run_updater hands on and dispatch tests.
// An empty component that lies inside both buffers counts as copied. The who text labels the
// refusal, done is the complete success message.
int copy_only(MutableBytes updated, Bytes buffer, const ILT_Region_t& region, const char* who, const char* done) {
  if (!copy_component(updated, buffer, region, who)) return 0;
  zvfuLogMessage(0, "%s", done);
  return 1;
}

// A chain whose end can be found must be followed by a valid locator.
bool locator_follows(Bytes chain) {
  // The locator must start right where the boot code ends and is searched only inside the same
  // component, so the region has to be large enough for both. With no end found the result is true
  // and the chain is accepted.
  auto end = zvfuGetBootCodeEnd(chain);
  return !end || zvfuValidateFLTLocator(chain.subspan(*end));
}

}  // namespace

int zvfuUpdateK7XFirmware(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  return copy_only(updated, buffer, region, "UpdateK7XFirmware", "UpdateK7XFirmware: Finished!");
}
int zvfuUpdateGeneric(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  return copy_only(updated, buffer, region, "UpdateGeneric", "UpdateK7XFirmware: Finished!");
}
int zvfuUpdateK7XCRBInitRegion(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  return copy_only(updated, buffer, region, "UpdateK7XCRBInitRegion", "UpdateK7XCRBInitRegion: Finished!");
}
int zvfuUpdateK7XPegTuneRegion(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  return copy_only(updated, buffer, region, "UpdateK7XPegTuneRegion", "UpdateK7XPegTuneRegion: Finished!");
}
int zvfuUpdateK7XBoardConfigRegion(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  return copy_only(updated, buffer, region, "UpdateK7XBoardConfigRegion", "UpdateK7XBoardConfigRegion: Finished!");
}
int zvfuUpdateK7XBootLoaderRegion(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  return copy_only(updated, buffer, region, "UpdateK7XBootLoaderRegion", "UpdateK7XBootLoaderRegion: Finished!");
}
int zvfuUpdateK7XNICPartition(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  return copy_only(updated, buffer, region, "UpdateK7XNICPartition", "UpdateK7XNICPartition: Finished!");
}
// Unlike zvfuUpdateK7XNICBootCode this asks for no locator behind the chain. It logs under the K7X
// name, so the log alone does not tell the two apart.
int zvfuUpdateBirchNICBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  return copy_only(updated, buffer, region, "UpdateK7XNICBootCode", "UpdateK7XNICBootCode: Finished!");
}

// The copy is made before the locator is checked, so a return of 0 can leave the refused boot code
// in the write image. A caller must drop the image on 0, not carry on with it.
int zvfuUpdateK7XNICBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region) {
  auto chain = copy_component(updated, buffer, region, "UpdateK7XNICBootCode");
  if (!chain) return 0;
  if (!locator_follows(*chain)) {
    zvfuLogMessage(0, "UpdateK7XNICBootCode: Unable to validate FLTDS.");
    return 0;
  }
  zvfuLogMessage(0, "UpdateK7XNICBootCode: Finished!");
  return 1;
}

// Both families' FCoE boot code is copied and its PCI headers given the
// card's identity; both log under the K7X name.
static std::optional<MutableBytes> fcoe_boot_code(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                                                  const zvfuHbaIdentifiers& subSystemInfo, std::uint16_t deviceID) {
  auto chain = copy_component(updated, buffer, region, "UpdateK7XFCoEBootCode");
  if (!chain) return chain;
  // Here 0 means success, the reverse of the updaters' own 1. The vendor and device of the card
  // are cut to 16 bits, the width of a PCI ID, while deviceID is the value from the dispatch row.
  if (zvfuUpdateAllPciHeaders(*chain, static_cast<std::uint16_t>(subSystemInfo.vendorId),
                              static_cast<std::uint16_t>(subSystemInfo.deviceId), deviceID,
                              subSystemInfo.acHBAModel) != 0) {
    zvfuLogMessage(0, "UpdateK7XFCoEBootCode: UpdateAllPciHeaders failed!");
    return std::nullopt;
  }
  return chain;
}

// Copy, rewrite, locator check, in that order: the check sees the bytes as they will be written,
// after the headers were changed.
int zvfuUpdateK7XFCoEBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                              zvfuHbaIdentifiers subSystemInfo, std::uint16_t deviceID) {
  auto chain = fcoe_boot_code(updated, buffer, region, subSystemInfo, deviceID);
  if (!chain) return 0;
  if (!locator_follows(*chain)) {
    zvfuLogMessage(0, "UpdateK7XFCoEBootCode: Unable to validate FLTDS.");
    return 0;
  }
  zvfuLogMessage(0, "UpdateK7XFCoEBootCode: Finished!");
  return 1;
}

// Done once the headers are rewritten; no locator is required, as with the other Birch boot code.
int zvfuUpdateBirchFCoEBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                                zvfuHbaIdentifiers subSystemInfo, std::uint16_t deviceID) {
  if (!fcoe_boot_code(updated, buffer, region, subSystemInfo, deviceID)) return 0;
  zvfuLogMessage(0, "UpdateK7XFCoEBootCode: Finished!");
  return 1;
}

// A failed header rewrite returns 0 without a message of its own at this level; only the locator
// failure is named here.
int zvfuUpdateK7XiSCSIBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                               zvfuHbaIdentifiers subSystemInfo, std::uint16_t deviceID) {
  auto chain = copy_component(updated, buffer, region, "UpdateK7XiSCSIBootCode");
  if (!chain) return 0;
  if (zvfuUpdateiSCSIPciHeaders(*chain, static_cast<std::uint16_t>(subSystemInfo.vendorId),
                                static_cast<std::uint16_t>(subSystemInfo.deviceId), deviceID,
                                subSystemInfo.acHBAModel) != 0)
    return 0;
  if (!locator_follows(*chain)) {
    zvfuLogMessage(0, "UpdateK7XiSCSIBootCode: Unable to validate FLTDS.");
    return 0;
  }
  zvfuLogMessage(0, "UpdateK7XiSCSIBootCode: Finished!");
  return 1;
}

int zvfuUpdateBirchiSCSIBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                                 zvfuHbaIdentifiers subSystemInfo, std::uint16_t deviceID) {
  auto chain = copy_component(updated, buffer, region, "UpdateK7XiSCSIBootCode");
  if (!chain) return 0;
  const std::uint8_t status =
      zvfuUpdateiSCSIPciHeaders(*chain, static_cast<std::uint16_t>(subSystemInfo.vendorId),
                                static_cast<std::uint16_t>(subSystemInfo.deviceId), deviceID, subSystemInfo.acHBAModel);
  // Logged as finished whatever the rewrite gave.
  zvfuLogMessage(0, "UpdateK7XiSCSIBootCode: Finished!");
  // Turns the rewrite's 0 for success into the updaters' 1.
  return status == 0;
}

// ---- Per-region dispatch ------------------------------------------------------------

namespace {

// Names the updater a table row wants. A new enumerator also needs a case in run_updater, or its
// regions end in the final return there and fail.
enum class Updater {
  Firmware,
  Generic,
  Crb,
  Peg,
  Board,
  Boot,
  NicPartition,
  BirchNic,
  K7XNic,
  K7XFcoe,
  BirchFcoe,
  K7XIscsi,
  BirchIscsi
};

// One region type a family knows. The device is the PCI device ID handed to the boot code
// rewriters, and 0 where the updater takes none. The failure value is what dispatch returns when
// the updater gives 0, so it must not be 0 itself: that would read as success.
struct DispatchRow {
  std::uint16_t region;
  Updater updater;
  std::uint16_t device;
  std::uint8_t failure;
};

// Only the four FCoE and iSCSI cases use id and device; the others copy the component and need
// nothing about the card.
int run_updater(Updater u, MutableBytes updated, Bytes buffer, const ILT_Region_t& r, const zvfuHbaIdentifiers& id,
                std::uint16_t device) {
  switch (u) {
    case Updater::Firmware:
      return zvfuUpdateK7XFirmware(updated, buffer, r);
    case Updater::Generic:
      return zvfuUpdateGeneric(updated, buffer, r);
    case Updater::Crb:
      return zvfuUpdateK7XCRBInitRegion(updated, buffer, r);
    case Updater::Peg:
      return zvfuUpdateK7XPegTuneRegion(updated, buffer, r);
    case Updater::Board:
      return zvfuUpdateK7XBoardConfigRegion(updated, buffer, r);
    case Updater::Boot:
      return zvfuUpdateK7XBootLoaderRegion(updated, buffer, r);
    case Updater::NicPartition:
      return zvfuUpdateK7XNICPartition(updated, buffer, r);
    case Updater::BirchNic:
      return zvfuUpdateBirchNICBootCode(updated, buffer, r);
    case Updater::K7XNic:
      return zvfuUpdateK7XNICBootCode(updated, buffer, r);
    case Updater::K7XFcoe:
      return zvfuUpdateK7XFCoEBootCode(updated, buffer, r, id, device);
    case Updater::BirchFcoe:
      return zvfuUpdateBirchFCoEBootCode(updated, buffer, r, id, device);
    case Updater::K7XIscsi:
      return zvfuUpdateK7XiSCSIBootCode(updated, buffer, r, id, device);
    case Updater::BirchIscsi:
      return zvfuUpdateBirchiSCSIBootCode(updated, buffer, r, id, device);
  }
  // Reached only for a value outside the enumerators, and then counts as a failure.
  return 0;
}

// Returns 0 for success, the reverse of the updaters. A type without a row is logged at level 2
// and also gives 0, so combine goes on past it although nothing was copied. N is deduced from the
// table, so rows can be added without touching a count.
template <std::size_t N>
std::uint8_t dispatch(MutableBytes updated, const ILT_Region_t& region, Bytes buffer, const zvfuHbaIdentifiers& id,
                      const char* who, const DispatchRow (&rows)[N]) {
  zvfuLogMessage(0, "%s: region type=0x%x", who, region.regionType);
  // The first matching row decides and ends the search, so a region type may stand only once in a
  // table.
  for (const DispatchRow& row : rows) {
    if (row.region != region.regionType) continue;
    zvfuLogMessage(0, "%s: updating region type 0x%x", who, region.regionType);
    if (!run_updater(row.updater, updated, buffer, region, id, row.device)) return row.failure;
    zvfuLogMessage(0, "%s: region type 0x%x updated", who, region.regionType);
    return 0;
  }
  zvfuLogMessage(2, "%s: Unrecognized Image Region Type 0x%x", who, region.regionType);
  return 0;
}

// Several types share an updater but not always a failure value: an iSCSI region 0x4F that fails
// gives 235, while 0x7C and 0x7D give 238. Each value has to be kept per row.
constexpr DispatchRow kK7XRows[] = {
    {0x07, Updater::K7XFcoe, 0x8021, 238},  {0x2E, Updater::K7XNic, 0, 241},
    {0x4F, Updater::K7XIscsi, 0x8022, 235}, {0x70, Updater::Crb, 0, 241},
    {0x71, Updater::Board, 0, 241},         {0x72, Updater::Boot, 0, 241},
    {0x73, Updater::Peg, 0, 241},           {0x74, Updater::Firmware, 0, 237},
    {0x97, Updater::Firmware, 0, 237},      {0x78, Updater::K7XNic, 0, 238},
    {0x79, Updater::K7XNic, 0, 238},        {0x7A, Updater::NicPartition, 0, 238},
    {0x7B, Updater::NicPartition, 0, 238},  {0x7C, Updater::K7XIscsi, 0x8022, 238},
    {0x7D, Updater::K7XIscsi, 0x8022, 238}, {0x7E, Updater::K7XFcoe, 0x8021, 238},
    {0x7F, Updater::K7XFcoe, 0x8021, 238},
};

// Two rows use the FCoE updater with different device IDs, 0x2031 for type 0x07 and 0x8031 for
// 0xA2, so the row and not the updater fixes the ID put into the headers.
constexpr DispatchRow kBirchRows[] = {
    {0x01, Updater::Firmware, 0, 237},
    {0x07, Updater::BirchFcoe, 0x2031, 235},
    {0x2E, Updater::BirchNic, 0, 241},
    {0x4F, Updater::BirchIscsi, 0x8032, 235},
    {0x70, Updater::Crb, 0, 241},
    {0x72, Updater::Boot, 0, 241},
    {0x73, Updater::Peg, 0, 241},
    {0x97, Updater::Firmware, 0, 237},
    {0xA2, Updater::BirchFcoe, 0x8031, 238},
    {0xA4, Updater::Firmware, 0, 237},
};

// Uses the Birch boot code updaters with its own device IDs. Types 0xA3 and 0xB1 are passed over
// by the component check's kCedar table but are still copied here, byte for byte.
constexpr DispatchRow kCedarRows[] = {
    {0x2E, Updater::BirchNic, 0, 241}, {0x4F, Updater::BirchIscsi, 0x8042, 235},
    {0x70, Updater::Crb, 0, 241},      {0x71, Updater::Board, 0, 241},
    {0x72, Updater::Boot, 0, 241},     {0x73, Updater::Peg, 0, 241},
    {0x97, Updater::Firmware, 0, 237}, {0xA2, Updater::BirchFcoe, 0x8044, 238},
    {0xA3, Updater::Generic, 0, 238},  {0xB1, Updater::Generic, 0, 238},
};

using Dispatcher = std::uint8_t (*)(MutableBytes, const ILT_Region_t&, Bytes, zvfuHbaIdentifiers);

// The loop shared by the three families; dispatcher brings in the family's table. It stops at the
// first failing component and then returns that row's failure value, leaving the write image
// partly filled and its table not stamped.
std::int16_t combine(MutableBytes updated, Bytes buffer, std::int16_t cardType, const zvfuHbaIdentifiers& id,
                     Dispatcher dispatcher) {
  zvfuLogMessage(0, "CombineK7XImageComponentsInBuffer: cardtype %d", cardType);
  std::int16_t count = 0;
  // The loop covers one entry fewer than the header counts: 5 entries give indexes 0 to 3. The
  // cast to int comes before the subtraction, so a count of 0 gives -1 and an empty loop instead
  // of a huge unsigned number.
  const int regions = static_cast<int>(zvfuILT_Header_GetNumOfRegionEntries(buffer)) - 1;
  for (int i = 0; i < regions; ++i) {
    auto r = zvfuILT_Region_GetRegionByIndex(buffer, i);
    if (!r) {
      count = -1;
      continue;
    }
    // Revision 0 in the entry fits every chip; any other value must equal the adapter's.
    if (r->chipRevision != 0 && r->chipRevision != id.chipRev) continue;
    // The card type arrives signed, and with bit 0x8000 set it is negative. The cast keeps the
    // bits, so -32768 is compared as 0x8000.
    if (!zvfuCardTypeCompare(r->swapModeCardType, static_cast<std::uint16_t>(cardType))) continue;
    const std::uint8_t result = dispatcher(updated, *r, buffer, id);
    if (result != 0) {
      zvfuLogMessage(0, "CombineK7XImageComponentsInBuffer: CombineK7XImage failed!");
      // The 8-bit value widens unchanged, so a failure of 238 reaches the caller as positive 238,
      // not as a negative number.
      return result;
    }
    ++count;
  }
  // Without its table the write image holds no region entries: the flows
  // would walk an empty table and write nothing. Never a count then: no
  // count of images, which fits 8 bits, reads as this.
  if (zvfuUdpateTimeStamp(updated, buffer) != 1) {
    zvfuLogMessage(0, "CombineK7XImageComponentsInBuffer: UdpateTimeStamp failed!");
    return std::numeric_limits<std::int16_t>::min();
  }
  zvfuLogMessage(0, "CombineK7XImageComponentsInBuffer: combined/updated %d images for cardtype %d", count, cardType);
  return count;
}

}  // namespace

// This and its two siblings share one signature so that combine can take them as its Dispatcher;
// they differ in the table and the log name.
std::uint8_t zvfuCombineK7XImage(MutableBytes updateBuffer, const ILT_Region_t& region, Bytes buffer,
                                 zvfuHbaIdentifiers subSystemInfo) {
  return dispatch(updateBuffer, region, buffer, subSystemInfo, "CombineK7XImage", kK7XRows);
}
std::uint8_t zvfuCombineBirchImage(MutableBytes updateBuffer, const ILT_Region_t& region, Bytes buffer,
                                   zvfuHbaIdentifiers subSystemInfo) {
  return dispatch(updateBuffer, region, buffer, subSystemInfo, "CombineBirchImage", kBirchRows);
}
std::uint8_t zvfuCombineCedarImage(MutableBytes updateBuffer, const ILT_Region_t& region, Bytes buffer,
                                   zvfuHbaIdentifiers subSystemInfo) {
  return dispatch(updateBuffer, region, buffer, subSystemInfo, "zvfuCombineCedarImage", kCedarRows);
}

// The unnamed int has no influence on the result; the number of regions is read from the buffer
// itself.
std::int16_t zvfuCombineK7XImageComponentsInBuffer(MutableBytes updated, Bytes buffer, int, std::int16_t cardType,
                                                   zvfuHbaIdentifiers subSystemInfo) {
  return combine(updated, buffer, cardType, subSystemInfo, zvfuCombineK7XImage);
}
std::int16_t zvfuCombineBirchImageComponentsInBuffer(MutableBytes updated, Bytes buffer, int, std::int16_t cardType,
                                                     zvfuHbaIdentifiers subSystemInfo) {
  return combine(updated, buffer, cardType, subSystemInfo, zvfuCombineBirchImage);
}
std::int16_t zvfuCombineCedarImageComponentsInBuffer(MutableBytes updated, Bytes buffer, int, std::int16_t cardType,
                                                     zvfuHbaIdentifiers subSystemInfo) {
  return combine(updated, buffer, cardType, subSystemInfo, zvfuCombineCedarImage);
}

}  // namespace zv::fu
