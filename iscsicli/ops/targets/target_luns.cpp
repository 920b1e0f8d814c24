// The logical units behind a target with an active session: REPORT LUNS,
// then per LUN an INQUIRY, a READ CAPACITY and the world-wide unique LUN
// identifier of the device-identification page, kept in the target's entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port_ops.h"
#include "sdmgt.h"
#include "sdprops.h"
#include "support/tcix_log.h"
#include "tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr std::uint32_t kInquiryBytes = 1280;
constexpr std::uint32_t kSenseBytes = 1280;
// The allocation length of the identification inquiry and the size of its page buffer. Less the 8
// bytes before the identifier, 64 leaves room for 56 identifier bytes.
constexpr std::uint32_t kVpdBytes = 64;
constexpr std::uint32_t kVpdSenseBytes = 320;
// In page 0x83 the page header takes 4 bytes and the first designator's header another 4, so the
// identifier starts at byte 8 and its length is byte 7.
constexpr std::uint32_t kIdOffset = 8;
constexpr int kWwulnText = 128;
constexpr int kChoiceChars = 128;
constexpr int kChoiceRoom = 1024;

// Turns a fixed-width field without a terminator into a C string. Clearing out first supplies the
// terminator, and at most room - 1 bytes are copied, so room must be at least 1.
void copy_text(char* out, std::size_t room, const std::uint8_t* from, std::size_t n) {
  std::memset(out, 0, room);
  std::memcpy(out, from, n < room - 1 ? n : room - 1);
}

// Writes *addr only on success; after a failure the caller's address is as it was.
SDMGT_STATUS node_address(SDMGT_HANDLE device, int id, SCSIADDRISCSI* addr) {
  DISCNODEISCSI node{};
  const SDMGT_STATUS rc = SDGetDiscNodePropertyiSCSI(device, 0, static_cast<std::uint32_t>(id), 0, &node);
  if (rc == SDMGT_NONE) *addr = node.Addr;
  return rc;
}

}  // namespace

namespace tcix {

// Gives the number of entries that can be read from a REPORT LUNS answer: the smallest of what the
// header claims, max, and what the buffer holds. A list length of 40 claims 5 LUNs, but with a
// size of 24 only (24 - 8) / 8 = 2 are returned.
std::uint32_t report_luns_count(const std::uint8_t* answer, std::uint32_t size, std::uint32_t max) {
  if (answer == nullptr || size < 8) return 0;
  // The header's list length is big-endian and counts bytes, not LUNs; each entry takes 8.
  const std::uint32_t length = (static_cast<std::uint32_t>(answer[0]) << 24) |
                               (static_cast<std::uint32_t>(answer[1]) << 16) |
                               (static_cast<std::uint32_t>(answer[2]) << 8) | answer[3];
  std::uint32_t n = length / 8;
  if (n > max) n = max;
  const std::uint32_t room = (size - 8) / 8;
  return n < room ? n : room;
}

// Does no bounds check: i must be below the result of report_luns_count for the same answer. Only
// the first two of the entry's 8 bytes are used, addressing bits included: 00 05 gives 5, while 40
// 05 gives 16389.
std::uint16_t report_luns_entry(const std::uint8_t* answer, std::uint32_t i) {
  const std::uint8_t* p = answer + 8 + 8 * static_cast<std::size_t>(i);
  return static_cast<std::uint16_t>(p[0] * 256 + p[1]);
}

// Returns false, with the record emptied, unless the page is really page 0x83. Only the first
// designator is taken, whatever its type.
bool vpd83_first_designator(const std::uint8_t* page, std::uint32_t size, HBATgtWWULN_t* record) {
  std::memset(record->Id, 0, sizeof record->Id);
  record->Length = 0;
  if (page == nullptr || size < kIdOffset || page[1] != 0x83) return false;
  // Length keeps what the device stated even where fewer bytes are copied below. A stated 60 stays
  // 60, though a 64-byte page can supply no more than 56.
  record->Length = page[kIdOffset - 1];
  std::uint32_t n = record->Length < sizeof record->Id ? record->Length : sizeof record->Id;
  // The answer holds only what the allocation length let through.
  if (n > size - kIdOffset) n = size - kIdOffset;
  std::memcpy(record->Id, page + kIdOffset, n);
  return true;
}

}  // namespace tcix

