// The Dorrit boards' combiner and offline update, and what the online
// update shares with it.
#include "cnaflash/multiboot/dorrit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "cnaflash/multiboot/dorrit_run.h"
#include "cnaflash/multiboot/mfgregion.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/cardtype.h"
#include "optrom/dorrit.h"
#include "optrom/flowsupport.h"
#include "optrom/ilt.h"
#include "optrom/imagestatus.h"
#include "optrom/k7x.h"
#include "optrom/memo.h"
#include "optrom/pcichain.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "zv/clock.h"
#include "zv/safefile.h"

namespace zv::multiboot {

// Plans the image-status records for an update that writes the primary set. Masks are 1 for
// active, 0 for inactive and 2 for no valid header. The caller rewrites the records when rewrite
// is set, marking the primary active, and the generations chosen here are meant to put it ahead of
// the secondary.
StatusPlan offline_status_plan(std::uint8_t pm, std::uint8_t sm, std::uint16_t p, std::uint16_t s) {
  StatusPlan plan{false, 1, p, s};
  // With a header missing, or with the primary already the active set, the records stay as they
  // are and the region writes alone do the update.
  if (pm == 2 || sm == 2 || (pm == 1 && sm == 0)) return plan;
  plan.rewrite = true;
  // The adapter runs the secondary set, so the primary takes over its generation and the secondary
  // drops one below. With primary 3 and secondary 7 the result is primary 7, secondary 6.
  if (pm == 0 && sm == 1) {
    plan.primary = s;
    plan.secondary = static_cast<std::uint16_t>(s - 1);
  } else if (s > p) {
    plan.primary = s;
    plan.secondary = static_cast<std::uint16_t>(s - 1);
  } else if (s == p) {
    // Equal generations would leave neither set ahead, so the primary moves up one: 4 and 4 become
    // 5 and 4. When the primary is already higher, both numbers stay and the rewrite just changes
    // the active bits.
    plan.primary = static_cast<std::uint16_t>(p + 1);
  }
  // 0xFFFF is not used as a generation. The count starts over at 1 and 0, which keeps the primary
  // ahead: two records at 0xFFFE would give 0xFFFF and so end as 1 and 0.
  if (plan.primary == 0xFFFF) {
    plan.primary = 1;
    plan.secondary = 0;
  }
  return plan;
}

// Chooses the set an online update writes, which is the one the masks and generations show as not
// in use, and gives it a generation above the other's. The masks have the same meaning as in
// offline_status_plan, but here the records are to be rewritten in every case.
StatusPlan online_status_plan(std::uint8_t pm, std::uint8_t sm, std::uint16_t p, std::uint16_t s) {
  StatusPlan plan{true, 1, p, s};
  // Lowering a generation of 0 would wrap to the highest one and give the
  // set written generation 0, below the set it replaces.
  const auto lower = [](std::uint16_t g) { return static_cast<std::uint16_t>(g == 0 ? 0 : g - 1); };
  // With a header missing, the plan stays with set 1. Lowering the secondary first keeps it behind
  // the primary: 4 and 4 become primary 5, secondary 3.
  if (pm == 2 || sm == 2) {
    s = lower(s);
  } else if (pm == 1 && sm == 0) {
    // The primary is running, so the secondary is written. With primary 5 and secondary 4 the
    // secondary gets 6.
    plan.set = 2;
  } else if (pm == 0 && sm == 1) {
    plan.set = 1;
  } else if (s < p) {
    // The masks are equal here and do not decide, so the set with the higher generation counts as
    // the current one and the other is written. A higher secondary needs no branch, because the
    // plan starts out with set 1.
    plan.set = 2;
  } else if (s == p) {
    s = lower(s);
  }
  if (plan.set == 1) {
    // One more than the higher of the two generations, so that the set being written comes out
    // ahead whichever was ahead before: primary 5 and secondary 6 give primary 7.
    p = static_cast<std::uint16_t>(s > p ? s + 1 : p + 1);
    // At the top of the range both numbers are restarted together. Restarting just the written set
    // at 1 would put it far below the other.
    if (p == 0xFFFF) p = 1, s = 0;
  } else {
    s = static_cast<std::uint16_t>(s > p ? s + 1 : p + 1);
    if (s == 0xFFFF) s = 1, p = 0;
  }
  plan.primary = p;
  plan.secondary = s;
  return plan;
}

namespace dorrit {

using namespace zv::optrom;

namespace {

constexpr int kLog = 100;
// Used for more than a failed boot code read: offline_update also returns it when the adapter's
// lock is not obtained and when the active set cannot be determined.
constexpr int kRegionUnreadable = 36;
constexpr int kNoCard = 520;
constexpr int kCombineFailed = 521;
// The number of components that passed validation differs from the number the file holds for this
// card and chip revision.
constexpr int kWrongFile = 522;
// Validation's own status for a set the file or the layout cannot fill.
constexpr int kSetUnfilled = -5;
constexpr std::uint16_t kDorritTableVersion = 4;

// Checks that each table entry names a range within the file, so that later copies do not read
// past its end. The loop stops before the last entry, as do the other loops over the table here,
// and a table of no entries or one passes.
bool entries_inside(const std::uint8_t* file, std::uint32_t size) {
  const int entries = ILT_Header_GetNumOfRegionEntries(file, size);
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* r = ILT_Region_GetRegionByIndex(file, size, i);
    std::uint32_t offset = 0, length = 0;
    if (r == nullptr || !ilt_component(size, *r, offset, length)) return false;
  }
  return true;
}

}  // namespace

// Finds the layout row of a region code, or null if the flash has no such region. The pointer
// leads into r.layout, so it holds just until that vector changes; read_layout fills it before the
// first lookup.
const LayoutRow* row_of(const Run& r, std::uint32_t code) {
  for (const LayoutRow& row : r.layout)
    if (row.region == code) return &row;
  return nullptr;
}

// Progress text is kept out of XML output, where loose words between the elements would break the
// document.
void print_inline(const char* text) {
  if (!bXmlOutPut) tcfxDiagnosticsPrint(text);
}

// A std::string must not be built from a null pointer, so a status without a text gives an empty
// string.
std::string sd_text(unsigned status) {
  const char* t = SDGetErrorString(status);
  return t != nullptr ? t : "";
}

// Loads the file and sets up a zeroed buffer of the same size beside it. validate fills that
// buffer with the combined image, and the region writes take their bytes from there and not from
// the file as read.
int read_file(Run& r, std::string& message) {
  if (const int rc = read_flash_image(r.path.c_str(), r.device, r.file, message); rc != 0) return rc;
  try {
    r.image.assign(r.file.size(), 0);
  } catch (const std::bad_alloc&) {
    message = "Unable to allocate memory for read buffer!";
    return kNoMemory;
  }
  r.size = static_cast<std::uint32_t>(r.file.size());
  return 0;
}

// Copies region codes and sizes from the driver's block into r.layout, so that the block can be
// freed here and the rest of the update works from its own copy.
int read_layout(Run& r, std::string& message) {
  SDM_OPT_ROM_LAYOUT* layout = nullptr;
  std::uint32_t ignored = 0;
  const int rc = GetOptionRomRegionLayout(r.device, &layout, SDM_OPT_ROM_REGION_ALL, &ignored);
  if (rc == 0 && layout != nullptr) {
    // The block holds the rows its count says: the reader keeps the count to
    // what it allocated, whatever the driver's second answer claimed.
    const std::uint32_t rows = std::min<std::uint32_t>(layout->NoOfRegions, kMaxLayoutRegions);
    for (std::uint32_t i = 0; i < rows; ++i)
      r.layout.push_back(LayoutRow{i, layout->Region[i].Region, layout->Region[i].Size});
  }
  // The block is released on the failure path too, since a call that fails may still have handed
  // one back.
  if (layout != nullptr) CoreFree(layout);
  if (rc != 0) {
    // Running out of memory has its own text; other failures are reported as a layout that could
    // not be validated. The status is returned unchanged either way.
    message = rc == kNoMemory ? std::string("Unable to allocate memory for read buffer!")
                              : format("Unable to validate flash layout tables of HBA instance %lu - %s!", r.instance,
                                       r.model.c_str());
    return rc;
  }
  return 0;
}

// Reads the adapter's present boot code, the source of the BIOS settings that carry_defaults puts
// into the new one. A board without the region is no error: saved_boot stays empty, and the later
// steps take that as nothing to preserve.
int save_boot(Run& r, std::uint32_t region, std::string& message) {
  const LayoutRow* row = row_of(r, region);
  if (row == nullptr) return 0;
  try {
    r.saved_boot.assign(row->size, 0);
  } catch (const std::bad_alloc&) {
    message = "Unable to allocate memory for read buffer!";
    return kNoMemory;
  }
  // A row of size 0 counts as a failed read and is caught before the driver is called with an
  // empty buffer.
  if (row->size == 0 || sd_flash_calls().get_region(static_cast<int>(r.device->DeviceHandle), 0, r.saved_boot.data(),
                                                    row->size, region) != SDMGT_NONE) {
    message = format("Unable to read FC boot code region of adapter %d (%s)!", static_cast<int>(r.instance),
                     r.model.c_str());
    return kRegionUnreadable;
  }
  return 0;
}

// Reads both image-status records as far as they can be had. A region that is absent, too small
// for a header or unreadable leaves its status vector empty and its mask and generation as they
// were; the callers judge what that means, so nothing is returned.
void read_status(Run& r) {
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t code = i == 0 ? kImageStatusPrimary : kImageStatusSecondary;
    std::uint32_t size = 0;
    r.status[i].clear();
    if (GetOptionROMRegionSize(r.device, code, &size) != 0 || size < sizeof(ImageStatusHeader)) continue;
    std::vector<std::uint8_t> buffer;
    try {
      buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
      continue;
    }
    // The buffer is moved into the Run just after a successful read, so an empty status vector
    // means that no record was obtained.
    if (read_region(r.device, buffer.data(), size, code) != 0) continue;
    r.status[i] = std::move(buffer);
    std::uint8_t* header = r.status[i].data();
    if (isImageStatusRegionValid(header) != 0) {
      r.mask[i] = static_cast<std::uint8_t>(getImageStatusMask(header));
      r.generation[i] = getImageStatusGenerationNumber(header);
    } else if (i == 1) {
      // A secondary record without a valid header is reset in memory, which gives the plan and a
      // later rewrite a well-formed header to start from. The flash is not touched here, and the
      // mask is left alone.
      resetImageStatusHeader(&header, 2);
      r.generation[i] = getImageStatusGenerationNumber(header);
    }
  }
  TCLILogMessage(kLog, "%s: image status primary %u/%u secondary %u/%u", r.who, r.mask[0], r.generation[0],
                 r.mask[1], r.generation[1]);
}

