// The Birch and Cedar converged adapters' update from one multi-region file.
#include "cnaflash/multiboot/convergedflow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "cnaflash/multiboot/cedar.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/cardtype.h"
#include "optrom/flowsupport.h"
#include "optrom/ilt.h"
#include "optrom/k7x.h"
#include "optrom/memo.h"
#include "optrom/pcichain.h"
#include "optrom/regionio.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/clock.h"
#include "zv/safefile.h"

namespace zv::multiboot {

namespace {

using namespace zv::optrom;

constexpr int kLog = 100;
constexpr int kRegionUnreadable = 36;
constexpr int kVpdFailed = 39;
constexpr int kWrongFile = 452;
constexpr int kCombineFailed = 453;
constexpr int kBlankVpd = 166;
constexpr int kNoVpdRegion = 454;
// The validation's own status for a plan that cannot be written whole.
constexpr int kUnplanned = -2;

constexpr std::uint32_t kFcBoot = 0x07;
constexpr std::uint32_t kFcoeBoot = 0xA2;
constexpr std::uint32_t kIscsiBoot = 0x4F;
constexpr std::uint32_t kCrbInit = 0x70;
constexpr std::uint32_t kFcoeFirmware = 0xA4;
constexpr std::uint32_t kConvergedVpd = 0x81;

// How one region of the write order is written.
struct WriteRule {
  std::uint32_t code;
  const char* progress;
  int failure;           // the status logged when the write fails
  bool boot;             // the layout table follows the component
  bool keeps_defaults;   // the adapter's BIOS settings carried into it
  bool revision_checked; // ValidateImageChipRevision decides
};

constexpr WriteRule kRules[] = {
    {0x07, "Updating Adapter FC Boot Code... ", 458, true, true, false},
    {0x2E, "Updating Adapter NIC Boot Code... ", 502, true, false, false},
    {0xA2, "Updating Adapter FCoE Boot Code... ", 458, true, true, false},
    {0x4F, "Updating Adapter iSCSI Boot Code... ", 501, true, false, false},
    {0x70, "Updating Adapter CRBInit... ", 503, false, false, true},
    {0x72, "Updating Adapter BootLoader... ", 504, false, false, false},
    {0x73, "Updating Adapter PEGTune ... ", 500, false, false, false},
    {0xA4, "Updating Adapter FCoE FW... ", 459, false, false, true},
    {0x01, "Updating Adapter FC FW... ", 459, false, false, true},
    {0x97, "Updating Adapter NIC/CNA FW... ", 459, false, false, true},
    {0xB1, "Updating Adapter Reset Sequence... ", 459, false, false, true},
    {0xA3, "Updating Adapter MiniDump Templates... ", 459, false, false, true},
};

const WriteRule* rule_of(std::uint32_t code) {
  for (const WriteRule& r : kRules)
    if (r.code == code) return &r;
  return nullptr;
}

const LayoutRow* row_of(const std::vector<LayoutRow>& rows, std::uint32_t code) {
  for (const LayoutRow& r : rows)
    if (r.region == code) return &r;
  return nullptr;
}

void print_inline(const char* text) {
  if (!bXmlOutPut) tcfxDiagnosticsPrint(text);
}

std::string sd_text(SDMGT_STATUS status) {
  const char* t = SDGetErrorString(status);
  return t != nullptr ? t : "";
}

// The entries of the adapter's card type and chip revision, as both the
// combine and the write loop select them.
bool adapter_entry(const ILT_Region_t* r, int card, std::uint32_t chipRevision) {
  return r != nullptr && CardTypeComapre(r->swapModeCardType, static_cast<std::uint32_t>(card)) != 0 &&
         HwRevComapre(chipRevision, r->chipRevision) != 0;
}

// Whether the loop writes this entry on an adapter of chipRevision.
bool takes_part(const WriteRule& rule, const ILT_Region_t& r, std::uint32_t chipRevision) {
  if (rule.code == kCrbInit && r.chipRevision != 0 && r.chipRevision != chipRevision) return false;
  return !rule.revision_checked || ValidateImageChipRevision(&r, chipRevision) == 0;
}

// Every entry's component inside the file.
bool entries_inside(const std::uint8_t* file, std::uint32_t size) {
  const int entries = ILT_Header_GetNumOfRegionEntries(file, size);
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file, size, i);
    std::uint32_t offset = 0, length = 0;
    if (r == nullptr || !ilt_component(size, *r, offset, length)) return false;
  }
  return true;
}

