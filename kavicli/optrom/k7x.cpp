// The K7X converged adapters' update from one multi-region file: checked
// and combined whole before the first write, then written region by region
// in a fixed order, then the image version into the adapter's VPD.
#include "optrom/k7x.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/cardtype.h"
#include "optrom/flowsupport.h"
#include "optrom/ilt.h"
#include "optrom/pcichain.h"
#include "optrom/regionio.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/clock.h"
#include "zv/safefile.h"

namespace {

using namespace zv::optrom;

// Carries out a flash update from a multi-region file, with small gate functions deciding which
// region codes may reach the adapter. One sequence array drives the validation, the size and plan
// checks and the write loop, so its order is also the write order. The file is validated first,
// then a combined copy of the same size takes its place as the source of what is written. The card
// type found in the file and the chip revision read from the adapter select the entries at each
// later step. The flow report is opened once and closed either by the fail helper or at the end of
// a finished update.
constexpr int kLog = 100;
constexpr std::uint32_t kFcoeBoot = 0x07;
constexpr std::uint32_t kIscsiBoot = 0x4F;
constexpr std::uint32_t kNicBoot = 0x2E;
constexpr std::uint32_t kCrbInit = 0x70;
constexpr std::uint32_t kBootLoader = 0x72;
constexpr std::uint32_t kPegTune = 0x73;
constexpr std::uint32_t kFirmware54 = 0x74;
constexpr std::uint32_t kFirmware = 0x97;
constexpr std::uint32_t kVpd = 0x81;
constexpr std::uint32_t kRevision54 = 0x54;
// Covers the first seven slots of the sequence. The VPD code in the eighth is left out of the loop
// and handled by its own update call afterwards.
constexpr int kWrites = 7;

constexpr int kRegionUnreadable = 36;
constexpr int kVpdFailed = 39;
constexpr int kWrongFile = 452;
constexpr int kCombineFailed = 453;
constexpr int kNoVpdRegion = 454;
// Has the same value as ILT_RESULT_UNREADABLE_ENTRY, so an unreadable entry found by the table
// checks gets the same message as a component outside the file.
constexpr int kWrongComponent = 507;
// The two internal refusals are negative to stay apart from the positive statuses in the message
// switch, which turns them into kUpdateFailed before they are returned.
constexpr int kRegionSize = -1;  // refused for a region too small; reported as 34
constexpr int kUnplanned = -2;   // refused for a plan that cannot be written whole; reported as 34

std::int32_t pending_region() { return request_region(kRegionWhole); }

std::uint32_t firmware_code(std::uint32_t chipRevision) {
  // Revision 0x54 takes its firmware in region 0x74, other revisions in 0x97. The sequence and the
  // write gate both ask here; if they disagreed, the gate would refuse the firmware the loop hands
  // it.
  return chipRevision == kRevision54 ? kFirmware54 : kFirmware;
}

void print_inline(const char* text) {
  if (!bXmlOutPut) tcfxDiagnosticsPrint(text);
}

bool card_fits(const ILT_Region_t* region, int cardType) {
  // A null region counts as no match, so the result of an index lookup can be passed in directly.
  // A non-zero comparison result means that the card types agree.
  return region != nullptr && CardTypeComapre(region->swapModeCardType, static_cast<std::uint32_t>(cardType)) != 0;
}

// These regions hold a copy of the layout table behind their component. The size check and the
// code that builds the region buffer both rely on this list, so a code added here changes the
// space needed and the bytes written together.
bool boot_code(std::uint32_t code) { return code == kFcoeBoot || code == kIscsiBoot || code == kNicBoot; }

// The pointer refers into rows and is valid only as long as that vector is not changed. The first
// row with the code wins.
const LayoutRow* row_of(const std::vector<LayoutRow>& rows, std::uint32_t code) {
  for (const LayoutRow& r : rows)
    if (r.region == code) return &r;
  return nullptr;
}

// Whether the loop writes this entry on an adapter of chipRevision.
bool written_entry(const ILT_Region_t& r, std::uint32_t chipRevision) {
  // The size check, the plan check and the write loop share this test, so what was checked is what
  // gets written. A CRBInit entry must carry revision 0 or the adapter's own and also pass the
  // general revision check; firmware needs only the latter, and other types are taken for any
  // revision.
  if (r.regionType == kCrbInit)
    return (r.chipRevision == 0 || r.chipRevision == chipRevision) && ValidateImageChipRevision(&r, chipRevision) == 0;
  if (r.regionType == kFirmware54 || r.regionType == kFirmware) return ValidateImageChipRevision(&r, chipRevision) == 0;
  return true;
}

bool all_ff(const std::uint8_t* p, std::uint32_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0xFF; });
}

