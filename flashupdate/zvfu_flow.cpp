// The region-by-region update of K7X, Birch and Cedar adapters: validate the
// file, build the write image, write its regions in the family's order
// through the device's callbacks, refresh the VPD. Every buffer a region
// write sends is sized by the adapter's layout table and filled inside it; a
// region that cannot be built as asked is refused with its status rather
// than left old behind a success.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "sdmapi.h"
#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// Releases with std::free, so an Owned may only hold memory from the malloc family. Besides the
// buffers zalloc makes, zvfuGetAdapterFWVersion puts the region buffer it is handed into one.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Owned = std::unique_ptr<std::uint8_t, FreeDeleter>;

// A request for 0 bytes is raised to 1, because an allocator may answer a zero-size request with
// null. Callers can therefore read null as out of memory and nothing else, even for an empty image
// or a layout row of size 0.
Owned zalloc(std::size_t n) { return Owned(static_cast<std::uint8_t*>(zvfuZMalloc(n == 0 ? 1 : n))); }

// The handler is optional: without one the update runs the same and reports nothing. The values
// name steps rather than a percentage, so they do not have to rise from call to call.
void progress(ZVFU_UPDATE_STATUS_HANDLER callback, int value) {
  if (callback != nullptr) callback(value);
}

// The adapter's layout table as its callback handed it over; only as many
// rows as the reported byte size holds are read.
struct Layout {
  // Owned by this struct once fetch succeeds and freed by the destructor. A Layout must not be
  // copied, since two copies would free one table; Flow therefore carries a pointer to it.
  ZVFU_FLASH_LAYOUT_TABLE* table = nullptr;
  // Goes to the callback by address along with the table pointer, and is read afterwards as the
  // table's size in bytes. If the callback leaves it at 16, one row is admitted: (16 - 8) / 8 = 1.
  std::uint32_t bytes = 16;
  // Rows that may be read, after fetch has cut the table's own count down to what the byte size
  // holds. It stays 0 for a missing or too short table, so loops over the layout then do nothing.
  std::uint32_t count = 0;
  ~Layout() { std::free(table); }
  // Rows are 8 bytes each behind an 8-byte header, so row 2 starts at byte 24. The copy through
  // memcpy avoids any demand on the table's alignment. The index is not checked here: callers must
  // keep i below count.
  zvfu_flash_layout_table_region row(std::uint32_t i) const {
    zvfu_flash_layout_table_region r;
    std::memcpy(&r, reinterpret_cast<const std::uint8_t*>(table) + 8 + 8 * std::size_t{i}, sizeof r);
    return r;
  }
  // 0, or the status of a callback that failed (its table stays its own).
  ZVFU_STATUS fetch(const DEVICE_UPDATE_FUNCTIONS& row, void* portID) {
    // A row without this callback counts as a failed fetch, so the flows need no separate null
    // test for it.
    const ZVFU_STATUS s =
        row.zvfuGetFlashLayoutTable ? row.zvfuGetFlashLayoutTable(portID, &table, &bytes) : ZVFU_STATUS_FAIL;
    if (s != ZVFU_STATUS_SUCCESS) {
      // Drops whatever pointer a failed callback may have set, so the destructor does not free
      // memory this struct does not own.
      table = nullptr;
      return s;
    }
    // The floor of 8 bytes makes the read of the count at bytes 4 to 7 valid and keeps bytes - 8
    // from wrapping below zero. A table that claims 10 rows in 50 bytes is cut to (50 - 8) / 8 =
    // 5.
    if (table != nullptr && bytes >= 8) {
      std::memcpy(&count, reinterpret_cast<const std::uint8_t*>(table) + 4, 4);
      count = std::min(count, (bytes - 8) / 8);
    }
    return ZVFU_STATUS_SUCCESS;
  }
  // Tells an answer with nothing in it from a table whose count is 0. The flows test the two apart
  // and can give them different statuses.
  bool empty_answer() const { return table == nullptr || bytes == 0; }
};

// The number of bytes, counted from the start of the image, that are appended behind the data of
// regions that carry the table. It must be asked of the combined write image, since that is the
// image the bytes are copied from.
std::uint16_t table_length(Bytes image) { return zvfuILT_Header_GetTableLength(image); }

// Revision 0 in an entry means any chip; another value must equal the adapter's. The card type
// travels as signed 16 bits and is compared as unsigned, so -1 would be compared as 0xFFFF. Only a
// revision mismatch is logged here.
bool entry_applies(const ILT_Region_t& r, std::uint16_t chipVersion, std::int16_t cardType, const char* who) {
  if (r.chipRevision != 0 && r.chipRevision != chipVersion) {
    zvfuLogMessage(0, "%s: Skipping ILT region 0x%x - invalid chiprevision 0x%x, sb 0x%x )", who, r.regionType,
                   r.chipRevision, chipVersion);
    return false;
  }
  return zvfuCardTypeCompare(r.swapModeCardType, static_cast<std::uint16_t>(cardType)) != 0;
}

// Combine with the family's loop; the count read as signed 16 bits.
std::int16_t combine_for(std::uint32_t deviceID, MutableBytes write, Bytes file, std::int16_t cardType,
                         const zvfuHbaIdentifiers& id) {
  // The device ID alone picks the combiner, not the flow that called. The number it returns must
  // equal what zvfuHowManyImagesForCardType counted in the same file, or both flows refuse the
  // update.
  if (zvfuIsK7XDevice(deviceID)) return zvfuCombineK7XImageComponentsInBuffer(write, file, 0, cardType, id);
  if (zvfuIsBirchDevice(deviceID)) return zvfuCombineBirchImageComponentsInBuffer(write, file, 0, cardType, id);
  // The fallback for every device ID that is neither K7X nor Birch; there is no separate test that
  // it is a Cedar device.
  return zvfuCombineCedarImageComponentsInBuffer(write, file, 0, cardType, id);
}

// ---- Boot-code chains, before the first write -------------------------------------------

bool boot_code(std::uint32_t code) { return code == 0x07 || code == 0x4F || code == 0xA2; }

// What one family's loop does with a region code.
struct BootRoad {
  // False makes steps_fit and boot_chains_fit pass over the code. It has to agree with what the
  // family's planning loop really writes, or a region could be written unchecked or refused
  // needlessly.
  bool (*writes)(std::uint32_t code);
  // True makes boot_chains_fit first carry the defaults read from the card, as the planning step
  // will do later. Both members are plain function pointers, so only lambdas without captures can
  // fill them.
  bool (*preserves)(std::uint32_t code);
};