// Edits a status header in memory: bit 0 of the first byte is the active flag, and the next two
// bytes hold the generation, low byte first, so 0x0102 is stored as 02 01. A null gen keeps the
// generation. A vector too short for a header is left unchanged.
void mark_status(std::vector<std::uint8_t>& header, bool active, const std::uint16_t* gen) {
  if (header.size() < sizeof(ImageStatusHeader)) return;
  header[0] = static_cast<std::uint8_t>(active ? header[0] | 1 : header[0] & ~1);
  if (gen != nullptr) {
    header[1] = static_cast<std::uint8_t>(*gen);
    header[2] = static_cast<std::uint8_t>(*gen >> 8);
  }
  // The checksum is computed last because it has to cover the flag and the generation just set; a
  // later edit to the header needs it computed again.
  calcImageStatusChecksum(header.data(), sizeof(ImageStatusHeader), 8);
}

bool applies(const Run& r, const ILT_Region_t* entry) {
  return entry != nullptr && CardTypeComapre(entry->swapModeCardType, static_cast<std::uint32_t>(r.card)) != 0 &&
         HwRevComapre(r.chip_revision, entry->chipRevision) != 0;
}

namespace {

// Whether the writer w writes the entry as code's image on this adapter.
bool writes_entry(const Run& r, const ILT_Region_t* e, std::uint32_t code, const Writer& w) {
  return applies(r, e) && e->regionType == code &&
         (!w.revision_checked || ValidateImageChipRevision(e, r.chip_revision) == 0);
}

// Each row gives the region code, the progress text, the status returned when the write fails, and
// whether the image's chip revision is checked. The order of the rows has no effect on the order
// of writing, which follows r.sequence.
constexpr Writer kWriters[] = {
    {0x9E, "Updating Adapter Signature... ", 510, false},
    {0xE1, "Updating Adapter Extended MPI Fw ... ", 511, true},
    {0xD3, "Updating Adapter MPI Fw ... ", 511, true},
    {0xD1, "Updating Adapter PEP Fw... ", 511, true},
    {0x07, "Updating Adapter FC Boot Code... ", 458, false},
    {0x01, "Updating Adapter FC RISC Fw... ", 459, true},
};
// The online update's row for region 0xD1. It differs from the one in kWriters just in its failure
// status, 512 in place of 511.
constexpr Writer kOnlinePep{0xD1, "Updating Adapter PEP Fw... ", 512, true};

// Every entry the region stage would write fits its flash region, boot code
// with the table behind it: a file is refused whole rather than cut short.
bool fits_regions(const Run& r, std::uint32_t set) {
  const std::uint32_t table = ILT_Header_GetTableLength(r.image.data(), r.size);
  const int entries = ILT_Header_GetNumOfRegionEntries(r.image.data(), r.size);
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* e = ILT_Region_GetRegionByIndex(r.image.data(), r.size, i);
    // Entries for other cards, or of a type the region stage has no writer for, are not written
    // and so cannot make the file unfit.
    if (!applies(r, e) || writer_of(e->regionType, false) == nullptr) continue;
    if (std::find(std::begin(r.sequence), std::end(r.sequence), e->regionType) == std::end(r.sequence)) continue;
    const LayoutRow* source = row_of(r, e->regionType);
    if (source == nullptr) continue;
    const LayoutRow* target = row_of(r, GetActualRegionToUpdate(e->regionType, nullptr, set));
    std::uint32_t offset = 0, length = 0;
    if (target == nullptr || !ilt_component(r.size, *e, offset, length)) continue;
    // The sum is taken in 64 bits so that a large length plus the table cannot wrap to a small
    // number. Boot code of 0x7FE00 bytes with a table of 0x400 needs 0x80200 and is refused for a
    // region of 0x80000.
    const std::uint64_t needed = std::uint64_t{length} + (e->regionType == 0x07 ? table : 0);
    // The smaller of the two regions is the limit, so the image fits both the region the file
    // names and the one the chosen set maps it to.
    if (needed <= std::min(source->size, target->size)) continue;
    TCLILogMessage(kLog, "%s: region 0x%x needs 0x%llx bytes", r.who, target->region,
                   static_cast<unsigned long long>(needed));
    return false;
  }
  return true;
}