// Every entry the walk would write must fit its flash region (boot code with
// the table after it), so a file is refused whole rather than written cut
// short. Firmware may carry an erased tail past the region.
bool fits_regions(const std::uint8_t* image, std::uint32_t size, int card, std::uint32_t chipRevision,
                  const std::uint32_t* sequence, const std::vector<LayoutRow>& rows) {
  const std::uint32_t table = ILT_Header_GetTableLength(image, size);
  const int entries = ILT_Header_GetNumOfRegionEntries(image, size);
  // The last counted entry is not a region, so the walk stops one short of the count. Comparing i
  // + 1 also makes a count of 0 or 1 an empty walk.
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(image, size, i);
    if (!card_fits(r, card) || !std::count(sequence, sequence + kWrites, r->regionType)) continue;
    if (!written_entry(*r, chipRevision)) continue;
    const LayoutRow* row = row_of(rows, r->regionType);
    std::uint32_t offset = 0, length = 0;
    // A region that the adapter lacks is no size error, so it is passed over here. The plan check
    // that follows is told which codes have a row and deals with the gap.
    if (row == nullptr || !ilt_component(size, *r, offset, length)) continue;
    // The sum is 64 bits wide so that a large component plus the table cannot wrap to a small
    // number. For example, a boot component of 0xFF80 bytes with a table of 0x100 needs 0x10080
    // and is refused for a region of 0x10000.
    const std::uint64_t needed = std::uint64_t{length} + (boot_code(r->regionType) ? table : 0);
    if (needed <= row->size) continue;
    const bool firmware = r->regionType == kFirmware54 || r->regionType == kFirmware;
    // No table is added for firmware, so length is larger than the region here and the subtraction
    // cannot go below zero. Firmware of 0x1200 bytes for a region of 0x1000 passes only if its
    // last 0x200 bytes are all 0xFF.
    if (firmware && all_ff(image + offset + row->size, length - row->size)) continue;
    TCLILogMessage(kLog, "CNAK7ORevA0ptionROMRegionUpdate: region 0x%x needs 0x%llx bytes, has 0x%x", row->region,
                   static_cast<unsigned long long>(needed), row->size);
    return false;
  }
  return true;
}

// Every entry's component inside the file.
bool entries_inside(const std::uint8_t* file, std::uint32_t size) {
  // Unlike the size check this one ignores card type and chip revision: a single entry pointing
  // outside the file refuses it, even if that entry would not be written to this adapter.
  const int entries = ILT_Header_GetNumOfRegionEntries(file, size);
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file, size, i);
    std::uint32_t offset = 0, length = 0;
    if (r == nullptr || !ilt_component(size, *r, offset, length)) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int InitK7XFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t chipRevision) {
  if (sequence == nullptr || count <= 0) return count;
  std::fill(sequence, sequence + count, 0u);
  // Boot code comes first and VPD last, and the caller counts on VPD being at index 7. Slots
  // beyond the list stay 0 and a shorter array gets only the front of it, so a count of 4 ends
  // with CRBInit. The count is returned unchanged in either case.
  const std::uint32_t codes[kK7XSequenceLength] = {kFcoeBoot, kIscsiBoot, kNicBoot, kCrbInit, kBootLoader,
                                                   kPegTune, firmware_code(chipRevision), kVpd};
  std::copy_n(codes, std::min(count, kK7XSequenceLength), sequence);
  return count;
}

// Works like the K7X form with a list of thirteen codes, but the chip revision has no influence on
// it.
int InitBirchPFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t) {
  if (sequence == nullptr || count <= 0) return count;
  std::fill(sequence, sequence + count, 0u);
  const std::uint32_t codes[kBirchSequenceLength] = {0x07, 0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73,
                                                     0xA4, 0x01, 0x97, 0x81, 0x14, 0x16};
  std::copy_n(codes, std::min(count, kBirchSequenceLength), sequence);
  return count;
}