extern "C" {

ZV_API int HBATGT_UpdateTargetWithOEMParameters(HBATgtIdTarget_t* target) {
  if (target == nullptr) return TCIX_ERR_INVALID_PARAM;
  target->IdOffset = kIdOffset;
  // Without this flag HBATGT_RetrieveWWULunNumberForLun_impl returns before it sends anything, so
  // a fresh target struct has to pass through here first.
  target->InquireId = 1;
  return TCIX_OK;
}

// Asks the LUN in target->Addr for its identifier. Only a null pointer gives -1: a refused or
// failed command is logged and still returns TCIX_OK with Id zeroed, so callers must look at the
// bytes to learn whether there is an identifier.
ZV_API int HBATGT_RetrieveWWULunNumberForLun_impl(SDMGT_HANDLE device, HBATgtIdTarget_t* target,
                                                  HBATgtWWULN_t* record) {
  if (target == nullptr || record == nullptr) return -1;
  if (target->InquireId == 0) return TCIX_OK;
  // An INQUIRY with the EVPD bit set, for page 0x83. The fifth byte is the allocation length and
  // has to match the size of page.
  const std::uint8_t cdb[6] = {0x12, 0x01, 0x83, 0x00, kVpdBytes, 0x00};
  std::uint8_t page[kVpdBytes] = {};
  std::uint8_t sense[kVpdSenseBytes] = {};
  std::memset(record->Id, 0, sizeof record->Id);
  const SDMGT_STATUS rc = SDSendScsiPassThruiSCSI(device, &target->Addr, cdb, sizeof cdb, nullptr, 0, page,
                                                  sizeof page, sense, sizeof sense);
  if (rc == SDMGT_NONE && tcix::vpd83_first_designator(page, sizeof page, record)) {
    TCIX_LOG(TCIX_LVL_TRACE, "WWULN length %u: %s\n", record->Length,
             HBATGT_GetWWULNStr(record->Id, static_cast<int>(record->Length)));
    return TCIX_OK;
  }
  // Sense key 5 with code 0x24/0 means an invalid field in the command: the device does not know
  // the page. That is told apart from other check conditions because asking again would not help.
  if (rc == SDMGT_SCSISTAT_CHECK_CONDITION && (sense[2] & 0x0F) == 5 && sense[12] == 0x24 && sense[13] == 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "Lun (%d) does not support WWULN via inquiry", target->Addr.Lun);
    // A further call with the same target struct now returns at once instead of repeating the
    // refused command.
    target->InquireId = 0;
  } else if (rc == SDMGT_SCSISTAT_CHECK_CONDITION) {
    TCIX_LOG(TCIX_LVL_TRACE, "Unable to issue WWULN inquiry command (0x%x) (%s)", rc, SDGetErrorStringiSCSI(rc));
    TCIX_LOG(TCIX_LVL_TRACE, " sense %02x %02x %02x %02x\n", sense[0], sense[2], sense[12], sense[13]);
  } else {
    TCIX_LOG(TCIX_LVL_TRACE, "Unable to issue WWULN inquiry command (0x%x) (%s)", rc, SDGetErrorStringiSCSI(rc));
  }
  return TCIX_OK;
}