// The regions the update writes: each code of the order that has a writer
// and that the board's flash holds, as the set's region. Each must have its
// place in the layout and an entry of the file its writer takes, or the set
// could only be written in part.
bool plan_set(Run& r, std::uint32_t set) {
  r.planned.clear();
  const int entries = ILT_Header_GetNumOfRegionEntries(r.image.data(), r.size);
  for (std::uint32_t code : r.sequence) {
    const Writer* w = writer_of(code, false);
    if (code == 0 || w == nullptr) continue;
    const std::uint32_t target = GetActualRegionToUpdate(code, nullptr, set);
    // The same test that entry_part applies when writing, so a region planned here has an entry
    // the writer will accept.
    bool in_file = false;
    for (int i = 0; i + 1 < entries && !in_file; ++i)
      in_file = writes_entry(r, ILT_Region_GetRegionByIndex(r.image.data(), r.size, i), code, *w);
    // A region the board's flash lacks is passed over, unless the file
    // carries an image for it: that image would be left out of the set.
    if (row_of(r, code) == nullptr) {
      // Neither the board nor the file has this region, so leaving it out does not make the set
      // incomplete.
      if (!in_file) continue;
      r.unplaced = code;
      r.unplaced_in_layout = true;
      TCLILogMessage(kLog, "%s: region 0x%x is not in the flash layout", r.who, code);
      return false;
    }
    if (row_of(r, target) == nullptr || !in_file) {
      r.unplaced = target;
      // Both causes can hold at once; the missing layout row is then the one reported.
      r.unplaced_in_layout = row_of(r, target) == nullptr;
      TCLILogMessage(kLog, "%s: region 0x%x of set %u %s", r.who, target, set,
                     r.unplaced_in_layout ? "is not in the flash layout" : "has no entry in the file");
      return false;
    }
    r.planned.push_back(target);
  }
  return true;
}