int FCUpdateK7XOptionRom(SDMDevice* pDevice, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size,
                         std::uint16_t ForceDisableReset) {
  if (pDevice == nullptr || buffer == nullptr) return kNotSupported;
  const std::int32_t pending = pending_region();
  bool allowed = false;
  if (pending == kRegionWhole) {
    const std::uint32_t fw = firmware_code(static_cast<std::uint32_t>(GetAdapterChipRevision(pDevice)));
    // For a whole-image request the firmware code must suit the adapter's revision. NIC boot code
    // is not in this list, which is why the write loop sends it through the Ethernet function
    // instead.
    for (std::uint32_t code : {kFcoeBoot, kIscsiBoot, kCrbInit, kBootLoader, kPegTune, kVpd, fw})
      allowed = allowed || code == region;
  } else {
    // With a request for a single region only that code is let through, and the list above is not
    // consulted.
    allowed = static_cast<std::int32_t>(region) == pending;
  }
  if (!allowed) {
    TCLILogMessage(kLog, "FCUpdateK7XOptionRom: region 0x%x not taken (request 0x%x)", region,
                   static_cast<unsigned>(pending));
    return kNotSupported;
  }
  return static_cast<int>(AppUpdateOptionRomEx2(pDevice, buffer, region, size, ForceDisableReset));
}

int EthernetUpdateK7XOptionRom(SDMDevice* pDevice, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size,
                               std::uint16_t ForceDisableReset) {
  if (pDevice == nullptr || buffer == nullptr) return kNoAdapter;
  // Takes NIC codes only, and only within a whole-image request. A refusal returns kNoAdapter, not
  // the kNotSupported of the Fibre Channel gate, so callers should test for non-zero and not for
  // one particular code.
  const bool nic = region == kNicBoot || region == 0x7A || region == 0x7B;
  if (!nic || pending_region() != kRegionWhole) return kNoAdapter;
  return static_cast<int>(AppUpdateOptionRomEx2(pDevice, buffer, region, size, ForceDisableReset));
}

int FCUpdateBirchOptionRom(SDMDevice* pDevice, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size) {
  if (pDevice == nullptr || buffer == nullptr) return kNotSupported;
  // There is no region filter on this path, so the caller decides which codes are written. The
  // reset argument is fixed at 0.
  return static_cast<int>(AppUpdateOptionRomEx2(pDevice, buffer, region, size, 0));
}

int DisplayCNAK7XFlashComponentVersions(const MultibootVersions* v) {
  if (v == nullptr) return 0;
  auto line = [](const char* label, const std::string& value) { print_text(format("%-34s: %s", label, value.c_str())); };
  // Minor parts are padded to two digits, so major 3 and minor 7 print as 3.07, while the major
  // part is not padded.
  auto two = [](int a, int b) { return format("%d.%02d", a, b); };
  auto three = [](int a, int b, int c) { return format("%d.%02d.%02d", a, b, c); };
  line("BIOS Version", two(v->NewBiosVersionMajor, v->NewBiosVersionMinor));
  line("FCode Version", two(v->NewFCodeVersionMajor, v->NewFCodeVersionMinor));
  line("UEFI Version", two(v->NewEFIVersionMajor, v->NewEFIVersionMinor));
  line("Firmware Version", three(v->NewRiscFwVersionMajor, v->NewRiscFwVersionMinor, v->NewRiscFwVersionSubMinor));
  line("PXE Boot Version", two(v->NewPxeBootVersionMajor, v->NewPxeBootVersionMinor));
  line("NIC FCode Version", two(v->NewNicFCodeVersionMajor, v->NewNicFCodeVersionMinor));
  line("NIC EFI Version", two(v->NewNicEfiVersionMajor, v->NewNicEfiVersionMinor));
  line("MPI Version", three(v->NewMpiFwVersionMajor, v->NewMpiFwVersionMinor, v->NewMpiFwVersionSubMinor));
  line("EDC Version", three(v->NewEdcFwVersionMajor, v->NewEdcFwVersionMinor, v->NewEdcFwVersionSubMinor));
  return 0;
}