// Every boot-code chain the loop will write, built as its region gets it
// (data, then the write image's table, 0xFF after) and given the adapter's
// defaults as the flow and then the post-update check give them, must walk
// to its last image inside its region. Checked before the first write, so a
// file the check would refuse leaves the card as it was: 0, or 5.
ZVFU_STATUS boot_chains_fit(const char* who, void* portID, const DEVICE_UPDATE_FUNCTIONS& row, const Layout& layout,
                            Bytes write, const std::uint32_t* sequence, int count, std::uint16_t chipVersion,
                            std::int16_t cardType, const BootRoad& road) {
  // The walk below runs while i + 1 < entries, so the last entry is not looked at: 5 entries give
  // i = 0 to 3. steps_fit and the planning loops use the same bound, and they must stay alike to
  // judge the same set of images.
  const int entries = zvfuILT_Header_GetNumOfRegionEntries(write);
  const std::size_t table = table_length(write);
  for (int s = 0; s < count; ++s) {
    const std::uint32_t code = sequence[s];
    // Both conditions matter: 0xA2 is a boot code, but K7X has no line for it, so on K7X it is not
    // checked.
    if (!boot_code(code) || !road.writes(code)) continue;
    for (int i = 0; i + 1 < entries; ++i) {
      auto entry = zvfuILT_Region_GetRegionByIndex(write, i);
      if (!entry || entry->regionType != code) continue;
      // The same two tests as entry_applies, made without its log line because the planning loop
      // logs the skipped entries later.
      if (entry->chipRevision != 0 && entry->chipRevision != chipVersion) continue;
      if (!zvfuCardTypeCompare(entry->swapModeCardType, static_cast<std::uint16_t>(cardType))) continue;
      const std::size_t offset = zvfuHLPR_GetDoubleWord(entry->offsetLo, entry->offsetHi);
      const std::size_t length = zvfuHLPR_GetDoubleWord(entry->sizeLo, entry->sizeHi);
      // Each layout row with this code is checked against its own size, because the planning loop
      // builds one buffer for each such row.
      for (std::uint32_t x = 0; x < layout.count; ++x) {
        const zvfu_flash_layout_table_region r = layout.row(x);
        if (r.Region != code) continue;
        const std::size_t n = r.Size;
        // The offset is compared first so that write.size() - offset cannot wrap. Data and table
        // must then fit together: 0xF000 bytes of data and 0x400 of table need 0xF400, which a
        // region of 0x10000 holds and one of 0xF000 does not. The INT32_MAX bound is there because
        // the size is passed on as an int.
        if (offset > write.size() || length > write.size() - offset || table > write.size() || length + table > n ||
            n > static_cast<std::size_t>(INT32_MAX)) {
          zvfuLogMessage(3, "%s: Region 0x%x: %zu bytes of boot code and %zu of table do not fit its %zu bytes", who,
                         code, length, table, n);
          return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
        }
        // Two buffers of the full region size: chain is the region as it would be written, other
        // is the source the defaults are taken from. Both are released at the end of each row.
        Owned chain = zalloc(n);
        Owned other = zalloc(n);
        if (!chain || !other) {
          zvfuLogMessage(3, "%s: Region 0x%x: ERROR_MEMORY_ALLOC_FAILURE", who, code);
          return ZVFU_STATUS_MALLOC_ERROR;
        }
        // The fill has to come first, since the data and the table are laid over it. What neither
        // of them covers stays 0xFF.
        std::memset(chain.get(), 0xFF, n);
        std::memcpy(chain.get(), write.data() + offset, length);
        if (table != 0) std::memcpy(chain.get() + length, write.data(), table);
        // The flow's own carry of the defaults, from what the card holds now.
        if (road.preserves(code) && row.zvfuReadFlashRegion != nullptr &&
            row.zvfuReadFlashRegion(portID, code, static_cast<std::uint32_t>(n), other.get()) == ZVFU_STATUS_SUCCESS &&
            zvfuPreserveKXCDefaults(other.get(), chain.get(), static_cast<int>(n)) != 0) {
          // Reached only when the card was read and the carry itself then returned nonzero. A
          // missing read callback or a failed read does not refuse the file here; the second carry
          // below still runs.
          zvfuLogMessage(3, "%s: Region 0x%x: the boot code chain does not fit its region", who, code);
          return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
        }
        // The check's, from what the region will then hold.
        std::memcpy(other.get(), chain.get(), n);
        // Runs for every boot region checked, whether or not its defaults are preserved and
        // whether or not the card could be read. By now other is a copy of chain, so source and
        // target start out equal.
        if (zvfuPreserveKXCDefaults(other.get(), chain.get(), static_cast<int>(n)) != 0) {
          zvfuLogMessage(3, "%s: Region 0x%x: the boot code chain does not fit its region", who, code);
          return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
        }
      }
    }
  }
  return ZVFU_STATUS_SUCCESS;
}

// An image made only for another chip revision is no image for this
// adapter: a step whose images are all of that kind could not end as the
// file says, so it is refused before the first write. A step with two
// images for this adapter has both written, in the file's order, the later
// kept: the update still ends whole. A step the file holds nothing for, or
// whose region the adapter's layout does not name (the iSCSI functions'
// layout cannot name every region of the later chips), is left as it is on
// the card, and said so. 0, or 5.
ZVFU_STATUS steps_fit(const char* who, const Layout& layout, Bytes write, const std::uint32_t* sequence, int count,
                      std::uint16_t chipVersion, std::int16_t cardType, const BootRoad& road) {
  // Counted in the combined write image, not in the file as it was handed in, so this check has to
  // follow combine_for.
  const int entries = zvfuILT_Header_GetNumOfRegionEntries(write);
  for (int s = 0; s < count; ++s) {
    const std::uint32_t code = sequence[s];
    // A 0 in the sequence is an empty step, and a code the family does not write cannot cause a
    // refusal.
    if (code == 0 || !road.writes(code)) continue;
    // mine counts the images this adapter would take; other keeps the revision of the last image
    // made for another chip, and 0 means none was seen. Only the two together decide on a refusal.
    int mine = 0;
    std::uint16_t other = 0;
    for (int i = 0; i + 1 < entries; ++i) {
      auto entry = zvfuILT_Region_GetRegionByIndex(write, i);
      if (!entry || entry->regionType != code) continue;
      // The card type is tested before the revision, so an image for another card is ignored
      // altogether and does not count as one for the wrong chip.
      if (!zvfuCardTypeCompare(entry->swapModeCardType, static_cast<std::uint16_t>(cardType))) continue;
      if (entry->chipRevision != 0 && entry->chipRevision != chipVersion) {
        other = entry->chipRevision;
        continue;
      }
      ++mine;
    }
    if (mine > 1)
      zvfuLogMessage(2, "%s: Region 0x%x: the file holds %d images of it for this adapter: each is written, the last kept",
                     who, code, mine);
    // On chip 0x58, a file whose only fitting 0x72 entry carries revision 0x54 leaves mine at 0
    // and other at 0x54, and is refused. One more entry with revision 0 or 0x58 would make mine 1
    // and let the step pass.
    if (mine == 0 && other != 0) {
      zvfuLogMessage(3, "%s: Region 0x%x: the file's image is for chip revision 0x%x, not 0x%x", who, code, other,
                     chipVersion);
      return ZVFU_STATUS_INCORRECT_FLASH_IMAGE;
    }
    // The file has nothing for this step, so there is no image whose place in the layout would
    // matter.
    if (mine == 0) continue;
    // Stops at the first row that names the code. A miss is logged but does not refuse: the
    // planning loop finds no row to match either, so nothing is planned for this region.
    bool laid = false;
    for (std::uint32_t x = 0; x < layout.count && !laid; ++x) laid = layout.row(x).Region == code;
    if (!laid)
      zvfuLogMessage(2, "%s: Region 0x%x of the file is not in the adapter's flash layout: left as it is", who, code);
  }
  return ZVFU_STATUS_SUCCESS;
}

// ---- K7X and Birch --------------------------------------------------------------------

enum class Via { FC, Ethernet, Direct };

// How one region is handled by the K7X and Birch flows. A code without a line in the family's
// table is not written by region_loop at all, so a new region needs a line as well as a place in
// the sequence.
struct Line {
  std::uint32_t code;
  // The value given to the progress callback just before the region is written.
  int progress;
  bool table;     // the write image's table follows the data
  bool preserve;  // the adapter's defaults are carried into the BIOS images
  Via via;
  // Returned both when the region cannot be built and when its write fails, so the status alone
  // does not tell whether the card was touched; the log does.
  ZVFU_STATUS failure;
};

// A lookup table: the order of writing comes from the update sequence, not from these rows. 0x2E
// must go through Ethernet because zvfuFCUpdateK7XOptionRom refuses that code. 0x74 and 0x97 share
// their progress value and status, since that function takes one or the other depending on the
// chip.
constexpr Line kK7XLines[] = {
    {0x72, 6, false, false, Via::FC, ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION},
    {0x70, 5, false, false, Via::FC, ZVFU_STATUS_ERROR_UPDATE_CRBINIT_REGION},
    {0x2E, 4, true, false, Via::Ethernet, ZVFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION},
    {0x4F, 3, true, false, Via::FC, ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION},
    {0x07, 2, true, true, Via::FC, ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION},
    {0x74, 8, false, false, Via::FC, ZVFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION},
    {0x97, 8, false, false, Via::FC, ZVFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION},
    {0x73, 7, false, false, Via::FC, ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION},
};