// The record is cleared before anything can fail, so a caller that gets an error for the target's
// address holds an empty record, not an old one.
ZV_API int HBATGT_RetrieveWWULunNumberForLun(int instance, int tgtId, HBATgtWWULN_t* record) {
  if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
  *record = HBATgtWWULN_t{};
  HBATgtIdTarget_t target{};
  HBATGT_UpdateTargetWithOEMParameters(&target);
  const SDMGT_HANDLE device = HBA_GetDevice(instance);
  const SDMGT_STATUS rc = node_address(device, tgtId, &target.Addr);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetDiscNodePropertyiSCSI return code = 0x%x\n", instance, rc);
    return TCIX_ERR_INVALID_PARAM;
  }
  const int impl = HBATGT_RetrieveWWULunNumberForLun_impl(device, &target, record);
  if (impl != TCIX_OK) TCIX_LOG(TCIX_LVL_ERROR, "WWULN retrieval returned %d\n", impl);
  return TCIX_OK;
}

// Formats bytes as dashed hex, so 60 0A becomes "60-0A". The text lives in one static buffer
// shared by all callers: use or copy it before the next call, and do not call this from several
// threads at once.
ZV_API const char* HBATGT_GetWWULNStr(const std::uint8_t* bytes, int length) {
  static char text[kWwulnText];
  if (bytes == nullptr) return text;
  std::memset(text, 0, sizeof text);
  // 32 bytes need 2 + 31 * 3 = 95 characters, which fits the 128 of the buffer. A zero or negative
  // length gives an empty string.
  const int n = length < 32 ? length : 32;
  int at = 0;
  for (int i = 0; i < n && at < kWwulnText - 1; ++i) {
    const int w = std::snprintf(text + at, static_cast<std::size_t>(kWwulnText - at), i == 0 ? "%.2X" : "-%.2X",
                                bytes[i]);
    if (w < 0) break;
    at += w;
    // snprintf returns the length it wanted, not the length it wrote, so the position is held
    // inside the buffer.
    if (at > kWwulnText - 1) at = kWwulnText - 1;
  }
  return text;
}

// The result is the static buffer of HBATGT_GetWWULNStr and is overwritten by the next formatting
// call.
ZV_API const char* HBATGT_WWULN2Str(const HBATgtWWULN_t* record) {
  if (record == nullptr) return "";
  return HBATGT_GetWWULNStr(record->Id, static_cast<int>(record->Length));
}