// Every entry the loop would write fits its flash region (boot code with the
// table behind it): a file is refused whole rather than written cut short.
bool fits_regions(const std::uint8_t* image, std::uint32_t size, int card, std::uint32_t chipRevision,
                  const std::vector<std::uint32_t>& writes, const std::vector<LayoutRow>& rows, const char* who) {
  const std::uint32_t table = ILT_Header_GetTableLength(image, size);
  const int entries = ILT_Header_GetNumOfRegionEntries(image, size);
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(image, size, i);
    if (!adapter_entry(r, card, chipRevision)) continue;
    if (std::find(writes.begin(), writes.end(), r->regionType) == writes.end()) continue;
    const WriteRule* rule = rule_of(r->regionType);
    const LayoutRow* row = row_of(rows, r->regionType);
    std::uint32_t offset = 0, length = 0;
    if (rule == nullptr || row == nullptr || !takes_part(*rule, *r, chipRevision) ||
        !ilt_component(size, *r, offset, length))
      continue;
    const std::uint64_t needed = std::uint64_t{length} + (rule->boot ? table : 0);
    if (needed <= row->size) continue;
    TCLILogMessage(kLog, "%s: region 0x%x needs 0x%llx bytes, has 0x%x", who, row->region,
                   static_cast<unsigned long long>(needed), row->size);
    return false;
  }
  return true;
}

std::string validation_message(int status, unsigned long instance, std::uint16_t ssdid, std::uint16_t ssvid,
                               const char* path) {
  switch (status) {
    case ILT_RESULT_NOT_ILT:
      return format("File signature or layout does not match with current adapter (Instance=%lu ssdid=0x%x "
                    "ssvid=0x%x)!",
                    instance, ssdid, ssvid);
    case ILT_RESULT_SHORT_OR_NO_CARD:
    case kWrongFile:
      return format("Selected flash image file does not match with current adapter (Instance=%lu ssdid=0x%x "
                    "ssvid=0x%x)!",
                    instance, ssdid, ssvid);
    case kCombineFailed: return format("Failed to modify multiboot image file '%s'!", path);
    case ILT_RESULT_CHIP_REVISION:
      return "Incorrect flash image (Adapter chip revision does not match with image chip revision)!";
    case ILT_RESULT_TABLE_VERSION: return "Incompatible flash image (Unknown flash layout table version)!";
    case ILT_RESULT_UNREADABLE_ENTRY: return "Invalid flash image (Wrong flash component)!";
    case ILT_RESULT_REGION_TOO_LARGE: return "Incompatible flash image (Region size mismatched)!";
    default: return format("Incorrect multiboot image for adapter instance %lu (Invalid SSDID/SSVID)!", instance);
  }
}

}  // namespace