// Each line writes straight through the device's callback, because zvfuFCUpdateK7XOptionRom would
// refuse codes such as 0xA2, 0xA4 and 0x01. The status that 0x07 has on K7X belongs to 0xA2 here,
// and 0x07 reports the FC boot code status instead.
constexpr Line kBirchLines[] = {
    {0x72, 6, false, false, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION},
    {0x70, 5, false, false, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_CRBINIT_REGION},
    {0x2E, 4, true, false, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION},
    {0x4F, 3, true, false, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION},
    {0xA2, 2, true, true, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION},
    {0x07, 11, true, true, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_FC_BOOT_CODE_REGION},
    {0x97, 8, false, false, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION},
    {0xA4, 12, false, false, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_FCOE_FIRMWARE_REGION},
    {0x01, 13, false, false, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_FC_FIRMWARE_REGION},
    {0x73, 7, false, false, Via::Direct, ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION},
};

// Returns a pointer into one of the two constant tables, so it stays valid and may be kept in a
// PlannedRegion. Null means the family does not write this code, which callers must test.
const Line* line_of(bool birch, std::uint32_t code) {
  if (birch) {
    for (const Line& l : kBirchLines)
      if (l.code == code) return &l;
  } else {
    for (const Line& l : kK7XLines)
      if (l.code == code) return &l;
  }
  return nullptr;
}

// Both answers come from the same lines the planning loop uses, so the checks before the first
// write and the writing itself cannot drift apart when a line is changed.
constexpr BootRoad kK7XRoad{[](std::uint32_t code) { return line_of(false, code) != nullptr; },
                            [](std::uint32_t code) {
                              // A code without a line has nothing to preserve, so null answers
                              // false rather than being followed.
                              const Line* l = line_of(false, code);
                              return l != nullptr && l->preserve;
                            }};
constexpr BootRoad kBirchRoad{[](std::uint32_t code) { return line_of(true, code) != nullptr; },
                              [](std::uint32_t code) {
                                // For Birch this is true for two codes, 0xA2 and 0x07, where K7X
                                // has only 0x07.
                                const Line* l = line_of(true, code);
                                return l != nullptr && l->preserve;
                              }};

// Region 0x70 on firmware that cannot take a new CRB table.
bool birch_skips_crb(std::uint32_t major, std::uint32_t minor, std::uint32_t sub) {
  // True for 5.6.2 and for 5.2.14 up to 5.2.18, both ends included. 5.2.13, 5.2.19 and 5.6.3 all
  // answer false and get the new table.
  return major == 5 && ((minor == 6 && sub == 2) || (minor == 2 && sub >= 14 && sub <= 18));
}

// What the steps of one update share. It owns nothing: the pointers and the two buffer views
// belong to flash_update, which must outlive every use of the Flow.
struct Flow {
  bool birch;
  const char* who;
  void* portID;
  int dufIndex;
  const DEVICE_UPDATE_FUNCTIONS* row;
  std::uint32_t deviceID;
  std::uint16_t chipVersion;
  ZVFU_UPDATE_STATUS_HANDLER callback;
  // The combined image, from which region data and the appended table are copied. It must not
  // change once the checks have passed, or they would no longer hold for what is written.
  MutableBytes write;
  // One scratch buffer shared by all preserved regions. Each read overwrites the last, so its
  // contents count only until the defaults have been carried over.
  MutableBytes readback;
  const Layout* layout;
};

// One region as the update will write it, built whole before the first write.
struct PlannedRegion {
  // Points into the constant line tables, so a planned region can be moved about without losing
  // it.
  const Line* line;
  std::uint32_t code;
  // The full size of the layout row and the length sent to the flash. used is smaller or equal and
  // serves only the log.
  std::uint32_t size;
  std::size_t used;  // data and table
  Owned buffer;
};

// Builds one region's buffer: data, the write image's table where the line
// says, 0xFF after, and the adapter's defaults carried in. 0, or the line's
// failure status; `skip` set when the running firmware takes no new CRB
// table.
ZVFU_STATUS build_region(const Flow& f, const Line& line, const ILT_Region_t& entry,
                         const zvfu_flash_layout_table_region& row, PlannedRegion& out, bool& skip) {
  const std::uint32_t code = row.Region;
  const std::uint32_t n = row.Size;
  skip = false;
  // Asked only for device 0x8032, and of the adapter, because the answer depends on its firmware
  // and not on the file. If the version cannot be read, the region is built like any other.
  if (f.birch && code == 0x70 && f.deviceID == 0x8032) {
    std::uint32_t major = 0, minor = 0, sub = 0;
    if (zvfuGetAdapterFWVersion(f.portID, f.dufIndex, f.deviceID, f.chipVersion, &major, &minor, &sub) == 0) {
      zvfuLogMessage(0, "zvfuFlashUpdateBirch: zvfuGetAdapterFWVersion() returns %d.%d.%d", major, minor, sub);
      if (birch_skips_crb(major, minor, sub)) {
        zvfuLogMessage(0, "zvfuFlashUpdateBirch: Region 0x%x skipped - not supported by this fw.", code);
        // Skipping is a success: out stays empty and the caller must look at skip before it puts
        // the region into the plan.
        skip = true;
        return ZVFU_STATUS_SUCCESS;
      }
    }
  }
  const std::size_t offset = zvfuHLPR_GetDoubleWord(entry.offsetLo, entry.offsetHi);
  const std::size_t length = zvfuHLPR_GetDoubleWord(entry.sizeLo, entry.sizeHi);
  // Lines without a table get 0 here, so the sums and the copy below need no second case.
  const std::size_t table = line.table ? table_length(f.write) : 0;
  zvfuLogMessage(0, "%s: Region No=0x%02x Region Size=0x%x (%d)", f.who, code, n, static_cast<int>(n));
  zvfuLogMessage(0, "%s: **** low=0x%x, hi=0x%x", f.who, entry.offsetLo, entry.offsetHi);
  zvfuLogMessage(0, "%s: **** iOffset=0x%zx regionLen=0x%zx", f.who, offset, length);
  if (line.table)
    zvfuLogMessage(0, "%s: ***** regionLen+iltLen=0x%zx", f.who, length + table);
  else
    zvfuLogMessage(0, "%s: ***** iltLen=0x%zx", f.who, table);
  // What the region gets must come from the write image and fit the region.
  if (offset > f.write.size() || length > f.write.size() - offset || length + table > n || table > f.write.size() ||
      (line.preserve && n > f.readback.size())) {
    // The comparisons follow the same order as in boot_chains_fit, offset before subtraction. A
    // preserved region must also fit the read-back buffer, which is about to receive n bytes.
    // Nothing has been allocated or read from the card for this region yet.
    zvfuLogMessage(3, "%s: Region 0x%x: %zu bytes of data and %zu of table do not fit its %u bytes", f.who, code,
                   length, table, n);
    return line.failure;
  }
  Owned buffer = zalloc(n);
  if (!buffer) {
    zvfuLogMessage(3, "%s: Region 0x%x: ERROR_MEMORY_ALLOC_FAILURE", f.who, code);
    return line.failure;
  }
  // The whole region is sent, not just its used part, so the tail needs a defined value; 0xFF is
  // what erased flash holds.
  std::memset(buffer.get(), 0xFF, n);
  std::memcpy(buffer.get(), f.write.data() + offset, length);
  if (table != 0) std::memcpy(buffer.get() + length, f.write.data(), table);
  if (line.preserve) {
    // Without the card's current contents its defaults would be lost under the file's, so a failed
    // read refuses the region while the card is still unchanged.
    if (f.row->zvfuReadFlashRegion == nullptr ||
        f.row->zvfuReadFlashRegion(f.portID, code, n, f.readback.data()) != ZVFU_STATUS_SUCCESS) {
      zvfuLogMessage(3, "%s: Region 0x%x: reading the current contents failed", f.who, code);
      return line.failure;
    }
    // The carry sees all n bytes, the table included, because it was appended above. The Cedar
    // flow does it the other way round and appends the table afterwards.
    if (zvfuPreserveKXCDefaults(f.readback.data(), buffer.get(), static_cast<int>(n)) != 0) {
      zvfuLogMessage(3, "%s: Region 0x%x: zvfuPreserveKXCDefaults() failed", f.who, code);
      return line.failure;
    }
  }
  // out is filled only once everything has succeeded, so a refused region never leaves a
  // half-built entry behind.
  out.line = &line;
  out.code = code;
  out.size = n;
  out.used = length + table;
  out.buffer = std::move(buffer);
  return ZVFU_STATUS_SUCCESS;
}