// Fills the LUN table of the target's entry, which owns it until it is freed or replaced. A
// nonzero quiet lowers the log level only for a failed REPORT LUNS; failures of the later commands
// are still logged as errors.
ZV_API int HBATGT_LoadTgtLunInfo(int instance, int tgtId, int quiet) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
  if (e == nullptr) return TCIX_ERR_INVALID_PARAM;
  const SDMGT_HANDLE device = hba->device;
  // Stands until some LUN gives its capacity, so a target that reports no LUNs yields
  // TCIX_ERR_EXTENDED even though no command failed.
  int result = TCIX_ERR_EXTENDED;
  SCSIADDRISCSI addr{};
  SDMGT_STATUS last = node_address(device, tgtId, &addr);
  // Tells the error report at the end which command last came from, since quiet applies only to
  // REPORT LUNS.
  bool last_is_report = false;
  if (last == SDMGT_NONE) {
    auto* answer = static_cast<std::uint8_t*>(tcix_CoreZMalloc(kReportLunsBytes));
    if (answer == nullptr) return TCIX_ERR_NO_MEMORY;
    std::uint8_t sense[kSenseBytes] = {};
    last = SDSendScsiReportLunsCmdiSCSI(device, &addr, answer, kReportLunsBytes, sense, sizeof sense);
    last_is_report = true;
    // The device library built the list itself by probing when the target refused.
    if (last == SDMGT_API_BUILT_DATA) last = SDMGT_NONE;
    if (last != SDMGT_NONE)
      TCIX_LOG(quiet != 0 ? TCIX_LVL_LOW : TCIX_LVL_ERROR, "inst %d SDSendScsiReportLunsCmdiSCSI return code = 0x%x\n",
               instance, last);
    std::uint32_t count = 0;
    if (last == SDMGT_NONE) {
      count = tcix::report_luns_count(answer, kReportLunsBytes, kMaxLuns);
      TCIX_LOG(TCIX_LVL_LOW, "There are %d LUNS\n", static_cast<int>(count));
    }
    // The old table is replaced only when there is something to put in its place; a failed or
    // empty report leaves it untouched.
    if (count != 0) {
      tcix::tgt_free(e->LunTbl);
      e->LunTbl = nullptr;
      // Pointer and count are cleared together before the allocation, so running out of memory
      // leaves an entry with no table and a count of 0.
      e->NumberOfLuns = 0;
      e->LunTbl = static_cast<HBATgtLunEntry_t*>(tcix_CoreZMalloc(count * sizeof(HBATgtLunEntry_t)));
      if (e->LunTbl == nullptr) {
        TCIX_LOG(TCIX_LVL_ERROR, "SDSendScsiReportLunsCmdiSCSI Unable to allocate memeory for 0x%x luns\n", count);
        tcix::tgt_free(answer);
        return TCIX_ERR_NO_MEMORY;
      }
      e->NumberOfLuns = count;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      HBATgtLunEntry_t& l = e->LunTbl[i];
      l.LunNum = tcix::report_luns_entry(answer, i);
      // The one address struct is reused for each LUN; this selects the unit that the INQUIRY and
      // READ CAPACITY below go to.
      addr.Lun = l.LunNum;
      std::uint8_t inq[kInquiryBytes] = {};
      std::memset(sense, 0, sizeof sense);
      last = SDSendScsiInquiryCmdiSCSI(device, &addr, inq, sizeof inq, sense, sizeof sense);
      last_is_report = false;
      std::memset(l.WWULN, 0, sizeof l.WWULN);
      if (last == SDMGT_NONE) {
        // Standard INQUIRY data holds the vendor in bytes 8 to 15, the product in 16 to 31 and the
        // revision in 32 to 35, padded and without terminators.
        copy_text(l.Vendor, sizeof l.Vendor, inq + 8, 8);
        copy_text(l.ProdID, sizeof l.ProdID, inq + 16, 16);
        copy_text(l.ProdRv, sizeof l.ProdRv, inq + 32, 4);
        CAPACITYISCSI cap{};
        last = SDSendReadMBCapacity(device, &addr, &cap);
        if (last == SDMGT_NONE) result = TCIX_OK;
        // The size is kept in GB of 1024 MB: 51200 MB is stored as 50.0.
        l.LunSize = static_cast<float>(cap.SizeMB / 1024.0);
        HBATgtWWULN_t id{};
        if (HBATGT_RetrieveWWULunNumberForLun(instance, tgtId, &id) == TCIX_OK) {
          std::memcpy(l.WWULN, id.Id, sizeof l.WWULN);
          l.WWULNSize = static_cast<int>(id.Length);
        }
        TCIX_LOG(TCIX_LVL_LOW, "DEBUG:Lun Number = %d\n", l.LunNum);
        TCIX_LOG(TCIX_LVL_LOW, "DEBUG:   Vendor = %s ProdID = %s ProdRv = %s\n", l.Vendor, l.ProdID, l.ProdRv);
        TCIX_LOG(TCIX_LVL_LOW, "DEBUG:   LunSize = %0.3f GB (%u MB, last block %llu, block %llu)\n",
                 static_cast<double>(l.LunSize), cap.SizeMB, static_cast<unsigned long long>(cap.LastBlock),
                 static_cast<unsigned long long>(cap.BlockLength));
        TCIX_LOG(TCIX_LVL_LOW, "DEBUG:   WWULN = %s\n", HBATGT_GetWWULNStr(l.WWULN, l.WWULNSize));
      }
    }
    tcix::tgt_free(answer);
  }
  // A failure still held in last outranks result, so the caller can get TCIX_ERR_EXTENDED while
  // the entry already has a table.
  if (last != SDMGT_NONE) {
    const char* text = SDGetErrorStringiSCSI(last);
    TCIX_LOG(last_is_report && quiet != 0 ? TCIX_LVL_LOW : TCIX_LVL_ERROR,
             "Call SDGetErrorStringiSCSI errMsg=%s (rc=0x%x) ret=0x%x\n", text != nullptr ? text : "", last,
             TCIX_ERR_EXTENDED);
    CORE_setExtErrStrCopy(text);
    return TCIX_ERR_EXTENDED;
  }
  return result;
}