int CNAK7ORevA0ptionROMRegionUpdate(SDMDevice* pDevice, const char* path, std::uint16_t ForceDisableReset) {
  static const char kWho[] = "CNAK7ORevA0ptionROMRegionUpdate";
  // Opened before the null test because fail closes the report, and the missing-adapter exit goes
  // through fail as well.
  open_flow_report(pDevice);
  auto fail = [&](int status, const std::string& message) {
    close_flow_report(status, message);
    TCLILogMessage(kLog, "%s: flash status=%d", kWho, status);
    return status;
  };
  if (pDevice == nullptr) return fail(kNoAdapter, "Unable to locate the specified HBA!");
  const auto chipRevision = static_cast<std::uint32_t>(GetAdapterChipRevision(pDevice));
  std::uint32_t sequence[kK7XSequenceLength];
  InitK7XFlashUpdateSequence(sequence, kK7XSequenceLength, chipRevision);
  const std::string model = model_of(pDevice);
  const unsigned long instance = pDevice->DeviceNumber;
  // Virtual ports are turned away before the file is read or the adapter's layout is queried.
  if (is_virtual(pDevice))
    return fail(kVirtualPort, virtual_port_text("Option is not available with virtual port HBA "
                                                "(%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                                                pDevice));
  const char* name = path != nullptr ? path : "";

  std::vector<std::uint8_t> file;
  {
    std::string refusal;
    if (const int rc = read_flash_image(path, pDevice, file, refusal); rc != 0) return fail(rc, refusal);
  }
  const auto size = static_cast<std::uint32_t>(file.size());

  const CHIPPROPERTY& chip = pDevice->DeviceChipProperty;
  const std::uint16_t ssdid = chip.SubSystemID;
  const std::uint16_t ssvid = chip.SubVendorID;
  sHbaIdentifiers ids{};
  ids.vendorId = ssvid;
  ids.deviceId = ssdid;
  ids.deviceNumber = static_cast<std::uint32_t>(instance);
  ids.region = static_cast<std::uint32_t>(pending_region());
  ids.deviceKXC = chip.DeviceID;
  ids.chipRev = static_cast<std::uint16_t>(chipRevision);
  // At most one byte less than the destination is copied. As ids was zeroed, the last byte remains
  // 0 and ends the string even when the model name fills its source field.
  std::memcpy(ids.acHBAModel, pDevice->DeviceNodeProperty.Model,
              std::min(sizeof ids.acHBAModel - 1, sizeof pDevice->DeviceNodeProperty.Model));

  const LayoutRows layout = read_layout_rows(pDevice, kWho);
  {
    std::string refusal;
    if (const int rc = layout_refusal(layout, instance, refusal); rc != 0) return fail(rc, refusal);
  }
  std::vector<std::uint8_t> image;
  try {
    // The copy has the file's exact size, so one size value bounds the reads from both buffers.
    image.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return fail(kNoMemory, "Unable to allocate memory for read buffer!");
  }

  // What the update keeps of the adapter (the boot code's BIOS settings,
  // the VPD) is read under the adapter's lock, held to the last write: a
  // change another process makes in between is not written over.
  const zvsettings::AdapterLock lock(pDevice);
  if (!lock.held())
    return fail(kRegionUnreadable, format("Unable to read boot code region of adapter %d (%s)!",
                                          static_cast<int>(instance), model.c_str()));
  // The current boot code, whose BIOS settings the new one keeps.
  std::vector<std::uint8_t> old_boot;
  for (const LayoutRow& row : layout.rows) {
    if (row.region != kFcoeBoot) continue;
    try {
      old_boot.assign(row.size, 0);
    } catch (const std::bad_alloc&) {
      return fail(kNoMemory, "Unable to allocate memory for read buffer!");
    }
    // A row of size 0 counts as unreadable, and the flash call is not made with an empty buffer.
    // If the layout has no boot row at all, old_boot stays empty and the plan check sees the
    // missing region.
    if (row.size == 0 ||
        sd_flash_calls().get_region(pDevice->DeviceHandle, 0, old_boot.data(), row.size, kFcoeBoot) != SDMGT_NONE)
      return fail(kRegionUnreadable, format("Unable to read boot code region of adapter %d (%s)!",
                                            static_cast<int>(instance), model.c_str()));
  }

  print_inline("Validating Flash Image File... ");
  MultibootVersions versions{};
  int card = -1;
  int validated = 0;
  // From here each check runs only while status is still 0, so the first failure picks the
  // message. The order matters as well: later steps use the card type and the counts that earlier
  // ones have established.
  int status = ValidateILTImageRegionsToUpdate(file.data(), size, sequence, kK7XSequenceLength, chipRevision);
  if (status == 0) status = ValidateILTImageHeader(ssdid, ssvid, file.data(), size, chipRevision);
  // Every entry inside the file before anything is copied from it.
  if (status == 0 && !entries_inside(file.data(), size)) status = kWrongComponent;
  if (status == 0) {
    card = ILT_K7XCardTypeList_GetMyCardTypeFromCardList(file.data(), size, ssdid, ssvid);
    if (card == -1) status = ILT_RESULT_SHORT_OR_NO_CARD;
  }
  if (status == 0) {
    // Both counts are narrowed to eight signed bits in the same way before they are compared.
    // Narrowing just one side would make equal counts above 127 look different.
    const int expected = static_cast<std::int8_t>(HowManyImagesForCardType(file.data(), size, card));
    validated = static_cast<std::int8_t>(
        ValidateK7XImageComponents(file.data(), size, expected, card, &versions, chipRevision));
    if (validated != expected) status = kWrongFile;
  }
  if (status == 0 &&
      CombineK7XImageComponentsInBuffer(image.data(), file.data(), size, validated, card, ids) != validated) {
    TCLILogMessage(kLog, "%s: Failed to modify all images!", kWho);
    status = kCombineFailed;
  }
  // Measured on the combined image because that is what goes to flash. It has to pass before
  // region_part is used, since that helper relies on boot code plus table fitting its region.
  if (status == 0 && !fits_regions(image.data(), size, card, chipRevision, sequence, layout.rows))
    status = kRegionSize;
  // Each of the seven regions takes exactly one entry of the file, and the
  // adapter has a place for it: counted only after the writes, a shortfall
  // left new boot code beside old firmware.
  PlanCheck plan;
  if (status == 0) {
    // Only the seven written codes are planned. A missing VPD region therefore does not refuse the
    // file; it shows up after the writes as a VPD status.
    plan = check_plan(
        image.data(), size, std::vector<std::uint32_t>(sequence, sequence + kWrites),
        [&](const ILT_Region_t& r, std::uint32_t) { return card_fits(&r, card) && written_entry(r, chipRevision); },
        [&](std::uint32_t code) { return row_of(layout.rows, code) != nullptr; }, [](std::uint32_t) { return true; });
    if (plan.fault != PlanFault::none) status = kUnplanned;
  }
  if (status != 0) {
    print_text("Failed");
    std::string message;
    switch (status) {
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
      case ILT_RESULT_CHIP_REVISION:
        message = "Incorrect flash image (Adapter chip revision does not match with image chip revision)!";
        break;
      case ILT_RESULT_TABLE_VERSION: message = "Incompatible flash image (Unknown flash layout table version)!"; break;
      case kWrongComponent: message = "Invalid flash image (Wrong flash component)!"; break;
      case kRegionSize:
        // The internal negative code is replaced before fail runs, so the report, the log and the
        // caller all see the same public status.
        status = kUpdateFailed;
        message = "Incompatible flash image (Region size mismatched)!";
        break;
      case kUnplanned:
        status = kUpdateFailed;
        message = plan_refusal(plan, instance);
        break;
      // Takes any other code from the checks, such as ILT_RESULT_REGION_TOO_LARGE, and passes its
      // number on unchanged.
      default:
        message = format("Incorrect multiboot image for adapter instance %lu (Invalid SSDID/SSVID)!", instance);
        break;
    }
    return fail(status, message);
  }
  print_text("Success");

  const std::uint32_t table = ILT_Header_GetTableLength(image.data(), size);
  const int entries = ILT_Header_GetNumOfRegionEntries(image.data(), size);
  const bool whole_request = pending_region() == kRegionWhole;
  // The region buffer of an entry: its component in a region of 0xFF, the
  // table behind boot code.
  auto region_part = [&](const ILT_Region_t& r, const LayoutRow& row, std::vector<std::uint8_t>& part) {
    std::uint32_t offset = 0, length = 0;
    if (!ilt_component(size, r, offset, length)) return false;
    try {
      // Bytes not covered by the component or the table stay 0xFF. With a region of 0x10000, a
      // component of 0xF000 and a table of 0x200, the filler starts at 0xF200.
      part.assign(row.size, 0xFF);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (length > row.size) {
      // Only an erased tail gets here (checked above): nothing is lost.
      length = row.size;
      TCLILogMessage(kLog, "%s: Corrected region len=0x%x ", kWho, length);
    }
    std::memcpy(part.data(), image.data() + offset, length);
    // The table goes directly behind the component, not at the region's end. The earlier size
    // check has counted both together, so this copy stays inside the buffer.
    if (boot_code(r.regionType)) std::memcpy(part.data() + length, image.data(), table);
    return true;
  };
  // The adapter's BIOS settings carried into the new boot code before the
  // first write: boot code they cannot be placed in refuses the file whole.
  std::vector<std::uint8_t> boot_part;
  if (const LayoutRow* row = row_of(layout.rows, kFcoeBoot); row != nullptr && whole_request) {
    for (int i = 0; i + 1 < entries; ++i) {
      const ILT_Region_t* r = ILT_Region_GetRegionByIndex(image.data(), size, i);
      if (r == nullptr || r->regionType != kFcoeBoot || !card_fits(r, card)) continue;
      if (!region_part(*r, *row, boot_part))
        return fail(kNoMemory, "Unable to allocate memory for read buffer!");
      // preserve_defaults gets one length for both buffers, so the old boot code must be at least
      // as long as the region. A failure here still leaves the flash untouched.
      if (old_boot.size() < row->size ||
          preserve_defaults(pDevice, old_boot.data(), boot_part.data(), row->size) != DefaultsCarried::carried)
        return fail(kUpdateFailed, format("Unable to preserve BIOS default area of HBA (Instance %d)!",
                                          static_cast<int>(instance)));
    }
  }

  // The port count changes only the wording of the messages, not what is written.
  const bool multi_port = GetNumberOfPortsOnThisHBA(pDevice) > 1;
  if (multi_port)
    print_text(format("Updating Flash on HBA port(s) - %s. Please wait...", model.c_str()));
  else
    print_text(format("Updating Flash on HBA instance %d - %8s. Please wait...", static_cast<int>(instance),
                      model.c_str()));
  // Nothing below reads the file again, so its memory is given back before the slow part begins.
  file.clear();
  file.shrink_to_fit();

  int written = 0;
  // Seven writes are not the update when one region took two of them and
  // another none.
  bool step_written[kWrites] = {};
  bool failed = false;
  bool write_failed = false;
  // The outer loop sets the region order and the inner one searches the table for it, so the order
  // of entries in the file does not matter. The failed flag ends both loops, and no further region
  // is written after an error.
  for (int step = 0; step < kWrites && !failed; ++step) {
    const std::uint32_t code = sequence[step];
    const LayoutRow* row = row_of(layout.rows, code);
    // A region the adapter lacks is passed over; the count then fails.
    if (row == nullptr) {
      TCLILogMessage(kLog, "%s: region 0x%x not in the adapter's layout", kWho, code);
      continue;
    }
    for (int i = 0; i + 1 < entries && whole_request && !failed; ++i) {
      const ILT_Region_t* r = ILT_Region_GetRegionByIndex(image.data(), size, i);
      if (r == nullptr || r->regionType != code || !card_fits(r, card)) continue;
      if (!written_entry(*r, chipRevision)) {
        TCLILogMessage(kLog, "%s: entry %d (0x%x) not for chip revision 0x%x", kWho, i, code, chipRevision);
        continue;
      }
      std::vector<std::uint8_t> part;
      if (code == kFcoeBoot) {
        // Boot code has to come from the buffer prepared before the first write. Building it again
        // from the image would lose the BIOS settings that were carried into it.
        if (boot_part.empty()) continue;
        part = boot_part;
      }
      else if (!region_part(*r, *row, part)) {
        continue;
      }
      int sd = 0;
      switch (code) {
        case kFcoeBoot:
          print_inline("Updating Adapter FCoE Boot Code... ");
          // The call passes the full region size, not the component's length, so the filler is
          // written too and no old bytes are left behind shorter code.
          sd = FCUpdateK7XOptionRom(pDevice, part.data(), code, row->size, ForceDisableReset);
          break;
        case kIscsiBoot:
          print_inline("Updating Adapter iSCSI Boot Code... ");
          sd = FCUpdateK7XOptionRom(pDevice, part.data(), code, row->size, ForceDisableReset);
          break;
        case kNicBoot:
          print_inline("Updating Adapter NIC Boot Code... ");
          sd = EthernetUpdateK7XOptionRom(pDevice, part.data(), code, row->size, ForceDisableReset);
          break;
        case kCrbInit:
          print_inline("Updating Adapter CRBInit... ");
          sd = FCUpdateK7XOptionRom(pDevice, part.data(), code, row->size, ForceDisableReset);
          break;
        case kBootLoader:
          print_inline("Updating Adapter BootLoader... ");
          sd = FCUpdateK7XOptionRom(pDevice, part.data(), code, row->size, ForceDisableReset);
          break;
        case kPegTune:
          print_inline("Updating Adapter PEGTune ... ");
          sd = FCUpdateK7XOptionRom(pDevice, part.data(), code, row->size, ForceDisableReset);
          break;
        // Only the firmware code, 0x74 or 0x97, is left for this case, since the loop stops before
        // the VPD slot.
        default:
          print_inline("Updating Adapter FW... ");
          sd = FCUpdateK7XOptionRom(pDevice, part.data(), code, row->size, ForceDisableReset);
          break;
      }
      if (!failed) {
        if (sd == 0) {
          print_text("Success");
          ++written;
          step_written[step] = true;
        } else {
          print_text("Failed");
          TCLILogMessage(kLog, "%s: region 0x%x write failed (0x%x)", kWho, code, static_cast<unsigned>(sd));
          failed = true;
          write_failed = true;
        }
      }
      zv::sleep_seconds(5);
    }
  }
  zv::sleep_seconds(5);
  // The count and the flags catch different things: a region written twice beside one never
  // written gives seven writes, but one flag is still false.
  const bool every_step = std::all_of(std::begin(step_written), std::end(step_written), [](bool w) { return w; });
  if (failed || written != kWrites || !every_step)
    return fail(kUpdateFailed,
                format("Unable to complete flash update on HBA Instance %d. Not all regions updated (%d of %d).%s",
                       static_cast<int>(instance), written, kWrites, part_image(write_failed || written > 0)));

  // VPD comes last, once all seven regions are in place, so it does not announce versions that
  // were not written. A failure here is kept apart from the flash status: the function still
  // returns 0, and only the message and the log tell of it.
  int vpd_status = 0;
  if (const LayoutRow* vpd = row_of(layout.rows, kVpd)) {
    print_inline("Updating Adapter VPD... ");
    // The versions are those collected while the components were validated, so that step must have
    // run on the same file.
    if (UpdateAndRestoreK7XVPD(pDevice, &versions, vpd->size, ForceDisableReset) == 0) {
      print_text("Success");
    } else {
      print_text("Unsuccessful");
      vpd_status = kVpdFailed;
      TCLILogMessage(kLog, "%s: Unable to update versions in VPD of HBA instance %lu - %s!", kWho, instance,
                     model.c_str());
    }
  } else {
    vpd_status = kNoVpdRegion;
    TCLILogMessage(kLog, "%s: Unable to validate flash layout tables of HBA instance %lu - %s!", kWho, instance,
                   model.c_str());
  }
  const char* reboot =
      "Flash update complete. Changes have been saved to all ports of this HBA. You must reboot in order for the "
      "changes to become effective.";
  std::string message;
  // A VPD problem takes precedence over the reboot notice, so with ForceDisableReset set and a
  // failed VPD update only the error text is reported.
  if (vpd_status != 0)
    message = multi_port ? std::string("Flash update complete with errors (Unable to update VPD version).")
                         : format("Flash update complete on HBA instance %d - %s (Unable to update VPD version).",
                                  static_cast<int>(instance), model.c_str());
  else if (ForceDisableReset != 0)
    message = reboot;
  else
    message = multi_port ? "Flash update complete. Changes have been saved to the HBA port(s)."
                         : "Flash update complete. Changes have been saved to all ports of this HBA.";
  close_flow_report(0, message);
  TCLILogMessage(kLog, "%s: flash status=0 VPD status=%d", kWho, vpd_status);
  return 0;
}

}  // extern "C"