int run_converged_update(const ConvergedFlow& flow, SDMDevice* pDevice, const char* path,
                         std::uint16_t ForceDisableReset) {
  const char* who = flow.who;
  open_flow_report(pDevice);
  auto fail = [&](int status, const std::string& message) {
    close_flow_report(status, message);
    TCLILogMessage(kLog, "%s: exit (FlashUpdStat=%d, VpdUpdStat=%d)", who, status, 0);
    return status;
  };
  if (pDevice == nullptr) return fail(kNoAdapter, "Unable to locate the specified HBA!");
  if (flow.birch) TCLILogMessage(kLog, "%s: ForceDisableReset=%u", who, ForceDisableReset);
  const auto chipRevision = static_cast<std::uint32_t>(GetAdapterChipRevision(pDevice));
  std::vector<std::uint32_t> sequence(static_cast<std::size_t>(flow.sequence_length), 0);
  flow.init_sequence(sequence.data(), flow.sequence_length, chipRevision);
  const std::string model = model_of(pDevice);
  const unsigned long instance = pDevice->DeviceNumber;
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
  const std::int32_t request = request_region(kRegionWhole);
  sHbaIdentifiers ids{};
  ids.vendorId = ssvid;
  ids.deviceId = ssdid;
  ids.deviceNumber = static_cast<std::uint32_t>(instance);
  ids.region = static_cast<std::uint32_t>(request);
  ids.deviceKXC = chip.DeviceID;
  ids.chipRev = static_cast<std::uint16_t>(chipRevision);
  std::memcpy(ids.acHBAModel, pDevice->DeviceNodeProperty.Model,
              std::min(sizeof ids.acHBAModel - 1, sizeof pDevice->DeviceNodeProperty.Model));

  const LayoutRows layout = read_layout_rows(pDevice, who);
  {
    std::string refusal;
    if (const int rc = layout_refusal(layout, instance, refusal); rc != 0) return fail(rc, refusal);
  }
  std::vector<std::uint8_t> image;
  try {
    image.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return fail(kNoMemory, "Unable to allocate memory for read buffer!");
  }

  // What the update keeps of the adapter (the boot code's BIOS settings,
  // the VPD) is read under the adapter's lock, held to the last write: a
  // change another process makes in between is not written over.
  const zvsettings::AdapterLock lock(pDevice);
  if (!lock.held())
    return fail(kRegionUnreadable, format("Unable to read FC boot code region of adapter %d (%s)!",
                                          static_cast<int>(instance), model.c_str()));
  // The current boot code, whose BIOS settings the new one keeps.
  std::vector<std::uint8_t> saved_fc, saved_fcoe;
  for (const LayoutRow& row : layout.rows) {
    TCLILogMessage(kLog, "%s: layout region 0x%x size 0x%x", who, row.region, row.size);
    const bool fc = flow.birch && row.region == kFcBoot;
    if (!fc && row.region != kFcoeBoot) continue;
    std::vector<std::uint8_t>& saved = fc ? saved_fc : saved_fcoe;
    try {
      saved.assign(row.size, 0);
    } catch (const std::bad_alloc&) {
      return fail(kNoMemory, "Unable to allocate memory for read buffer!");
    }
    if (row.size == 0 ||
        sd_flash_calls().get_region(pDevice->DeviceHandle, 0, saved.data(), row.size, row.region) != SDMGT_NONE)
      return fail(kRegionUnreadable,
                  format(fc ? "Unable to read FC boot code region of adapter %d (%s)!"
                            : "Unable to read FCoE boot code region of adapter %d (%s)!",
                         static_cast<int>(instance), model.c_str()));
  }

  // The regions the loop writes: the order without the VPDs.
  std::vector<std::uint32_t> writes;
  for (std::uint32_t code : sequence)
    if (rule_of(code) != nullptr) writes.push_back(code);

  print_inline("Validating Flash Image File... ");
  MultibootVersions versions{};
  int card = -1;
  int validated = 0;
  int status = 0;
  // A table its file cannot hold is not read at all.
  if (ILT_Header_CompareSignature(file.data(), size) && !ilt_table_fits(file.data(), size))
    status = ILT_RESULT_SHORT_OR_NO_CARD;
  if (status == 0)
    status = flow.regions_to_update(file.data(), size, sequence.data(), flow.regions_checked, chipRevision);
  if (status == 0) status = flow.header(ssdid, ssvid, file.data(), size, chipRevision);
  // Every entry inside the file before anything is copied from it.
  if (status == 0 && !entries_inside(file.data(), size)) status = ILT_RESULT_UNREADABLE_ENTRY;
  if (status == 0) {
    card = ILT_BirchCardTypeList_GetMyCardTypeFromCardList(file.data(), size, ssdid, ssvid);
    if (card == -1) status = ILT_RESULT_SHORT_OR_NO_CARD;
  }
  if (status == 0) {
    const int expected = static_cast<std::int8_t>(HowManyImagesForCardTypeGeneric(file.data(), size, card, chipRevision));
    validated = static_cast<std::int8_t>(flow.components(file.data(), size, expected, card, &versions, chipRevision));
    if (validated != expected) status = kWrongFile;
  }
  if (status == 0 &&
      flow.combine(image.data(), file.data(), size, validated, card, ids, chipRevision) != validated) {
    TCLILogMessage(kLog, "%s: Failed to modify all images!", who);
    status = kCombineFailed;
  }
  if (status == 0 && !flow.birch)
    for (std::uint32_t code : sequence) {
      const LayoutRow* row = row_of(layout.rows, code);
      if (row == nullptr) continue;
      if (ValidateILTRegionLen(image.data(), size, code, row->size) == ILT_RESULT_REGION_TOO_LARGE) {
        status = ILT_RESULT_REGION_TOO_LARGE;
        break;
      }
    }
  if (status == 0 && !fits_regions(image.data(), size, card, chipRevision, writes, layout.rows, who))
    status = ILT_RESULT_REGION_TOO_LARGE;
  // A region of the order takes at most one entry of the file, and only
  // where the adapter has a place for it: found after the writes, a second
  // entry or a missing place left part of the image written. A region
  // without an entry is passed over, as the family's rules allow.
  PlanCheck plan;
  if (status == 0) {
    plan = check_plan(
        image.data(), size, writes,
        [&](const ILT_Region_t& r, std::uint32_t code) {
          return adapter_entry(&r, card, chipRevision) && takes_part(*rule_of(code), r, chipRevision);
        },
        [&](std::uint32_t code) { return row_of(layout.rows, code) != nullptr; }, [](std::uint32_t) { return false; });
    if (plan.fault != PlanFault::none) status = kUnplanned;
  }
  if (status != 0) {
    print_text("Failed");
    const std::string message =
        status == kUnplanned ? plan_refusal(plan, instance) : validation_message(status, instance, ssdid, ssvid, name);
    const bool own_message = status == ILT_RESULT_NOT_ILT || status == ILT_RESULT_SHORT_OR_NO_CARD ||
                             status == kWrongFile || status == kCombineFailed ||
                             status == ILT_RESULT_CHIP_REVISION || status == ILT_RESULT_TABLE_VERSION ||
                             status == ILT_RESULT_UNREADABLE_ENTRY;
    // A region too large is a failed update; so is, on Cedar, any status
    // without a message of its own.
    if (status == ILT_RESULT_REGION_TOO_LARGE || status == kUnplanned || (!flow.birch && !own_message))
      status = kUpdateFailed;
    return fail(status, message);
  }
  print_text("Success");

  // partly: a write failed, or writes went through before the update stopped.
  const auto not_all = [&](int written, bool partly) {
    return fail(kUpdateFailed,
                format("Unable to complete flash update on HBA Instance %d. Not all regions updated (%d of %d).%s",
                       static_cast<int>(instance), written, flow.required, part_image(partly)));
  };
  // Only a whole update writes: a partial request is refused before the
  // first write rather than reported done with nothing written.
  if (request != kRegionWhole) {
    TCLILogMessage(kLog, "%s: request region 0x%x is not a whole update", who, static_cast<unsigned>(request));
    return not_all(0, false);
  }

  const bool multi_port = GetNumberOfPortsOnThisHBA(pDevice) > 1;
  if (multi_port)
    print_text(format("Updating Flash on HBA port(s) - %s. Please wait...", model.c_str()));
  else
    print_text(format("Updating Flash on HBA instance %d - %8s. Please wait...", static_cast<int>(instance),
                      model.c_str()));
  file.clear();
  file.shrink_to_fit();

  const std::uint32_t table = ILT_Header_GetTableLength(image.data(), size);
  const int entries = ILT_Header_GetNumOfRegionEntries(image.data(), size);
  // The region buffer of an entry: its component in a region of 0xFF, the
  // table behind boot code. False when it does not fit (measured before) or
  // cannot be had.
  auto region_part = [&](const WriteRule& rule, const ILT_Region_t& r, const LayoutRow& row,
                         std::vector<std::uint8_t>& part) {
    std::uint32_t offset = 0, length = 0;
    if (!ilt_component(size, r, offset, length)) return false;
    if (std::uint64_t{length} + (rule.boot ? table : 0) > row.size) return false;
    try {
      part.assign(row.size, 0xFF);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::memcpy(part.data(), image.data() + offset, length);
    if (rule.boot) std::memcpy(part.data() + length, image.data(), table);
    return true;
  };
  // The adapter's BIOS settings carried into each new boot code before the
  // first write: boot code they cannot be placed in refuses the file whole,
  // rather than after the regions before it were written.
  std::map<std::uint32_t, std::vector<std::uint8_t>> boot_parts;
  for (std::uint32_t code : writes) {
    const WriteRule& rule = *rule_of(code);
    const LayoutRow* row = row_of(layout.rows, code);
    if (!rule.keeps_defaults || row == nullptr) continue;
    for (int i = 0; i + 1 < entries; ++i) {
      const ILT_Region_t* r = ILT_Region_GetRegionByIndex(image.data(), size, i);
      if (r == nullptr || r->regionType != code || !adapter_entry(r, card, chipRevision)) continue;
      std::vector<std::uint8_t>& part = boot_parts[code];
      if (!region_part(rule, *r, *row, part)) return fail(kNoMemory, "Unable to allocate memory for read buffer!");
      const std::vector<std::uint8_t>& saved = code == kFcBoot ? saved_fc : saved_fcoe;
      if (saved.size() < row->size ||
          preserve_defaults(pDevice, saved.data(), part.data(), row->size) != DefaultsCarried::carried) {
        TCLILogMessage(kLog, "%s: BIOS defaults of region 0x%x not carried over", who, code);
        return fail(kUpdateFailed, format("Unable to preserve BIOS default area of HBA (Instance %d)!",
                                          static_cast<int>(instance)));
      }
    }
  }

  std::uint16_t force = ForceDisableReset;
  bool reboot = ForceDisableReset != 0;
  int written = 0;
  int flash_status = 0;
  bool write_failed = false;
  for (std::uint32_t code : writes) {
    if (flash_status != 0) break;
    const WriteRule& rule = *rule_of(code);
    const LayoutRow* row = row_of(layout.rows, code);
    if (row == nullptr) {
      TCLILogMessage(kLog, "%s: region 0x%x not in the adapter's layout", who, code);
      continue;
    }
    for (int i = 0; i + 1 < entries && flash_status == 0; ++i) {
      const ILT_Region_t* r = ILT_Region_GetRegionByIndex(image.data(), size, i);
      if (r == nullptr || r->regionType != code || !adapter_entry(r, card, chipRevision)) continue;
      if (!takes_part(rule, *r, chipRevision)) {
        TCLILogMessage(kLog, "%s: entry %d (0x%x) not for chip revision 0x%x", who, i, code, chipRevision);
        continue;
      }
      std::vector<std::uint8_t> part;
      if (rule.keeps_defaults) {
        // Carried over before the first write; the plan holds one entry.
        const auto kept = boot_parts.find(code);
        if (kept == boot_parts.end()) continue;
        part = kept->second;
      } else if (!region_part(rule, *r, *row, part)) {
        continue;
      }
      print_inline(rule.progress);
      SDMGT_STATUS sd;
      if (flow.birch && code != kFcoeFirmware)
        sd = AppUpdateOptionRomEx3(pDevice, part.data(), code, row->size, &force);
      else
        sd = AppUpdateOptionRomEx2(pDevice, part.data(), code, row->size, force);
      if (sd == SDMGT_NONE || sd == SDMGT_UPDATED_NOT_ACTIVATED) {
        print_text("Success");
        if (sd == SDMGT_UPDATED_NOT_ACTIVATED) reboot = true;
        ++written;
      } else {
        print_text("Failed");
        TCLILogMessage(kLog, "%s: region 0x%x write failed with %d (0x%x) (%s)", who, code, rule.failure,
                       static_cast<unsigned>(sd), sd_text(sd).c_str());
        flash_status = rule.failure;
        write_failed = true;
      }
      zv::sleep_seconds(flow.birch && code == kIscsiBoot ? 10 : 5);
    }
  }
  zv::sleep_seconds(flow.birch ? 10 : 5);
  TCLILogMessage(kLog, "%s: %d regions updated of %d required, status %d", who, written, flow.required,
                 flash_status);
  // Fewer writes than required are skipped entries; none at all is a file
  // with nothing for this adapter, whose versions must not reach the VPDs.
  if (flash_status != 0 || written > flow.required || written == 0)
    return not_all(written, write_failed || written > 0);

  if (!flow.birch) reboot = ForceDisableReset != 0;
  int vpd_status = 0;
  if (flow.birch) UpdateFlashMemoBlockRegion(pDevice, &versions);
  // A blank NIC/CNA VPD has no version to refresh: Birch shows "N/A" and
  // goes on; Cedar reports it. A VPD region the layout lacks cannot take the
  // new versions either. The first real failure is what counts.
  if (const LayoutRow* vpd = row_of(layout.rows, kConvergedVpd)) {
    print_inline("Updating Adapter NIC/CNA VPD... ");
    const int rc = UpdateAndRestoreK7XVPD(pDevice, &versions, vpd->size, force);
    if (rc == 0) {
      print_text("Success");
    } else if (rc == kBlankVpd) {
      print_text("N/A");
      if (!flow.birch) vpd_status = kBlankVpd;
    } else {
      print_text("Unsuccessful");
      vpd_status = kVpdFailed;
    }
  } else {
    TCLILogMessage(kLog, "%s: no NIC/CNA VPD region (%d)", who, kNoVpdRegion);
    vpd_status = kNoVpdRegion;
  }
  if (flow.birch) {
    zv::sleep_seconds(5);
    for (std::uint32_t code : {0x14u, 0x16u}) {
      if (const LayoutRow* vpd = row_of(layout.rows, code)) {
        print_inline("Updating Adapter FC VPD... ");
        if (UpdateAndRestoreBirchFcVPD(pDevice, &versions, vpd->size, code, force) == 0) {
          print_text("Success");
        } else {
          print_text("Unsuccessful");
          if (vpd_status == 0) vpd_status = kVpdFailed;
        }
      } else {
        TCLILogMessage(kLog, "%s: no FC VPD region 0x%x (%d)", who, code, kNoVpdRegion);
        if (vpd_status == 0) vpd_status = kNoVpdRegion;
      }
      if (code == 0x14u) zv::sleep_seconds(5);
    }
    UpdateVpdRetCode(vpd_status);
  }

  const char* reboot_text =
      "Flash update complete. Changes have been saved to all ports of this HBA. You must reboot in order for the "
      "changes to become effective.";
  std::string message;
  if (vpd_status != 0)
    message = multi_port ? std::string("Flash update complete with errors (Unable to update VPD version).")
                         : format("Flash update complete on HBA instance %d - %s (Unable to update VPD version).",
                                  static_cast<int>(instance), model.c_str());
  else if (reboot)
    message = reboot_text;
  else
    message = multi_port ? "Flash update complete. Changes have been saved to the HBA port(s)."
                         : "Flash update complete. Changes have been saved to all ports of this HBA.";
  close_flow_report(0, message);
  TCLILogMessage(kLog, "%s: exit (FlashUpdStat=%d, VpdUpdStat=%d)", who, 0, vpd_status);
  return 0;
}

const ConvergedFlow kBirchFlow{"CNABirchOptionROMRegionUpdate",
                               kBirchSequenceLength,
                               InitBirchPFlashUpdateSequence,
                               11,
                               10,
                               ValidateBirchILTImageRegionsToUpdate,
                               ValidateBirchILTImageHeader,
                               ValidateBirchImageComponents,
                               CombineBirchImageComponentsInBuffer,
                               true};

const ConvergedFlow kCedarFlow{"CNACedarOptionROMRegionUpdate",
                               kCedarSequenceLength,
                               InitCedarFlashUpdateSequence,
                               9,
                               kCedarRequiredRegions,
                               ValidateCedarILTImageRegionsToUpdate,
                               ValidateCedarILTImageHeader,
                               ValidateCedarImageComponents,
                               CombineCedarImageComponentsInBuffer,
                               false};

}  // namespace zv::multiboot

extern "C" {

int CNABirchOptionROMRegionUpdate(SDMDevice* device, const char* path, std::uint16_t ForceDisableReset) {
  return zv::multiboot::run_converged_update(zv::multiboot::kBirchFlow, device, path, ForceDisableReset);
}

int CNACedarOptionROMRegionUpdate(SDMDevice* device, const char* path, std::uint16_t ForceDisableReset) {
  return zv::multiboot::run_converged_update(zv::multiboot::kCedarFlow, device, path, ForceDisableReset);
}

}  // extern "C"