// One planned region to the flash; 0 or the line's failure status.
ZVFU_STATUS write_region(const Flow& f, const PlannedRegion& p) {
  const Line& line = *p.line;
  const std::uint32_t code = p.code;
  const std::uint32_t n = p.size;
  // Reported before the write, so the value names the region being worked on and not one already
  // finished.
  progress(f.callback, line.progress);
  zvfuLogMessage(0, "%s: Updating region code=0x%x size=%x (%zx)", f.who, code, n, p.used);
  int written;
  // Each branch yields 0 for success. The others give a nonzero value that is not passed on: the
  // caller sees the line's own status instead.
  switch (line.via) {
    case Via::FC:
      written = zvfuFCUpdateK7XOptionRom(f.portID, f.dufIndex, f.chipVersion, p.buffer.get(), code, n);
      break;
    case Via::Ethernet:
      written = zvfuEthernetUpdateK7XOptionRom(f.portID, f.dufIndex, p.buffer.get(), code, n);
      break;
    case Via::Direct:
    // Shares the Direct branch so that written has a value on every path.
    default:
      written = f.row->zvfuWriteFlashRegion ? f.row->zvfuWriteFlashRegion(f.portID, code, n, p.buffer.get())
                                            : ZVFU_STATUS_FAIL;
      break;
  }
  ZVFU_STATUS status = ZVFU_STATUS_SUCCESS;
  if (written != 0) {
    // A failed write of 0x70 is only logged on device 0x8022, and on 0x8032 in the Birch flow.
    // status then stays success and region_loop goes on with the next region.
    const bool tolerated = code == 0x70 && (f.deviceID == 0x8022 || (f.birch && f.deviceID == 0x8032));
    if (tolerated)
      zvfuLogMessage(2, "%s: Update Region 0x%x CRBINIT Failed", f.who, code);
    else
      status = line.failure;
  } else {
    zvfuLogMessage(0, "%s: Region 0x%x successfully updated.", f.who, code);
  }
  if (f.birch && line.table) zvfuLogMessage(0, "%s: Region 0x%x sleep 2", f.who, code);
  // The pause follows a failed write as well as a good one, before the next region is started.
  zvfuOSSSleep(2);
  if (f.birch && line.table) {
    zvfuLogMessage(0, "%s: Region 0x%x free pFlashImageFileBuffer", f.who, code);
    zvfuLogMessage(0, "%s: Region 0x%x NULL pFlashImageFileBuffer", f.who, code);
  }
  return status;
}

// Every region the sequence writes, each built whole (defaults carried)
// before the first write, so a file or a card that cannot take the whole
// update is refused with the card as it was. 0 or the refusal's status.
ZVFU_STATUS plan_regions(const Flow& f, const std::uint32_t* sequence, int count, std::int16_t cardType,
                         std::vector<PlannedRegion>& plan) {
  // Three nested loops give the plan its order: first the sequence, then the entries as the file
  // has them, then the layout rows. A file that lists 0x70 before 0x72 is still written 0x72 first
  // if the sequence says so.
  const int entries = zvfuILT_Header_GetNumOfRegionEntries(f.write);
  for (int s = 0; s < count; ++s) {
    zvfuLogMessage(0, "%s: uCurRegion sequence %d=0x%x", f.who, s, sequence[s]);
    for (int i = 0; i + 1 < entries; ++i) {
      auto entry = zvfuILT_Region_GetRegionByIndex(f.write, i);
      if (!entry) continue;
      if (entry->regionType != sequence[s]) {
        zvfuLogMessage(0, "%s: Skipping ILT region 0x%x", f.who, entry->regionType);
        continue;
      }
      // Logs an entry for another chip revision and passes it over; steps_fit has already refused
      // a file in which that left a step without an image.
      if (!entry_applies(*entry, f.chipVersion, cardType, f.who)) continue;
      if (f.birch)
        zvfuLogMessage(0, "%s: Updating Region 0x%x...  ILTRegion->chipRevision=0x%x", f.who, entry->regionType,
                       entry->chipRevision);
      else
        zvfuLogMessage(0, "%s: Updating Region 0x%x...  ChipRevision 0x%x", f.who, entry->regionType,
                       entry->chipRevision);
      zvfuLogMessage(0, "%s: Region size low=0x%x", f.who, entry->sizeLo);
      zvfuLogMessage(0, "%s: Region size hi=0x%x", f.who, entry->sizeHi);
      // A code named by two layout rows gives two planned regions with the same data, each sized
      // by its own row. A code no row names gives none.
      for (std::uint32_t x = 0; x < f.layout->count; ++x) {
        const zvfu_flash_layout_table_region row = f.layout->row(x);
        if (row.Region != sequence[s]) continue;
        const Line* line = line_of(f.birch, row.Region);
        // The sequence may hold codes this family has no line for; they are passed over without an
        // error.
        if (line == nullptr) continue;
        PlannedRegion p{};
        bool skip = false;
        if (const ZVFU_STATUS built = build_region(f, *line, *entry, row, p, skip); built != ZVFU_STATUS_SUCCESS)
          return built;
        // The region is moved because its buffer has a single owner; p is not used afterwards. A
        // skipped region leaves no trace in the plan, so the write loop needs no test for it.
        if (!skip) plan.push_back(std::move(p));
      }
    }
  }
  return ZVFU_STATUS_SUCCESS;
}

// Splits the work in two: everything that can be refused is settled in plan_regions, and only then
// does the card change. The price is memory, as the buffers of all regions exist at once.
ZVFU_STATUS region_loop(const Flow& f, const std::uint32_t* sequence, int count, std::int16_t cardType) {
  std::vector<PlannedRegion> plan;
  ZVFU_STATUS status = plan_regions(f, sequence, count, cardType, plan);
  if (status != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "%s: the update was refused before its first write (status %d)", f.who, status);
    return status;
  }
  // The first failure that is not tolerated ends the loop. Regions written before it stay written;
  // nothing is rolled back.
  for (const PlannedRegion& p : plan) {
    status = write_region(f, p);
    if (status != ZVFU_STATUS_SUCCESS) break;
  }
  return status;
}