// Prints from the table in memory and sends no command. A lun of -1 shows every entry; a missing
// table or an unknown number is only a message, and the result is still TCIX_OK.
ZV_API int HBATGT_DispTgtLunInfo(int instance, int tgtId, int lun) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  const HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
  if (e == nullptr || e->LunTbl == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "No Luns for this target.\n");
    return TCIX_OK;
  }
  int printed = 0;
  for (std::uint32_t i = 0; i < e->NumberOfLuns; ++i) {
    const HBATgtLunEntry_t& l = e->LunTbl[i];
    // The choice is cut to 16 bits like the stored number; -1 is tested first because the cut
    // would make it 65535.
    const bool match = lun != -1 && l.LunNum == static_cast<std::uint16_t>(lun);
    if (lun != -1 && !match) continue;
    TCIX_LOG(TCIX_LVL_INFO, "HBA/Target/Lun Number = %d/%d/%d\n", instance, tgtId, l.LunNum);
    TCIX_LOG(TCIX_LVL_INFO, "   Vend   = %s\n", l.Vendor);
    TCIX_LOG(TCIX_LVL_INFO, "   ProdID = %s\n", l.ProdID);
    TCIX_LOG(TCIX_LVL_INFO, "   ProdRv = %s\n", l.ProdRv);
    TCIX_LOG(TCIX_LVL_INFO, "   LunSize = %0.3f GB\n", static_cast<double>(l.LunSize));
    bool any = false;
    // An all-zero field means no identifier was obtained, and its lines are left out.
    for (std::uint8_t b : l.WWULN) any = any || b != 0;
    if (any) {
      const std::uint8_t* w = l.WWULN;
      TCIX_LOG(TCIX_LVL_TRACE, "   WWULN   = %x-%x-%x-%x-%x-%x-%x-%x\n", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      TCIX_LOG(TCIX_LVL_INFO, "   WWULN   = %s\n", HBATGT_GetWWULNStr(l.WWULN, l.WWULNSize));
    }
    ++printed;
    if (match) break;
  }
  if (printed == 0) TCIX_LOG(TCIX_LVL_INFO, "The LUN number specified was not found on the target.\n");
  return TCIX_OK;
}

// Measures the text buildLunList_v2 will write, each comma included but not the terminator: LUNs
// 0, 1 and 10 make "0,1,10,", which is 7.
ZV_API int estimate_buff_len_before_buildLunList(int count, const HBATgtLunEntry_t* luns, int* length) {
  if (luns == nullptr || length == nullptr || count < 0) return TCIX_ERR_INVALID_PARAM;
  int n = 0;
  for (int i = 0; i < count; ++i) n += std::snprintf(nullptr, 0, "%d,", luns[i].LunNum);
  *length = n;
  return TCIX_OK;
}

// Writes the numbers separated by commas and stops when the buffer is full, always leaving it
// terminated. With a size of 5, LUNs 0, 1 and 10 come out as "0,1".
ZV_API int buildLunList_v2(char* buffer, int size, int count, const HBATgtLunEntry_t* luns) {
  if (buffer == nullptr || luns == nullptr || count < 0 || size <= 0) return TCIX_ERR_INVALID_PARAM;
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  int at = 0;
  for (int i = 0; i < count && size - at - 1 > 0; ++i) {
    const int w = std::snprintf(buffer + at, static_cast<std::size_t>(size - at), "%d,", luns[i].LunNum);
    if (w < 0) break;
    at += w;
    if (at > size - 1) at = size - 1;
  }
  const std::size_t len = strnlen(buffer, static_cast<std::size_t>(size));
  // Each number was written with a comma after it, so the last one is removed here.
  if (len > 0 && buffer[len - 1] == ',') buffer[len - 1] = '\0';
  return TCIX_OK;
}