// The adapter's BIOS settings carried into each boot code entry the set
// takes, before the first write: boot code they cannot be placed in
// refuses the file whole. 0 or kDefaultsLost.
int carry_defaults(Run& r, std::uint32_t set) {
  r.boot_parts.clear();
  const Writer* w = writer_of(0x07, false);
  const LayoutRow* row = row_of(r, GetActualRegionToUpdate(0x07, nullptr, set));
  if (w == nullptr || row == nullptr || r.saved_boot.empty()) return 0;
  const int entries = ILT_Header_GetNumOfRegionEntries(r.image.data(), r.size);
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* e = ILT_Region_GetRegionByIndex(r.image.data(), r.size, i);
    if (!writes_entry(r, e, 0x07, *w)) continue;
    std::vector<std::uint8_t> part;
    if (const int got = region_buffer(r, *e, 0x07, row->size, part); got == kNoMemory) return kNoMemory;
    // An entry for which region_buffer gave no buffer is skipped here; entry_part meets the same
    // result when its turn comes.
    if (part.empty()) continue;
    // The saved copy must be at least as long as the new region, because preserve_defaults is told
    // that both buffers hold row->size bytes. The test on the length therefore comes first.
    if (r.saved_boot.size() < row->size ||
        preserve_defaults(r.device, r.saved_boot.data(), part.data(), row->size) != DefaultsCarried::carried) {
      TCLILogMessage(kLog, "%s: BIOS defaults not carried into entry %d", r.who, i);
      return kDefaultsLost;
    }
    r.boot_parts[i] = std::move(part);
  }
  return 0;
}

// The regions written, for a message: "0x9E, 0x07", or "none".
std::string regions_text(const std::vector<std::uint32_t>& codes) {
  if (codes.empty()) return "none";
  std::string out;
  for (std::uint32_t code : codes) out += format(out.empty() ? "0x%X" : ", 0x%X", code);
  return out;
}

}  // namespace

// Closes the region stage. A failed write keeps its status and has the list of written regions
// added to its message. With no failure, the plan is compared with the list, which catches entries
// that entry_part passed over without an error.
int region_stage_end(const Run& r, int status, const std::vector<std::uint32_t>& written, std::string& message) {
  TCLILogMessage(kLog, "%s: %zu regions written, status %d", r.who, written.size(), status);
  if (status != 0) {
    message += format(" Regions written: %s.%s", regions_text(written).c_str(),
                      part_image(r.write_failed || !written.empty()));
    return status;
  }
  std::size_t done = 0;
  // Counts planned regions found in the list, not writes, so a region written twice for two
  // matching entries does not make up for one left out.
  for (std::uint32_t code : r.planned)
    if (std::find(written.begin(), written.end(), code) != written.end()) ++done;
  if (done == r.planned.size()) return 0;
  message = format("Unable to complete flash update on HBA Instance %d. Not all regions updated (%d of %d). Regions "
                   "written: %s.%s",
                   static_cast<int>(r.instance), static_cast<int>(done), static_cast<int>(r.planned.size()),
                   regions_text(written).c_str(), part_image(!written.empty()));
  return kUpdateFailed;
}

std::string write_failure(const Run& r, unsigned status) {
  return format("Flash update failed on this HBA (Instance %d) with error (0x%x) (%s)!", static_cast<int>(r.instance),
                status, sd_text(status).c_str());
}

// Turns the driver's answer to one write into the flow's status. Failure returns the writer's own
// code, with the driver's status going into the message. Only a successful region is added to
// written, the list region_stage_end relies on.
int region_write_outcome(Run& r, const Writer& w, std::uint32_t region, SDMGT_STATUS sd, bool& reset_left,
                         std::vector<std::uint32_t>& written, std::string& message) {
  if (sd != SDMGT_NONE && sd != SDMGT_UPDATED_NOT_ACTIVATED) {
    print_text("Failed");
    message = write_failure(r, sd);
    r.write_failed = true;
    return w.failure;
  }
  print_text("Success");
  // The write succeeded but takes effect after a reset. The flag is set and not cleared, so one
  // such region is enough for the final message to ask for a reboot.
  if (sd == SDMGT_UPDATED_NOT_ACTIVATED) reset_left = true;
  written.push_back(region);
  return 0;
}