// Runs after all regions were written, with the versions zvfuValidateFlash filled in. flash_update
// only logs the result, so a failed VPD refresh does not turn the update into a failure.
ZVFU_STATUS vpd_step(const Flow& f, const MultibootVersions& versions) {
  ZVFU_STATUS vpd = ZVFU_STATUS_SUCCESS;
  bool found = false;
  for (std::uint32_t x = 0; x < f.layout->count; ++x) {
    const zvfu_flash_layout_table_region row = f.layout->row(x);
    if (row.Region == SDM_OPT_ROM_REGION_VPD) {
      found = true;
      progress(f.callback, 9);
      const ZVFU_STATUS s = zvfuUpdateAndRestoreK7XVPD(f.portID, f.dufIndex, f.deviceID, &versions, row.Size);
      if (s != ZVFU_STATUS_SUCCESS) {
        // The loop goes on after a failure, and a later one replaces this value, so the status
        // logged at the end is that of the last VPD row that failed.
        vpd = 39;
        zvfuLogMessage(0, "%s: Unable to UpdateAndRestoreK7XVPD (error=%d)", f.who, vpd);
      }
      // K7X refreshes the first VPD row only.
      if (!f.birch) break;
    } else if (f.birch && (row.Region == SDM_OPT_ROM_REGION_VPD_0 || row.Region == SDM_OPT_ROM_REGION_VPD_1)) {
      // The two extra rows exist for Birch alone and report separately: progress 14 and status 40
      // for the first, 15 and 41 for the second.
      const bool first = row.Region == SDM_OPT_ROM_REGION_VPD_0;
      progress(f.callback, first ? 14 : 15);
      const ZVFU_STATUS s =
          zvfuUpdateAndRestoreBirchVPD(f.portID, f.dufIndex, f.deviceID, &versions, row.Region, row.Size);
      if (s != ZVFU_STATUS_SUCCESS) {
        vpd = first ? 40 : 41;
        zvfuLogMessage(0,
                       first ? "%s: Unable to UpdateAndRestoreBirchVPD(FC_0) (error=%d)"
                             : "%s: Unable to UpdateAndRestoreBirchVPD(FC_1) (error=%d)",
                       f.who, vpd);
      }
    }
  }
  // A missing VPD row is an error on K7X only. On Birch it leaves the status at success.
  if (!f.birch && !found) {
    vpd = ZVFU_STATUS_ERROR_READ_FLT_IMAGE;
    zvfuLogMessage(0, "%s: VPD Region not found", f.who);
  }
  return vpd;
}

// The read-back buffer holds 256 KiB or the largest region whose defaults
// are preserved, whichever is more.
std::size_t readback_size(bool birch, const Layout& layout) {
  // Must cover each region that build_region will read back, since that function refuses a
  // preserved region larger than this buffer. With a preserved row of 0x60000 bytes the answer is
  // 0x60000; smaller ones leave it at 0x40000.
  std::size_t n = 0x40000;
  for (std::uint32_t x = 0; x < layout.count; ++x) {
    const zvfu_flash_layout_table_region row = layout.row(x);
    const Line* line = line_of(birch, row.Region);
    if (line != nullptr && line->preserve) n = std::max<std::size_t>(n, row.Size);
  }
  return n;
}