// Loads the table if there is none, lets the user choose a LUN, prints it and then drops the
// table. Outside interactive mode there is no question and all LUNs are shown.
ZV_API int HBATGT_DisplayLUN(hbaEntry_t* hba, int tgtId) {
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  const int inst = hba->tableInst;
  HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
  if (e == nullptr) return TCIX_ERR_INVALID_PARAM;
  // The result is not needed: whether a table is there afterwards decides what happens next.
  if (e->LunTbl == nullptr) HBATGT_LoadTgtLunInfo(inst, tgtId, 1);
  int rc = TCIX_OK;
  int choice = 0;
  char* text = nullptr;
  if (e->LunTbl != nullptr && e->NumberOfLuns != 0) {
    int length = 0;
    const int n = static_cast<int>(e->NumberOfLuns);
    if (estimate_buff_len_before_buildLunList(n, e->LunTbl, &length) != TCIX_OK || length == 0) {
      rc = TCIX_ERR_INVALID_PARAM;
    } else {
      // The extra room holds the ",(ALL)" added below and the terminator, neither of which the
      // estimate counts.
      const int size = length + kChoiceRoom;
      text = static_cast<char*>(tcix_CoreZMalloc(static_cast<std::uint32_t>(size)));
      if (text == nullptr) return TCIX_ERR_NO_MEMORY;
      buildLunList_v2(text, size, n, e->LunTbl);
      std::strncat(text, ",(ALL)", static_cast<std::size_t>(size) - std::strlen(text) - 1);
      char input[kChoiceChars + 1] = {};
      bool too_long = false;
      if (in_interactive_mode() != 0) {
        TCIX_LOG(TCIX_LVL_INFO, "Enter a LUN Number[%s]:", text);
        // An answer too long to hold comes back empty, which would read as
        // the choice of every LUN.
        too_long = ui_readUserInput(input, kChoiceChars) == kInputTooLong;
        // Lets "all" in any case match the comparison with "ALL" below.
        ui_strToUpper(input);
      } else {
        std::snprintf(input, sizeof input, "ALL");
      }
      if (too_long) {
        TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
        rc = TCIX_ERR_INVALID_PARAM;
      } else if (input[0] == '\0' || std::strcmp(input, "ALL") == 0) {
        choice = -1;
      } else if (CORE_verifyNumStr(input) != 0) {
        rc = TCIX_ERR_INVALID_PARAM;
      } else {
        // The mask keeps the number within 16 bits, so 65541 selects LUN 5, and a typed number can
        // never turn into the -1 that stands for all.
        choice = static_cast<int>(std::strtol(input, nullptr, 10) & 0xFFFF);
      }
    }
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Cannot obtain Lun Information for this target.\n");
  }
  if (rc == TCIX_OK) {
    HBATGT_DispTgtLunInfo(inst, tgtId, choice);
    // Dropping the table makes the next display ask the target again. After a refused input this
    // is skipped and the loaded table stays for the next try.
    tcix::tgt_free(e->LunTbl);
    e->LunTbl = nullptr;
    e->NumberOfLuns = 0;
  }
  tcix::tgt_free(text);
  return rc;
}

ZV_API int HBATGT_ListLun_Implementation(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  int id = -1;
  // TCIX_ERR_COUNT_REQUIRED is passed on without the "Invalid input." message that other failures
  // get; the pause follows in every case.
  int rc = HBATGT_readUserTGT(&id, kTgtAny, hba, 0, 1);
  if (rc == TCIX_OK)
    rc = HBATGT_DisplayLUN(hba, id);
  else if (rc != TCIX_ERR_COUNT_REQUIRED)
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
  tcix::tgt_pause(false);
  return rc;
}

ZV_API int HBATGT_ListLun(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  return HBATGT_ListLun_Implementation(hba);
}

}  // extern "C"