// Builds a whole status region from the header held in memory, with the bytes behind the header
// set to 0xFF. Returns false if the region or a full header is missing or memory runs out; the
// caller must then not write.
bool status_part(const Run& r, std::uint32_t code, std::vector<std::uint8_t>& part) {
  const LayoutRow* row = row_of(r, code);
  const std::vector<std::uint8_t>& header = r.status[code == kImageStatusPrimary ? 0 : 1];
  if (row == nullptr || row->size < sizeof(ImageStatusHeader) || header.size() < sizeof(ImageStatusHeader))
    return false;
  try {
    part.assign(row->size, 0xFF);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memcpy(part.data(), header.data(), sizeof(ImageStatusHeader));
  return true;
}

// Null means the region stage does not write that code. The result points to a constant table, so
// it stays usable for the whole run.
const Writer* writer_of(std::uint32_t code, bool online) {
  if (online && code == kOnlinePep.code) return &kOnlinePep;
  for (const Writer& w : kWriters)
    if (w.code == code) return &w;
  return nullptr;
}

// Runs the checks as a chain in which the first failure skips the rest, and writes nothing to
// flash. It needs the file, layout, saved boot code and identity already in r, and leaves the card
// type, versions, combined image, plan and prepared boot code there for the write stage.
int validate(Run& r, std::uint32_t set) {
  print_inline("Validating Flash Image File... ");
  const std::uint8_t* file = r.file.data();
  int status = 0;
  // A table its file cannot hold is not read at all.
  if (ILT_Header_CompareSignature(file, r.size) && !ilt_table_fits(file, r.size)) status = ILT_RESULT_SHORT_OR_NO_CARD;
  if (status == 0) status = ValidateDorritILTImageRegionsToUpdate(file, r.size, r.sequence, 13, r.chip_revision);
  if (status == 0) status = ValidateDorritILTImageHeader(r.ssdid, r.ssvid, file, r.size, r.chip_revision);
  // The Dorrit boards read only the layout of table version 4; an older
  // table names the regions differently.
  if (status == 0 && ILT_Header_GetTableVersion(file, r.size) != kDorritTableVersion)
    status = ILT_RESULT_TABLE_VERSION;
  // Every entry inside the file before anything is copied from it.
  if (status == 0 && !entries_inside(file, r.size)) status = ILT_RESULT_UNREADABLE_ENTRY;
  if (status == 0) {
    // The card type is found from the adapter's subsystem IDs. The component count, the combine
    // step and applies all depend on it, so it comes before them.
    r.card = ILT_BirchCardTypeList_GetMyCardTypeFromCardList(file, r.size, r.ssdid, r.ssvid);
    if (r.card == -1) status = kNoCard;
  }
  int validated = 0;
  if (status == 0) {
    const int n = static_cast<std::int8_t>(HowManyImagesForCardTypeGeneric(file, r.size, r.card, r.chip_revision));
    validated = static_cast<std::int8_t>(ValidateDorritImageComponents(file, r.size, n, r.card, &r.versions, r.ids));
    // A count below n means that some component for this card was not accepted, so the file is
    // refused rather than used in part.
    if (validated != n) status = kWrongFile;
  }
  // The combine step must handle exactly as many components as were validated; any other number
  // leaves r.image incomplete and unfit to write.
  if (status == 0 && CombineDorritImageComponentsInBuffer(r.image.data(), r.file.data(), r.size, validated, r.card,
                                                          r.ids, r.chip_revision) != validated)
    status = kCombineFailed;
  if (status == 0)
    for (std::uint32_t code : r.sequence) {
      const LayoutRow* row = row_of(r, code);
      if (code == 0 || row == nullptr) continue;
      if (const int rc = ValidateILTRegionLen(r.image.data(), r.size, code, row->size); rc != 0) {
        status = rc;
        break;
      }
    }
  // These last checks read the combined image, so they can run only after it is built. The size
  // check goes before carry_defaults, which needs boot code that fits its region.
  if (status == 0 && !fits_regions(r, set)) status = ILT_RESULT_REGION_TOO_LARGE;
  if (status == 0 && !plan_set(r, set)) status = kSetUnfilled;
  if (status == 0) status = carry_defaults(r, set);
  print_text(status == 0 ? "Success" : "Failed");
  TCLILogMessage(kLog, "%s: validation status %d", r.who, status);
  return status;
}

// Gives each validation status its message and the status the caller returns. Some pass through
// unchanged; others, including the internal kSetUnfilled, become kUpdateFailed so that the
// internal number does not leave the flow.
int validation_outcome(const Run& r, int status, std::string& message) {
  switch (status) {
    case 0: message = "Success"; return 0;
    case ILT_RESULT_NOT_ILT:
      message = format("File signature or layout does not match with current adapter (Instance=%lu ssdid=0x%x "
                       "ssvid=0x%x)!",
                       r.instance, r.ssdid, r.ssvid);
      return status;
    case ILT_RESULT_CHIP_REVISION:
      message = "Incorrect flash image (Adapter chip revision does not match with image chip revision)!";
      return status;
    case ILT_RESULT_TABLE_VERSION:
      message = "Incompatible flash image (Unknown flash layout table version)!";
      return status;
    case ILT_RESULT_UNREADABLE_ENTRY: message = "Invalid flash image (Wrong flash component)!"; return status;
    case kNoCard:
    case kWrongFile:
      message = format("Selected flash image file does not match with current adapter (Instance=%lu ssdid=0x%x "
                       "ssvid=0x%x)!",
                       r.instance, r.ssdid, r.ssvid);
      return status;
    case kCombineFailed: message = format("Failed to modify multiboot image file '%s'!", r.path.c_str()); return status;
    case ILT_RESULT_REGION_TOO_LARGE:
      message = "Incompatible flash image (Region size mismatched)!";
      return kUpdateFailed;
    case kDefaultsLost:
      message = format("Unable to preserve BIOS default area of HBA (Instance %d)!", static_cast<int>(r.instance));
      return kDefaultsLost;
    case kNoMemory: message = "Unable to allocate memory for read buffer!"; return kNoMemory;
    case kSetUnfilled:
      message = format("Unable to complete flash update on HBA Instance %d. Region 0x%X of the image set %s!",
                       static_cast<int>(r.instance), r.unplaced,
                       r.unplaced_in_layout ? "is not in the adapter's flash layout" : "has no image in the file");
      return kUpdateFailed;
    default:
      message = format("Incorrect multiboot image for adapter instance %lu (Invalid SSDID/SSVID)!", r.instance);
      return kUpdateFailed;
  }
}

// Builds a buffer as large as the flash region: the image first, 0xFF after it. Returns -1 if the
// entry's range is bad or its contents do not fit, kNoMemory if the buffer cannot be had, and 0
// when out is ready.
int region_buffer(const Run& r, const ILT_Region_t& entry, std::uint32_t code, std::uint32_t size,
                  std::vector<std::uint8_t>& out) {
  std::uint32_t offset = 0, length = 0;
  if (!ilt_component(r.size, entry, offset, length)) return -1;
  const std::uint32_t table = code == 0x07 ? ILT_Header_GetTableLength(r.image.data(), r.size) : 0;
  // The second test guards the source side: the table is copied from the start of the image, so it
  // may not be longer than the image.
  if (std::uint64_t{length} + table > size || table > r.size) return -1;
  try {
    out.assign(size, 0xFF);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  std::memcpy(out.data(), r.image.data() + offset, length);
  // Boot code is followed directly by the table. With 0x60000 bytes of code, a table of 0x400 and
  // a region of 0x80000, the table starts at 0x60000 and the filler at 0x60400.
  if (table != 0) std::memcpy(out.data() + length, r.image.data(), table);
  return 0;
}

// Prepares what one table entry writes to a region. A negative result means the entry is not
// written and the caller goes on to the next; 0 means part is ready; another value ends the update
// with message set.
int entry_part(const Run& r, int index, std::uint32_t code, const Writer& w, std::uint32_t size,
               std::vector<std::uint8_t>& part, std::string& message) {
  const ILT_Region_t* e = ILT_Region_GetRegionByIndex(r.image.data(), r.size, index);
  if (!writes_entry(r, e, code, w)) return -1;
  // Boot code whose BIOS settings were carried over before the first write.
  if (const auto kept = r.boot_parts.find(index); code == 0x07 && kept != r.boot_parts.end()) {
    // The kept buffer was sized for the region of the chosen set. If the caller writes a different
    // size, the entry is passed over, since the write would otherwise run past the buffer or leave
    // it cut off.
    if (kept->second.size() != size) return -1;
    part = kept->second;
    return 0;
  }
  // A buffer not had is a region not written: the set would be left whole
  // but for it.
  if (const int got = region_buffer(r, *e, code, size, part); got != 0) {
    if (got == kNoMemory) message = "Unable to allocate memory for read buffer!";
    return got;
  }
  // Reached for boot code without a prepared copy. The adapter's settings are put in now, and if
  // that fails the region is not written, so the settings in flash remain.
  if (code == 0x07 && !r.saved_boot.empty() &&
      (r.saved_boot.size() < size ||
       preserve_defaults(r.device, r.saved_boot.data(), part.data(), size) != DefaultsCarried::carried)) {
    print_text("Failed");
    message = format("Unable to preserve BIOS default area of HBA (Instance %d)!", static_cast<int>(r.instance));
    return kDefaultsLost;
  }
  return 0;
}

const char* vpd_progress(std::uint32_t code) {
  switch (code) {
    case 0x14: return "Updating Adapter FC VPD 0... ";
    case 0x16: return "Updating Adapter FC VPD 1... ";
    case 0xD4: return "Updating Adapter FC VPD 2... ";
    default: return "Updating Adapter FC VPD 3... ";
  }
}

// Fills what both flows start from: identity, chip revision, NVRAM IDs.
void begin(Run& r, SDMDevice* device, const char* who, const char* path) {
  r.device = device;
  r.who = who;
  r.model = model_of(device);
  r.instance = device->DeviceNumber;
  r.path = path != nullptr ? path : "";
  r.chip_revision = static_cast<std::uint32_t>(GetAdapterChipRevision(device));
  const SubsystemIds ids = nvram_ids(device);
  r.ssdid = ids.ssdid;
  r.ssvid = ids.ssvid;
  // The write order depends on the chip revision, so the revision has to be read first.
  InitDorritFlashUpdateSequence(r.sequence, kSequenceLength, r.chip_revision);
}

// The common way out for a flow that ends early: it closes the report start opened, logs the
// status and hands it back, so callers can return its result directly.
int finish(const char* who, int status, const std::string& message) {
  close_flow_report(status, message);
  TCLILogMessage(kLog, "%s: exit %d", who, status);
  return status;
}

// Opens the report and refuses a missing device or a virtual port before anything is read from the
// adapter. On a nonzero result the report is already closed, so the caller must return at once and
// not call finish again.
int start(Run& r, SDMDevice* device, const char* who, const char* path) {
  open_flow_report(device);
  if (device == nullptr) return finish(who, kNoAdapter, "Unable to locate the specified HBA!");
  if (is_virtual(device))
    return finish(who, kVirtualPort,
                  virtual_port_text("Option is not available with virtual port HBA "
                                    "(%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                                    device));
  begin(r, device, who, path);
  return 0;
}

// Collects the identity handed to the validation and combine steps. It uses the values begin
// stored, so it has to come after start.
void fill_identity(Run& r) {
  // The vendor and device fields carry the subsystem IDs; the chip's own device ID goes into
  // deviceKXC.
  r.ids.vendorId = r.ssvid;
  r.ids.deviceId = r.ssdid;
  r.ids.deviceNumber = static_cast<std::uint32_t>(r.instance);
  r.ids.region = static_cast<std::uint32_t>(request_region(kRegionWhole));
  r.ids.deviceKXC = r.device->DeviceChipProperty.DeviceID;
  r.ids.chipRev = static_cast<std::uint16_t>(r.chip_revision);
  // The copy is limited by both arrays and leaves the last byte of acHBAModel alone, so a
  // terminator already there is kept.
  std::memcpy(r.ids.acHBAModel, r.device->DeviceNodeProperty.Model,
              std::min(sizeof r.ids.acHBAModel - 1, sizeof r.device->DeviceNodeProperty.Model));
}

}  // namespace dorrit
}  // namespace zv::multiboot

namespace {

using namespace zv::optrom;
using namespace zv::multiboot::dorrit;

constexpr int kVpdFailed = 39;
// A VPD check with this result is passed over without an update and is not counted as an error.
constexpr int kBlankVpd = 166;
constexpr int kStatusWriteFailed = 514;

}  // namespace

extern "C" {

// Copies one table entry into the combined image, and is handed to combine_entries as its
// per-entry step. Firmware and boot code have their own routines, which can fail with 225 and 229;
// the generic regions are copied without a result to check. A null entry gives 0.
int CombineDorritImage(std::uint8_t* updateBuffer, const ILT_Region_t* region, const std::uint8_t* buffer,
                       std::uint32_t size, sHbaIdentifiers subSystemInfo) {
  if (region == nullptr) return 0;
  switch (region->regionType) {
    case 0x01: return UpdateCNAFirmware(updateBuffer, buffer, size, region) ? 0 : 225;
    case 0x07:
      return UpdateCNAFCoEBootCode(updateBuffer, buffer, size, region, subSystemInfo, subSystemInfo.deviceKXC) ? 0
                                                                                                                : 229;
    // Region 0x66 is combined here but has no row in kWriters, so the region stage does not write
    // it.
    case 0x66:
    case 0x9E:
    case 0xD1:
    case 0xD3:
    case 0xE1: UpdateGenericImageRegion(updateBuffer, buffer, size, region); return 0;
    default:
      // An unknown type is logged and counts as no error, so one such entry does not stop the rest
      // from being combined.
      TCLILogMessage(kLog, "CombineDorritImage: type 0x%x not combined", region->regionType);
      return 0;
  }
}

// The unnamed argument, where validate passes its component count, is not used. validate instead
// compares the returned number with that count.
int CombineDorritImageComponentsInBuffer(std::uint8_t* updateBuffer, std::uint8_t* buffer, std::uint32_t size, int,
                                         int cardType, sHbaIdentifiers subSystemInfo, std::uint32_t chipRevision) {
  // The result keeps the 16-bit width callers have always seen.
  return static_cast<std::int16_t>(zv::optrom::combine_entries("CombineDorritImageComponentsInBuffer",
                                                               CombineDorritImage, updateBuffer, buffer, size,
                                                               cardType, subSystemInfo, &chipRevision));
}

// Runs the offline update of the primary set: gather the adapter's state, validate, write the
// regions, then the status records, then the memo block and VPD versions. The order matters,
// because a refusal up to validation leaves the flash untouched, while a failure after the first
// write can leave the set incomplete.
static int offline_update(SDMDevice* device, const char* path, std::uint16_t ForceDisableReset) {
  const char* who = "DorritFlashUpdate";
  auto fail = [&](int status, const std::string& message) { return finish(who, status, message); };
  Run r;
  if (const int rc = start(r, device, who, path); rc != 0) return rc;
  std::string message;
  if (const int rc = read_file(r, message); rc != 0) return fail(rc, message);
  if (const int rc = read_layout(r, message); rc != 0) return fail(rc, message);
  // What the update keeps of the adapter (the boot code's BIOS settings,
  // the image-status records, the VPDs) is read under the adapter's lock,
  // held to the last write: a change another process makes in between is
  // not written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held())
    return fail(kRegionUnreadable, format("Unable to read FC boot code region of adapter %d (%s)!",
                                  static_cast<int>(r.instance), r.model.c_str()));
  if (const int rc = save_boot(r, 0x07, message); rc != 0) return fail(rc, message);
  fill_identity(r);
  read_status(r);
  // Without a valid primary header the secondary set's says the adapter
  // boots it; the primary set written here would never run, and with no
  // primary header to rewrite the update cannot switch the sets.
  if (r.mask[0] == 2 && r.mask[1] == 1) return fail(kRegionUnreadable, "Unable to determin which region is active!");
  const zv::multiboot::StatusPlan plan =
      zv::multiboot::offline_status_plan(r.mask[0], r.mask[1], r.generation[0], r.generation[1]);
  TCLILogMessage(kLog, "%s: status rewrite %d primary %u secondary %u", who, plan.rewrite, plan.primary,
                 plan.secondary);
  // The new headers are prepared in memory now but written after the regions. Lacking either
  // record, the update stops here, while the flash is still unchanged.
  if (plan.rewrite) {
    if (r.status[0].empty() || r.status[1].empty()) return fail(kNoMemory, "Unable to allocate memory for read buffer!");
    mark_status(r.status[0], true, &plan.primary);
    mark_status(r.status[1], false, &plan.secondary);
  }

  const int status = zv::multiboot::dorrit::validate(r, 1);
  if (status != 0) {
    const int result = validation_outcome(r, status, message);
    return fail(result, message);
  }
  // Only a whole update writes: a request for one region is refused before
  // the first write rather than reported done with nothing written.
  if (request_region(kRegionWhole) != kRegionWhole)
    return fail(kUpdateFailed, format("Unable to complete flash update on HBA Instance %d. Not all regions updated "
                                      "(%d of %d).",
                                      static_cast<int>(r.instance), 0, kExpectedRegions));

  const bool multi_port = GetNumberOfPortsOnThisHBA(device) > 1;
  if (multi_port)
    print_text(format("Updating Flash on HBA port(s) - %s. Please wait...", r.model.c_str()));
  else
    print_text(format("Updating Flash on HBA instance %d - %8s. Please wait...", static_cast<int>(r.instance),
                      r.model.c_str()));
  // From here on the writes use r.image, so the memory of the file as read is given back before
  // the long write stage.
  r.file.clear();
  r.file.shrink_to_fit();

  // One variable is passed by address to each region and status write, so a change made to it
  // there carries over to the writes after it and to the VPD step.
  std::uint16_t force = ForceDisableReset;
  // A caller that disables the reset gets the reboot message even if no write reports a pending
  // activation.
  bool reboot = ForceDisableReset != 0;
  int flash_status = 0;
  std::vector<std::uint32_t> written;
  const int entries = ILT_Header_GetNumOfRegionEntries(r.image.data(), r.size);
  for (std::uint32_t code : r.sequence) {
    if (flash_status != 0) break;
    const Writer* w = writer_of(code, false);
    const LayoutRow* row = row_of(r, code);
    if (w == nullptr || row == nullptr) continue;
    // The outer loop sets the order of regions, the inner one finds the entries for a region. More
    // than one entry may match, and each is then written in turn until one fails.
    for (int i = 0; i + 1 < entries && flash_status == 0; ++i) {
      std::vector<std::uint8_t> part;
      const int got = entry_part(r, i, code, *w, row->size, part, message);
      // A negative result is not an error here. If it leaves a planned region unwritten,
      // region_stage_end reports the update as incomplete.
      if (got < 0) continue;
      if (got != 0) {
        flash_status = got;
        break;
      }
      print_inline(w->progress);
      const SDMGT_STATUS sd = AppUpdateOptionRomEx3(device, part.data(), code, row->size, &force);
      flash_status = region_write_outcome(r, *w, code, sd, reboot, written, message);
      zv::sleep_seconds(5);
    }
  }
  zv::sleep_seconds(5);
  zv::sleep_seconds(10);
  if (const int rc = region_stage_end(r, flash_status, written, message); rc != 0) return fail(rc, message);

  // The status regions last: until every region of the set is written the
  // flash keeps saying which set it booted from.
  if (plan.rewrite) {
    std::uint32_t order[2] = {};
    // The order of the two status regions comes from the chip revision and the set being written,
    // so it is asked for rather than fixed here.
    InitImageStatusFlashUpdateSequence(order, 2, r.chip_revision, 1);
    for (std::uint32_t code : order) {
      std::vector<std::uint8_t> part;
      // Every region of the set is written by now.
      if (!status_part(r, code, part)) {
        flash_status = kNoMemory;
        message = std::string("Unable to allocate memory for read buffer!") + kPartImage;
        break;
      }
      const SDMGT_STATUS sd =
          AppUpdateOptionRomEx3(device, part.data(), code, static_cast<std::uint32_t>(part.size()), &force);
      zv::sleep_seconds(2);
      // As with the regions, an update that is stored but not yet active counts as success and
      // asks for a reboot.
      if (sd == SDMGT_UPDATED_NOT_ACTIVATED) reboot = true;
      if (sd != SDMGT_NONE && sd != SDMGT_UPDATED_NOT_ACTIVATED) {
        TCLILogMessage(kLog, "%s: status region 0x%x write failed 0x%x", who, code, static_cast<unsigned>(sd));
        flash_status = kStatusWriteFailed;
        message = write_failure(r, sd) + kPartImage;
        break;
      }
    }
    if (flash_status != 0) return fail(flash_status, message);
  }

  // Uses the versions that validate collected from the file. It runs once the regions and any
  // status records have been written, so the versions are not recorded for an update that failed
  // earlier.
  UpdateFlashMemoBlockRegion(device, &r.versions);
  std::uint32_t vpds[4] = {};
  InitDorritVpdUpdateSequence(vpds, 4, r.chip_revision, 1);
  // The first VPD that fails decides: a later one that succeeds does not
  // hide it.
  int vpd_status = 0;
  for (std::uint32_t code : vpds) {
    const LayoutRow* row = row_of(r, code);
    if (row == nullptr) continue;
    // A result of 0 means the VPD can be updated. A blank one is passed over, and another result
    // is kept as the VPD status unless an earlier failure has already set it.
    const int check = CheckForValidVpdRegion(device, code, row->size);
    if (check == 0) {
      print_inline(vpd_progress(code));
      if (UpdateAndRestoreBirchFcVPD(device, &r.versions, row->size, code, force) != 0) {
        print_text("Unsuccessful");
        if (vpd_status == 0) vpd_status = kVpdFailed;
      } else {
        print_text("Success");
      }
      zv::sleep_seconds(5);
    } else if (check != kBlankVpd && vpd_status == 0) {
      vpd_status = check;
    }
  }
  // The VPD result is handed on separately because this function still returns 0: the images are
  // in place, and just the final message tells of the VPD error.
  UpdateVpdRetCode(vpd_status);

  const char* reboot_text =
      "Flash update complete. Changes have been saved to all ports of this HBA. You must reboot in order for the "
      "changes to become effective.";
  if (vpd_status != 0)
    message = multi_port ? std::string("Flash update complete with errors (Unable to update VPD version).")
                         : format("Flash update complete on HBA instance %d - %s (Unable to update VPD version).",
                                  static_cast<int>(r.instance), r.model.c_str());
  else if (reboot)
    message = reboot_text;
  else
    message = multi_port ? "Flash update complete. Changes have been saved to the HBA port(s)."
                         : "Flash update complete. Changes have been saved to all ports of this HBA.";
  // The successful end closes the report directly with status 0, matching the one start opened,
  // and logs the VPD status beside it.
  close_flow_report(0, message);
  TCLILogMessage(kLog, "%s: exit 0 (VPD %d)", who, vpd_status);
  return 0;
}

// Nothing thrown crosses the library's boundary: running out of memory
// mid-update is reported as such.
int DorritFlashUpdate(SDMDevice* device, const char* path, std::uint16_t ForceDisableReset) {
  try {
    return offline_update(device, path, ForceDisableReset);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // extern "C"