// The common path of both families. The order is binding: the layout feeds validation, validation
// yields the card type that combining needs, the checks read the combined image, and writing
// starts only after all of them have passed.
ZVFU_STATUS flash_update(bool birch, void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t ssDeviceID,
                         std::uint32_t ssVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                         std::uint32_t imageBufSize, std::uint8_t* imageBuf, ZVFU_UPDATE_STATUS_HANDLER callback) {
  const char* who = birch ? "zvfuFlashUpdateBirch" : "zvfuFlashUpdateK7X";
  // The index is checked before it is used on the function table. Returns up to the layout and
  // buffer checks send no progress value at all, so a handler cannot rely on seeing 10 for them.
  if (dufIndex < 0 || dufIndex >= gDeviceUpdateFunctionCount || imageBuf == nullptr) return ZVFU_STATUS_FAIL;
  const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
  MultibootVersions versions{};
  zvfuLogMessage(0, "%s: Enter...", who);
  std::uint32_t sequence[kMaxSequence];
  int count = 0;
  if (birch)
    zvfuInitBirchFlashUpdateSequence(sequence, &count, 0);
  else
    zvfuInitK7XFlashUpdateSequence(sequence, &count, chipVersion, 0);
  const zvfuHbaIdentifiers id = zvfuMakeHbaIdentifiers(deviceID, ssDeviceID, ssVendorID, chipVersion, acAdapterModel);
  const Bytes file(imageBuf, imageBufSize);

  // The write image has the size of the file, so combining must work within that length.
  Owned write = zalloc(imageBufSize);
  if (!write) {
    zvfuLogMessage(3, "%s: ERROR_MEMORY_ALLOC_FAILURE", who);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  Layout layout;
  // A failed callback and an empty answer are treated alike here; the Cedar flow logs them apart.
  if (layout.fetch(row, portID) != ZVFU_STATUS_SUCCESS || layout.empty_answer()) {
    zvfuLogMessage(3, "%s: zvfuGetFlashLayoutTable() failed", who);
    return ZVFU_STATUS_FAIL;
  }
  const std::size_t rb_size = readback_size(birch, layout);
  Owned readback = zalloc(rb_size);
  if (!readback) {
    zvfuLogMessage(3, "%s: ERROR_MEMORY_ALLOC_FAILURE", who);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  const Flow f{birch,
               who,
               portID,
               dufIndex,
               &row,
               deviceID,
               chipVersion,
               callback,
               MutableBytes(write.get(), imageBufSize),
               MutableBytes(readback.get(), rb_size),
               &layout};

  ZVFU_STATUS status = ZVFU_STATUS_SUCCESS;
  ZVFU_STATUS vpd = ZVFU_STATUS_SUCCESS;
  // The table came back but holds no usable row. Validation is skipped, and the handler gets 10
  // without having seen 1.
  if (layout.count == 0) {
    status = ZVFU_STATUS_ERROR_READ_FLASH;
    zvfuLogMessage(0, "%s: No valid region", who);
  } else {
    if (birch) {
      for (std::uint32_t x = 0; x < layout.count; ++x) {
        const auto r = layout.row(x);
        zvfuLogMessage(0, "%s: Region No=0x%02x Size=0x%x (%d)", who, r.Region, r.Size, static_cast<int>(r.Size));
      }
      zvfuLogMessage(0, "%s: Region Count=%d", who, static_cast<int>(layout.count));
    } else {
      zvfuLogMessage(0, "%s: Region Count=%d", who, static_cast<int>(layout.count));
      zvfu_flash_layout_table_region current{0, 0};
      for (std::uint32_t x = 0; x < layout.count; ++x) {
        const auto r = layout.row(x);
        // Stops the listing at the first 0xFF row. This affects the log only: the checks and the
        // planning still go through all rows up to layout.count.
        if (r.Region == 0xFF) {
          current = r;
          break;
        }
        zvfuLogMessage(0, "%s: Region No=0x%02x Size=0x%x (%d)", who, r.Region, r.Size, static_cast<int>(r.Size));
      }
      zvfuLogMessage(0, "%s: Current Region=0x%0xx, Current Region Size=0x%x (%d)", who, current.Region, current.Size,
                     static_cast<int>(current.Size));
    }
    progress(callback, 1);
    // Filled in by zvfuValidateFlash together with versions. Both are used only after it has
    // returned success.
    std::int16_t cardType = -1;
    status = zvfuValidateFlash(deviceID, ssDeviceID, ssVendorID, chipVersion, imageBufSize, imageBuf, &versions,
                               &cardType, layout.table, layout.bytes);
    if (status == ZVFU_STATUS_SUCCESS) {
      // Counted in the untouched file and then compared with what the combiner reports. If 9
      // images are expected and 8 were combined, the write image is incomplete and the update ends
      // here with the card unchanged.
      const std::int8_t expected =
          zvfuHowManyImagesForCardType(file, static_cast<std::uint16_t>(cardType), chipVersion);
      const std::int16_t combined = combine_for(deviceID, f.write, file, cardType, id);
      if (combined != expected) {
        zvfuLogMessage(0, "%s: Failed to modify all images!", who);
        status = ZVFU_STATUS_ERROR_MODIFY_FLASH_IMAGE;
      } else {
        // steps_fit comes first because it needs nothing from the card, while boot_chains_fit
        // reads regions from it and builds them on trial.
        status = steps_fit(who, layout, f.write, sequence, count, chipVersion, cardType, birch ? kBirchRoad : kK7XRoad);
        if (status == ZVFU_STATUS_SUCCESS)
          status = boot_chains_fit(who, portID, row, layout, f.write, sequence, count, chipVersion, cardType,
                                   birch ? kBirchRoad : kK7XRoad);
        if (status == ZVFU_STATUS_SUCCESS) status = region_loop(f, sequence, count, cardType);
        zvfuOSSSleep(1);
        // The VPD records the new versions, so it is refreshed only when every region step ended
        // in success.
        if (status == ZVFU_STATUS_SUCCESS) vpd = vpd_step(f, versions);
      }
    }
  }
  // Sent for failure as well as success, so 10 means finished, not updated.
  progress(callback, 10);
  zvfuLogMessage(0, "%s: exit (FlashUpdStat=%d, VpdUpdStat=%d)", who, status, vpd);
  // The VPD status is left out on purpose of the result: it appears only in the log line above.
  return status;
}

}  // namespace

// The subsystem IDs fill vendorId and deviceId, while the device ID itself goes into deviceKXC.
// Swapping them would still compile, as all three arrive as 32-bit values.
zvfuHbaIdentifiers zvfuMakeHbaIdentifiers(std::uint32_t deviceID, std::uint32_t ssDeviceID, std::uint32_t ssVendorID,
                                          std::uint16_t chipVersion, const char* acAdapterModel) {
  zvfuHbaIdentifiers id{};
  id.vendorId = ssVendorID;
  id.deviceId = ssDeviceID;
  id.deviceNumber = 0;
  id.region = 0xFF;
  id.bufSize = 0;
  // Keeps the low 16 bits only, so 0x00018032 would become 0x8032.
  id.deviceKXC = static_cast<std::uint16_t>(deviceID);
  id.chipRev = chipVersion;
  // Copies at most one character less than the field holds. The zeroing of id above leaves the
  // last byte 0, so a longer model name is cut but still terminated.
  if (acAdapterModel != nullptr) std::strncpy(id.acHBAModel, acAdapterModel, sizeof id.acHBAModel - 1);
  return id;
}

// Lets through only the codes listed, then hands the whole region to the device's write callback.
// Refusals return 1, which write_region turns into the line's failure status.
int zvfuFCUpdateK7XOptionRom(void* portID, int dufIndex, std::uint16_t chipVersion, std::uint8_t* pBuffer,
                             std::uint32_t Region, std::uint32_t RegionSize) {
  if (pBuffer == nullptr) return 1;
  // Which firmware region is allowed depends on the chip: 0x74 for 0x54, 0x97 for any other. On
  // chip 0x54 a request for 0x97 is therefore refused with 1.
  const std::uint32_t firmware = chipVersion == 0x54 ? 0x74 : 0x97;
  if (Region != 0x72 && Region != 0x70 && Region != firmware && Region != 0x73 && Region != 0x07 && Region != 0x4F &&
      Region != 0x81)
    return 1;
  if (dufIndex < 0 || dufIndex >= gDeviceUpdateFunctionCount) return 1;
  const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
  zvfuLogMessage(0, "FCUpdateK7XOptionRom: Updating Region=%x Size=0x%x to HBA port...", Region, RegionSize);
  return row.zvfuWriteFlashRegion ? row.zvfuWriteFlashRegion(portID, Region, RegionSize, pBuffer) : ZVFU_STATUS_FAIL;
}

// Takes the codes 0x2E, 0x7A and 0x7B; the K7X lines send only 0x2E here. A null buffer or another
// code returns 0 with nothing sent, where zvfuFCUpdateK7XOptionRom returns 1.
int zvfuEthernetUpdateK7XOptionRom(void* portID, int dufIndex, std::uint8_t* pBuffer, std::uint32_t Region,
                                   std::uint32_t RegionSize) {
  if (pBuffer == nullptr) return 0;
  if (Region != 0x2E && Region != 0x7A && Region != 0x7B) return 0;
  if (dufIndex < 0 || dufIndex >= gDeviceUpdateFunctionCount) return ZVFU_STATUS_FAIL;
  const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
  zvfuLogMessage(0, "EthernetUpdateK7XOptionRom: Updating Region=%x Size=0x%x...", Region, RegionSize);
  return row.zvfuWriteFlashRegion ? row.zvfuWriteFlashRegion(portID, Region, RegionSize, pBuffer) : ZVFU_STATUS_FAIL;
}

// Applies the K7X list of codes unchanged, so 0xA2, 0xA4 and 0x01 are refused with 1. The Birch
// flow above does not go through here; its lines write directly.
int zvfuFCUpdateBirchOptionRom(void* portID, int dufIndex, std::uint16_t chipVersion, std::uint8_t* pBuffer,
                               std::uint32_t Region, std::uint32_t RegionSize) {
  return zvfuFCUpdateK7XOptionRom(portID, dufIndex, chipVersion, pBuffer, Region, RegionSize);
}

// Asks the adapter for its running version first. Only if that callback is missing or fails does
// it read the version out of the firmware region in flash, which is the stored image and need not
// be the one running.
ZVFU_STATUS zvfuGetAdapterFWVersion(void* portID, int dufIndex, std::uint32_t deviceID, std::uint16_t chipVersion,
                                    std::uint32_t* major_version, std::uint32_t* minor_version,
                                    std::uint32_t* sub_version) {
  if (dufIndex < 0 || dufIndex >= gDeviceUpdateFunctionCount || major_version == nullptr || minor_version == nullptr ||
      sub_version == nullptr)
    return ZVFU_STATUS_INVALID_PARAMETER;
  const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
  if (row.zvfuGetRunningFirmwareVersion != nullptr &&
      row.zvfuGetRunningFirmwareVersion(portID, major_version, minor_version, sub_version) == ZVFU_STATUS_SUCCESS)
    return ZVFU_STATUS_SUCCESS;
  // 0 stands for no known firmware region and is what remains if no case below applies.
  std::uint32_t region = 0;
  // On K7X, chips such as 0x57 or 0x5A match neither test and end in ZVFU_STATUS_REGION_NOT_FOUND.
  // 0x58 and anything from 0x5C up use 0x97.
  if (zvfuIsK7XDevice(deviceID)) {
    if (chipVersion == 0x54)
      region = 0x74;
    else if (chipVersion == 0x58 || chipVersion > 0x5B)
      region = 0x97;
  } else if (zvfuIsBirchDevice(deviceID) || zvfuIsCedarDevice(deviceID)) {
    region = 0x97;
  }
  if (region == 0) return ZVFU_STATUS_REGION_NOT_FOUND;
  std::uint32_t length = 0;
  std::uint8_t* buffer = nullptr;
  const ZVFU_STATUS s = zvfuMakeFlashRegionBuffer(portID, deviceID, region, &length, &buffer);
  if (s != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "zvfuGetAdapterFWVersion: zvfuMakeFlashRegionBuffer(0x%x) failed with error %u", region,
                   static_cast<unsigned>(s));
    return s;
  }
  if (buffer == nullptr) {
    zvfuLogMessage(3, "zvfuGetAdapterFWVersion: zvfuMakeFlashRegionBuffer(0x%x) returned NULL buffer", region);
    return ZVFU_STATUS_FAIL;
  }
  // Takes ownership before the length is tested, so the buffer is released on each return below.
  Owned owned(buffer);
  // The version sits in bytes 4 to 7, so at least 8 bytes are needed.
  if (length <= 7) {
    zvfuLogMessage(3, "zvfuGetAdapterFWVersion: zvfuMakeFlashRegionBuffer(0x%x) returned invalid buffer length=%u",
                   region, length);
    return ZVFU_STATUS_FAIL;
  }
  const ZVFU_STATUS r =
      row.zvfuReadFlashRegion ? row.zvfuReadFlashRegion(portID, region, length, buffer) : ZVFU_STATUS_FAIL;
  if (r != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "zvfuGetAdapterFWVersion: zvfuReadFlashRegion(0x%x) failed with error %u", region,
                   static_cast<unsigned>(r));
    return r;
  }
  *major_version = buffer[4];
  *minor_version = buffer[5];
  *sub_version = buffer[6] | (std::uint32_t{buffer[7]} << 8);
  // The flash path sets the three outputs only after a good read. The sub version is
  // little-endian: bytes 05 02 10 00 from offset 4 on give 5.2.16.
  return ZVFU_STATUS_SUCCESS;
}

// Selects the K7X lines, update sequence and VPD handling; everything else is shared with Birch.
ZVFU_STATUS zvfuFlashUpdateK7X(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                               std::uint32_t subsysVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                               std::uint32_t bufSize, std::uint8_t* imageBuf, ZVFU_UPDATE_STATUS_HANDLER callback) {
  return flash_update(false, portID, dufIndex, deviceID, subsysDeviceID, subsysVendorID, chipVersion, acAdapterModel,
                      bufSize, imageBuf, callback);
}

// Selects the Birch lines, whose regions are all written directly, and the VPD handling with the
// two additional rows.
ZVFU_STATUS zvfuFlashUpdateBirch(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                                 std::uint32_t subsysVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                                 std::uint32_t bufSize, std::uint8_t* imageBuf, ZVFU_UPDATE_STATUS_HANDLER callback) {
  return flash_update(true, portID, dufIndex, deviceID, subsysDeviceID, subsysVendorID, chipVersion, acAdapterModel,
                      bufSize, imageBuf, callback);
}

// ---- Cedar ----------------------------------------------------------------------------------

ZVFU_STATUS zvfuGetUpdateErrorCode(std::uint32_t region, std::uint32_t deviceID) {
  // The Cedar flow takes its failure statuses from here, the other two from their line tables. For
  // the codes they share, both sources agree and should be changed together. A code not listed
  // gives the general ZVFU_STATUS_FAIL.
  switch (region) {
    case 0x01:
      return ZVFU_STATUS_ERROR_UPDATE_FC_FIRMWARE_REGION;
    case 0x07:
      // The one code whose status depends on the device: Birch keeps its FCoE boot code in 0xA2,
      // so 0x07 reports FC there.
      return zvfuIsBirchDevice(deviceID) ? ZVFU_STATUS_ERROR_UPDATE_FC_BOOT_CODE_REGION
                                         : ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION;
    case 0x14:
    case 0x16:
    case 0x81:
      return ZVFU_STATUS_ERROR_UPDATE_VPD_REGION;
    case 0x2E:
      return ZVFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION;
    case 0x4F:
      return ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION;
    case 0x70:
      return ZVFU_STATUS_ERROR_UPDATE_CRBINIT_REGION;
    case 0x72:
      return ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION;
    case 0x73:
      return ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION;
    case 0x74:
    case 0x97:
      return ZVFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION;
    case 0xA2:
      return ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION;
    case 0xA3:
      return ZVFU_STATUS_ERROR_UPDATE_MINIDUMP_TEMPLATE_REGION;
    case 0xA4:
      return ZVFU_STATUS_ERROR_UPDATE_FCOE_FIRMWARE_REGION;
    case 0xB1:
      return ZVFU_STATUS_ERROR_UPDATE_RESET_SEQUENCE_REGION;
    default:
      return ZVFU_STATUS_FAIL;
  }
}

namespace {

// Where a code also has a K7X or Birch line the value is the same, except that codes only those
// families handle are absent. 0 means no report: the write loop then does not call the handler.
int cedar_progress(std::uint32_t code) {
  switch (code) {
    case 0x2E:
      return 4;
    case 0x4F:
      return 3;
    case 0x70:
      return 5;
    case 0x72:
      return 6;
    case 0x73:
      return 7;
    case 0x97:
      return 8;
    case 0xA2:
      return 2;
    case 0xA3:
      return 16;
    case 0xB1:
      return 17;
    default:
      return 0;
  }
}

}  // namespace

// Follows the same course as flash_update with its own planning loop. It differs in what it
// accepts: no failed region write is tolerated, and a failed VPD refresh becomes the result.
ZVFU_STATUS zvfuFlashUpdateCedar(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                                 std::uint32_t subsysVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                                 std::uint32_t bufSize, std::uint8_t* imageBuf, ZVFU_UPDATE_STATUS_HANDLER callback) {
  constexpr const char* who = "zvfuFlashUpdateCedar";
  if (dufIndex < 0 || dufIndex >= gDeviceUpdateFunctionCount || imageBuf == nullptr) return ZVFU_STATUS_FAIL;
  const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[dufIndex];
  MultibootVersions versions{};
  zvfuLogMessage(0, "%s: Enter...", who);
  std::uint32_t sequence[kMaxSequence];
  int count = 0;
  zvfuInitCedarFlashUpdateSequence(sequence, &count);
  const zvfuHbaIdentifiers id =
      zvfuMakeHbaIdentifiers(deviceID, subsysDeviceID, subsysVendorID, chipVersion, acAdapterModel);
  const Bytes file(imageBuf, bufSize);

  Owned write = zalloc(bufSize);
  if (!write) {
    zvfuLogMessage(3, "%s: ERROR_MEMORY_ALLOC_FAILURE", who);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  Layout layout;
  if (layout.fetch(row, portID) != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "%s: FAIL - zvfuGetFlashLayoutTable() failed", who);
    return ZVFU_STATUS_FAIL;
  }
  if (layout.empty_answer()) {
    zvfuLogMessage(3, "%s: FAIL - zvfuGetFlashLayoutTable() failed with empty response", who);
    return ZVFU_STATUS_FAIL;
  }
  // Returns at once with the general failure and without a progress value, where flash_update
  // reports ZVFU_STATUS_ERROR_READ_FLASH and sends 10.
  if (layout.count == 0) {
    zvfuLogMessage(3, "%s: No valid region", who);
    return ZVFU_STATUS_FAIL;
  }
  // Covers the two codes whose defaults are carried over in this flow. The list must match
  // kCedarRoad and the boot test in the planning loop, which will not read a region larger than
  // this buffer.
  std::size_t rb_size = 0x40000;
  for (std::uint32_t x = 0; x < layout.count; ++x) {
    const auto r = layout.row(x);
    if (r.Region == 0x4F || r.Region == 0xA2) rb_size = std::max<std::size_t>(rb_size, r.Size);
  }
  Owned readback = zalloc(rb_size);
  if (!readback) {
    zvfuLogMessage(3, "%s: ERROR_MEMORY_ALLOC_FAILURE", who);
    return ZVFU_STATUS_MALLOC_ERROR;
  }
  const MutableBytes w(write.get(), bufSize);
  zvfuLogMessage(0, "%s: zvfuGetFlashLayoutTable() returned Region Count=%d", who, static_cast<int>(layout.count));
  for (std::uint32_t x = 0; x < layout.count; ++x) {
    const auto r = layout.row(x);
    zvfuLogMessage(3, "%s: Region No=0x%02x Size=0x%x (%d)", who, r.Region, r.Size, static_cast<int>(r.Size));
  }
  progress(callback, 1);
  std::int16_t cardType = -1;
  const ZVFU_STATUS valid = zvfuValidateFlash(deviceID, subsysDeviceID, subsysVendorID, chipVersion, bufSize, imageBuf,
                                              &versions, &cardType, layout.table, layout.bytes);
  // From the first progress report on, each way out sends 10 before it returns, so a handler that
  // has seen the start also sees the end.
  if (valid != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "%s: FAIL - zvfuValidateFlash returns %d", who, valid);
    progress(callback, 10);
    return valid;
  }
  const std::int8_t expected = zvfuHowManyImagesForCardType(file, static_cast<std::uint16_t>(cardType), chipVersion);
  // The signed 16-bit count is compared with an expected count of signed 8 bits; both widen to
  // int, so the sign is kept.
  if (combine_for(deviceID, w, file, cardType, id) != expected) {
    zvfuLogMessage(3, "%s: Failed to modify all images!", who);
    progress(callback, 10);
    return ZVFU_STATUS_ERROR_MODIFY_FLASH_IMAGE;
  }
  // Everything in the sequence counts as written except 0x81, which is left to the VPD step.
  // Defaults are preserved for 0x4F too, which the K7X and Birch lines do not do.
  constexpr BootRoad kCedarRoad{[](std::uint32_t code) { return code != 0x81; },
                                [](std::uint32_t code) { return code == 0x4F || code == 0xA2; }};
  ZVFU_STATUS fit = steps_fit(who, layout, w, sequence, count, chipVersion, cardType, kCedarRoad);
  if (fit == ZVFU_STATUS_SUCCESS)
    fit = boot_chains_fit(who, portID, row, layout, w, sequence, count, chipVersion, cardType, kCedarRoad);
  if (fit != ZVFU_STATUS_SUCCESS) {
    progress(callback, 10);
    return fit;
  }

  // Every region is built whole, the adapter's defaults carried into its
  // boot code, before the first write: a region that cannot be built
  // refuses the update with the card as it was.
  struct CedarRegion {
    // The counterpart of PlannedRegion without a line: the progress value, the failure status and
    // whether a table follows are all worked out from the code.
    std::uint32_t code;
    std::uint32_t size;
    std::size_t used;
    Owned buffer;
  };
  std::vector<CedarRegion> plan;
  // Doubles as the stop signal: the three loops below test it, so a break out of the innermost one
  // ends them all.
  ZVFU_STATUS response = ZVFU_STATUS_SUCCESS;
  const int entries = zvfuILT_Header_GetNumOfRegionEntries(w);
  const std::size_t table = table_length(w);
  for (int s = 0; s < count && response == ZVFU_STATUS_SUCCESS; ++s) {
    for (int i = 0; i + 1 < entries && response == ZVFU_STATUS_SUCCESS; ++i) {
      auto entry = zvfuILT_Region_GetRegionByIndex(w, i);
      if (!entry) continue;
      if (entry->regionType != sequence[s]) {
        zvfuLogMessage(0, "%s: Skipping ILT region 0x%x", who, entry->regionType);
        continue;
      }
      // Entries for another chip revision or card are passed over, as in plan_regions.
      if (!entry_applies(*entry, chipVersion, cardType, who)) continue;
      const std::size_t offset = zvfuHLPR_GetDoubleWord(entry->offsetLo, entry->offsetHi);
      const std::size_t length = zvfuHLPR_GetDoubleWord(entry->sizeLo, entry->sizeHi);
      zvfuLogMessage(0,
                     "%s: Updating Region 0x%x... ILTRegion->chipRevision=0x%x ILTRegion->size=0x%zx "
                     "ILTRegion->offset=0x%zx",
                     who, entry->regionType, entry->chipRevision, length, offset);
      for (std::uint32_t x = 0; x < layout.count && response == ZVFU_STATUS_SUCCESS; ++x) {
        const zvfu_flash_layout_table_region r = layout.row(x);
        if (r.Region != entry->regionType) continue;
        const std::uint32_t code = r.Region;
        const std::uint32_t n = r.Size;
        zvfuLogMessage(0, "%s: Region No=0x%02x ROM RegionSize=0x%x ILT Offset=0x%zx ILT RegionSize=0x%zx", who, code,
                       n, offset, length);
        if (code == 0x81) continue;  // the VPD step writes it
        // The codes that have their defaults carried over before the table is added.
        const bool boot = code == 0x4F || code == 0xA2;
        // The condition covers both tests before the question mark: 0x4F, 0xA2 and 0x2E get the
        // table, and any other code gets 0.
        const std::size_t appended = boot || code == 0x2E ? table : 0;
        // Must stand before the allocation and the copies, which rely on it. With length 0x1000
        // and a table of 0x200, a region of 0x1100 is refused although the data alone would fit.
        if (offset > w.size() || length > w.size() - offset || length + appended > n || appended > w.size()) {
          zvfuLogMessage(3, "%s: Region 0x%x: %zu bytes of data and %zu of table do not fit its %u bytes", who, code,
                         length, appended, n);
          response = zvfuGetUpdateErrorCode(code, deviceID);
          break;
        }
        Owned buffer = zalloc(n);
        if (!buffer) {
          zvfuLogMessage(3, "%s: Region 0x%x: ERROR_MEMORY_ALLOC_FAILURE", who, code);
          response = zvfuGetUpdateErrorCode(code, deviceID);
          break;
        }
        std::memset(buffer.get(), 0xFF, n);
        std::memcpy(buffer.get(), w.data() + offset, length);
        if (boot) {
          if (n > rb_size || row.zvfuReadFlashRegion == nullptr ||
              row.zvfuReadFlashRegion(portID, code, n, readback.get()) != ZVFU_STATUS_SUCCESS) {
            zvfuLogMessage(3, "%s: Region No=0x%02x zvfuReadFlashRegion() failed", who, code);
          } else if (zvfuPreserveKXCDefaults(readback.get(), buffer.get(),
                                             static_cast<int>(std::min<std::size_t>(n, length))) != 0) {
            // The defaults go into this component only: the table follows it.
            zvfuLogMessage(3, "%s: Region No=0x%02x zvfuPreserveKXCDefaults() failed", who, code);
            response = zvfuGetUpdateErrorCode(code, deviceID);
            break;
          }
        }
        // The table is laid down after the carry, directly behind the data, so it goes to the card
        // exactly as the write image has it.
        if (appended != 0) {
          std::memcpy(buffer.get() + length, w.data(), appended);
          zvfuLogMessage(0, "%s: ***** regionLen+iltLen=0x%zx", who, length + appended);
        }
        plan.push_back({code, n, length + appended, std::move(buffer)});
      }
    }
  }
  // Nothing has been written yet. The regions already planned are dropped along with their
  // buffers.
  if (response != ZVFU_STATUS_SUCCESS) {
    zvfuLogMessage(3, "%s: the update was refused before its first write (status %d)", who, response);
    progress(callback, 10);
    return response;
  }
  // The plan is written in the order it was built: sequence first, then file order. The whole
  // region is sent each time, with 0xFF behind the used part.
  for (const CedarRegion& p : plan) {
    if (const int v = cedar_progress(p.code); v != 0) progress(callback, v);
    zvfuLogMessage(0, "%s: Updating region code=0x%x size=%x (%zx)", who, p.code, p.size, p.used);
    const ZVFU_STATUS written =
        row.zvfuWriteFlashRegion ? row.zvfuWriteFlashRegion(portID, p.code, p.size, p.buffer.get()) : ZVFU_STATUS_FAIL;
    zvfuOSSSleep(2);
    // Looked at only after the pause, so a failed write is followed by it too. The first failure
    // ends the loop and also keeps the VPD step from running.
    if (written != ZVFU_STATUS_SUCCESS) {
      zvfuLogMessage(3, "%s: Region 0x%x write failed with error %u", who, p.code, static_cast<unsigned>(written));
      response = zvfuGetUpdateErrorCode(p.code, deviceID);
      break;
    }
    zvfuLogMessage(0, "%s: Region 0x%x successfully updated.", who, p.code);
  }
  zvfuOSSSleep(1);
  if (response == ZVFU_STATUS_SUCCESS) {
    // Has no break, so each VPD row in the layout is refreshed, where K7X stops after the first. A
    // layout without such a row is not an error here.
    for (std::uint32_t x = 0; x < layout.count; ++x) {
      const zvfu_flash_layout_table_region r = layout.row(x);
      if (r.Region != SDM_OPT_ROM_REGION_VPD) continue;
      zvfuLogMessage(0, "%s: Region No=0x%02x Size=0x%x (%d)", who, r.Region, r.Size, static_cast<int>(r.Size));
      progress(callback, 9);
      if (zvfuUpdateAndRestoreK7XVPD(portID, dufIndex, deviceID, &versions, r.Size) != ZVFU_STATUS_SUCCESS) {
        // Overwrites the success of the region writes: the caller gets 39 although all regions are
        // already on the card.
        response = 39;
        zvfuLogMessage(3, "%s: Unable to UpdateAndRestoreK7XVPD (error=%d)", who, response);
      } else {
        zvfuLogMessage(0, "%s: Region 0x%x successfully updated.", who, r.Region);
      }
    }
  }
  zvfuOSSSleep(1);
  progress(callback, 10);
  zvfuLogMessage(0, "%s: exit response=%d", who, response);
  return response;
}

}  // namespace zv::fu
