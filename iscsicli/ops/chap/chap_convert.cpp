// Conversion of a CHAP table read in the old layout: a free-slot marker,
// duplicates removed, the boot targets' entries in slots 1 and 2, BIDI
// entries in slots 3 and 4, everything else moved out of those slots, the
// targets repointed, and the port saved. All work is in memory until the
// save. A conversion that stops, or whose fresh read of the table fails,
// puts the table and the targets' CHAP links back as they were read: nothing
// half-converted reaches a later save, and the conversion is offered again.
#include <cctype>
#include <cstring>
#include <vector>

#include "chap_ops.h"
#include "commands/cmd_handlers.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr int kConvNoRoom = 60;
constexpr int kFirstOrdinary = 5;
constexpr int kBootFwTooOld = 14;

HBACHAPENTRY* new_blank() {
  TCIX_LOG(TCIX_LVL_LOW, "DBG:New CHAP ENTRY mallocing CHAP\n");
  auto* e = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
  if (e != nullptr) {
    e->modified = 1;
    e->deleted = 1;
  }
  return e;
}

// Every entry block in the table is counted, removed ones too, until the
// save frees it and lowers the count; blanks made here are counted alike.

// Name, secret and length go; `Flags` stay, as the adapter keeps them.
void blank_out(HBACHAPENTRY* e) {
  std::memset(e->ce.ChapName, 0, sizeof e->ce.ChapName);
  std::memset(e->ce.ChapSecret, 0, sizeof e->ce.ChapSecret);
  e->ce.ChapSecretLength = 0;
  e->deleted = 1;
  e->modified = 1;
}

bool bidi(const HBACHAPENTRY* e) { return (e->ce.Flags & kChapBidi) != 0; }

int limit(hbaEntry_t* hba) { return tcix::chap_limit(hba->tableInst); }

void reject_boot_on(hbaEntry_t* hba, const char* last) {
  TCIX_LOG(TCIX_LVL_INFO, "HBA instance %d BIOS/UEFI is enabled.\n", hba->index);
  TCIX_LOG(TCIX_LVL_INFO, " Cannot modify the necessary CHAP entries.\n");
  TCIX_LOG(TCIX_LVL_INFO, "%s", last);
}

// 0 when the port may be converted, else 142 or 143 after the message.
int may_convert(hbaEntry_t* hba, const char* bootLine) {
  if (hba->BootcodeInfo.BootcodeData.BootcodeValid == kBootFwTooOld) {
    TCIX_LOG(TCIX_LVL_INFO, "HBA instance %d has a FW version too\n", hba->index);
    TCIX_LOG(TCIX_LVL_INFO, "old to perform this operation.\n");
    return TCIX_ERR_FW_TOO_OLD;
  }
  if (hbaBootcode_IsEnabled(hba) != 0) {
    reject_boot_on(hba, bootLine);
    return TCIX_ERR_BIOS_ENABLED;
  }
  return TCIX_OK;
}

// Steps 3 and 4: a boot target's entry copied into its boot slot, what the
// slot held moved out first.
int place_boot_entry(hbaEntry_t* hba, std::uint8_t bootByte, int bootSlot, const char* failure) {
  if ((bootByte & 0x80) == 0) return TCIX_OK;
  HBATgtEntry_t* t = tcix::tgt_entry(hba, bootByte & 0x7F);
  if (t == nullptr || (t->dev->DeviceInfo.iSCSIOptions & kTgtChapOn) == 0 || t->dev->CHAPTableIndex == bootSlot)
    return TCIX_OK;
  HBACHAPENTRY** ct = hba->ChapTbl.ct;
  if (tcix::chap_live(ct[bootSlot])) {
    int to = -1;
    const int rc = moveCHAP_only(bootSlot, ct, &to, hba);
    if (rc == 1) {
      TCIX_LOG(TCIX_LVL_ERROR, "%s", failure);
      return kConvNoRoom;
    }
    if (rc != TCIX_OK) return rc;
    ddbAdjust_nonBoot(hba, bootSlot, to);
  }
  const int from = t->dev->CHAPTableIndex;
  if (from >= limit(hba) || ct[from] == nullptr) return TCIX_OK;
  int source = from;
  goCopyChap(hba, &source, &bootSlot);
  t->dev->CHAPTableIndex = static_cast<std::uint16_t>(bootSlot);
  t->modified = 1;
  return TCIX_OK;
}

// The port's CHAP table and its targets' CHAP links as they stood before a
// conversion, for putting back when it does not complete. The copies hold
// secrets: wiped when they are not used.
class ConversionUndo {
 public:
  explicit ConversionUndo(hbaEntry_t* hba) : hba_(hba), table_(hba->ChapTbl) {
    for (HBACHAPENTRY*& e : table_.ct) {
      if (e == nullptr) continue;
      auto* copy = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
      if (copy == nullptr) {
        ok_ = false;
        e = nullptr;
        continue;
      }
      *copy = *e;
      e = copy;
    }
    if (hba->TgtTbl != nullptr)
      for (int id = 0; id < kTgtSlots; ++id)
        if (const DEVICEENTRYISCSI* d = hba->TgtTbl[id].dev; d != nullptr)
          links_.push_back({id, d->CHAPTableIndex, hba->TgtTbl[id].modified});
  }
  ~ConversionUndo() { hbaChap_clearTbl(&table_); }
  ConversionUndo(const ConversionUndo&) = delete;
  ConversionUndo& operator=(const ConversionUndo&) = delete;

  bool ok() const { return ok_; }
  void put_back() {
    hbaChap_clearTbl(&hba_->ChapTbl);
    hba_->ChapTbl = table_;
    for (HBACHAPENTRY*& e : table_.ct) e = nullptr;
    for (const Link& l : links_) {
      HBATgtEntry_t& t = hba_->TgtTbl[l.id];
      if (t.dev == nullptr) continue;
      t.dev->CHAPTableIndex = l.slot;
      t.modified = l.modified;
    }
  }

 private:
  struct Link {
    int id;
    std::uint16_t slot;
    int modified;
  };
  hbaEntry_t* hba_;
  HBACHAPTBL table_;
  std::vector<Link> links_;
  bool ok_ = true;
};

// The conversion and, when it completes, the save: the conversion's result.
int convert_and_save(hbaEntry_t* hba) {
  const int rc = convertCHAP(hba);
  if (rc != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "Failed to convert CHAP Table for HBA instance %d\n", hba->tableInst);
    TCIX_LOG(TCIX_LVL_ERROR, "If there is no space in this CHAP Table ");
    TCIX_LOG(TCIX_LVL_ERROR, "try running this program with the\n");
    TCIX_LOG(TCIX_LVL_ERROR, "\"-clean <hba instance>\" option.\n");
    TCIX_LOG(TCIX_LVL_ERROR, "and you will be given the opportunity ");
    TCIX_LOG(TCIX_LVL_ERROR, "to remove CHAP entries to make space.\n");
    return rc;
  }
  TCIX_LOG(TCIX_LVL_INFO, "Completed conversion of Chap Table for HBA instance %d\n", hba->tableInst);
  TCIX_LOG(TCIX_LVL_INFO, "Saving HBA settings for HBA %d\n", hba->tableInst);
  const int saved = HBA_SaveHBASettings(hba->tableInst);
  if (saved != TCIX_OK) TCIX_LOG(TCIX_LVL_ERROR, "Save failed for HBA %d, RC = %d\n", hba->tableInst, saved);
  return TCIX_OK;
}

// The table read afresh, without the placeholder slot, for the conversion:
// 0, or the read's failure after the table was put back (said).
int read_for_conversion(hbaEntry_t* hba, ConversionUndo& undo) {
  const int rc = hbaChap_LoadTbl_NoMod(hba->tableInst);
  if (rc == TCIX_OK || static_cast<SDMGT_STATUS>(rc) == kChapOldLayout) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_ERROR, "The CHAP table of HBA instance %d could not be read again; it is not converted.\n",
           hba->tableInst);
  undo.put_back();
  return rc;
}

}  // namespace

extern "C" {

ZV_API int compareChap(const HBACHAPENTRY* a, const HBACHAPENTRY* b) {
  if (a == nullptr || b == nullptr) return 1;
  if (compareCHAP(a, b) != 0) return 1;
  return a->ce.Flags != b->ce.Flags ? 1 : 0;
}

ZV_API void ddbAdjust(hbaEntry_t* hba, int oldSlot, int newSlot) {
  if (hba == nullptr || hba->TgtTbl == nullptr) return;
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev == nullptr || e.dev->CHAPTableIndex != oldSlot) continue;
    e.dev->CHAPTableIndex = static_cast<std::uint16_t>(newSlot);
    e.modified = 1;
  }
}

ZV_API void ddbAdjust_nonBoot(hbaEntry_t* hba, int oldSlot, int newSlot) {
  if (hba == nullptr || hba->TgtTbl == nullptr) return;
  const BOOTCODEINFOISCSI& boot = hba->BootcodeInfo.BootcodeData;
  for (int id = 0; id < kTgtSlots; ++id) {
    const bool isBoot = ((boot.PriID & 0x80) != 0 && (boot.PriID & 0x7F) == id) ||
                        ((boot.SecID & 0x80) != 0 && (boot.SecID & 0x7F) == id);
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (isBoot || e.dev == nullptr || e.dev->CHAPTableIndex != oldSlot) continue;
    e.dev->CHAPTableIndex = static_cast<std::uint16_t>(newSlot);
    e.modified = 1;
  }
}

ZV_API int moveCHAP_only(int source, HBACHAPENTRY** slots, int* destination, hbaEntry_t* hba) {
  if (hba == nullptr || slots == nullptr || destination == nullptr || source < 0 || source >= kChapSlots)
    return TCIX_ERR_INVALID_PARAM;
  int to = *destination;
  if (to == -1 && FindAvailableChap(slots, &to) != 0) {
    TCIX_LOG(TCIX_LVL_INFO, "Chap Table is Full.\n");
    return 1;
  }
  if (to < 0 || to >= kChapSlots) return TCIX_ERR_INVALID_PARAM;
  if (slots[to] == nullptr) {
    HBACHAPENTRY* blank = new_blank();
    if (blank == nullptr) return TCIX_ERR_NO_MEMORY;
    slots[to] = slots[source];
    slots[source] = blank;
    ++hba->ChapTbl.entries;
  } else {
    HBACHAPENTRY* held = slots[to];
    slots[to] = slots[source];
    slots[source] = held;
    if (held != nullptr) blank_out(held);
  }
  if (slots[to] != nullptr) slots[to]->modified = 1;
  hba->ChapTbl.modified = 1;
  *destination = to;
  return TCIX_OK;
}

ZV_API int clean_NRA_dups(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_OK;
  HBACHAPTBL& table = hba->ChapTbl;
  const int n = limit(hba);
  for (int i = kFirstOrdinary; i < n; ++i) {
    if (!tcix::chap_live(table.ct[i])) continue;
    for (int j = i + 1; j < n; ++j) {
      if (!tcix::chap_live(table.ct[j]) || compareChap(table.ct[i], table.ct[j]) != 0) continue;
      ddbAdjust(hba, j, i);
      blank_out(table.ct[j]);
    }
  }
  return TCIX_OK;
}

ZV_API int convertCHAP(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  HBACHAPTBL& table = hba->ChapTbl;
  HBACHAPENTRY** ct = table.ct;
  const int n = limit(hba);
  if (n < kFirstOrdinary) return TCIX_OK;

  // 1. The free-slot marker: the last slot when empty, else the first free.
  int marker = ct[n - 1] == nullptr ? n - 1 : -1;
  if (marker < 0 && FindAvailableChap(ct, &marker) != 0) marker = -1;
  if (marker >= 0) {
    HBACHAPENTRY* blank = new_blank();
    if (blank == nullptr) return TCIX_ERR_NO_MEMORY;
    if (ct[marker] != nullptr)
      tcix_CoreFree(ct[marker]);
    else
      ++table.entries;
    ct[marker] = blank;
    table.modified = 1;
  }
  // 2.
  clean_NRA_dups(hba);
  // 3, 4.
  const BOOTCODEINFOISCSI& boot = hba->BootcodeInfo.BootcodeData;
  int rc = place_boot_entry(hba, boot.PriID, 1, "Could not relocate a CHAP.  CHAP table may be full.\n");
  if (rc != TCIX_OK) return rc;
  rc = place_boot_entry(hba, boot.SecID, 2, " Could not relocate a CHAP.  CHAP table may be full.\n");
  if (rc != TCIX_OK) return rc;
  // 5. Local entries out of the BIDI slots, their targets following.
  for (int slot : {3, 4}) {
    if (!tcix::chap_live(ct[slot]) || bidi(ct[slot])) continue;
    int to = -1;
    rc = moveCHAP_only(slot, ct, &to, hba);
    if (rc == 1) {
      TCIX_LOG(TCIX_LVL_ERROR, " Could not relocate a CHAP(%d).  CHAP table may be full.\n", slot);
      return kConvNoRoom;
    }
    if (rc != TCIX_OK) return rc;
    table.modified = 1;
    ddbAdjust(hba, slot, to);
  }
  // 6. BIDI entries out of the boot slots.
  for (int slot : {1, 2}) {
    if (ct[slot] == nullptr || !bidi(ct[slot])) continue;
    int to = -1;
    rc = moveCHAP_only(slot, ct, &to, hba);
    if (rc == 1) {
      TCIX_LOG(TCIX_LVL_ERROR, " Could not relocate a CHAP(%d).  CHAP table may be full.\n", slot);
      return kConvNoRoom;
    }
    if (rc != TCIX_OK) return rc;
    table.modified = 1;
  }
  // 7.
  clean_NRA_dups(hba);
  // 8. Ordinary targets keep an ordinary copy of a boot slot's entry.
  for (int slot : {1, 2}) {
    if (ct[slot] == nullptr) continue;
    bool found = false;
    for (int j = kFirstOrdinary; j < n && !found; ++j) found = tcix::chap_live(ct[j]) && compareChap(ct[j], ct[slot]) == 0;
    if (found) continue;
    int copy = slot;
    goCopyChap(hba, &copy, nullptr);
    if (copy == slot) {
      TCIX_LOG(TCIX_LVL_WARNING, "Warning: Could not replicate A boot CHAP.\n");
      TCIX_LOG(TCIX_LVL_WARNING, "This is not a critical issue.  If the boot\n");
      TCIX_LOG(TCIX_LVL_WARNING, "CHAP is removed, other targets that use it\n");
      TCIX_LOG(TCIX_LVL_WARNING, "will lose reference to it.\n");
    }
    ddbAdjust_nonBoot(hba, slot, copy);
  }
  // 9. Empty BIDI slots filled with the first BIDI entries from 5 up.
  for (int slot : {3, 4}) {
    if (tcix::chap_live(ct[slot])) continue;
    int from = -1;
    for (int j = kFirstOrdinary; j < n && from < 0; ++j)
      if (tcix::chap_live(ct[j]) && bidi(ct[j])) from = j;
    if (from < 0) break;
    int to = slot;
    if (moveCHAP_only(from, ct, &to, hba) != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_ERROR, " Could not relocate BIDI CHAP(%d to %d).\n", from, slot);
      return kConvNoRoom;
    }
  }
  return TCIX_OK;
}

ZV_API void do_convert_save(hbaEntry_t* hba) {
  if (hba == nullptr) return;
  convert_and_save(hba);
}

// The deletions run on this port: it is made current for them and the
// previous current port is restored afterwards. End of input ends them.
ZV_API void ask_to_delete(hbaEntry_t* hba) {
  if (hba == nullptr) return;
  TCIX_LOG(TCIX_LVL_INFO, "Clearing out duplicate CHAP entries...\n");
  clean_NRA_dups(hba);
  int live = 0;
  for (int i = 0; i < limit(hba); ++i) live += tcix::chap_live(hba->ChapTbl.ct[i]) ? 1 : 0;
  TCIX_LOG(TCIX_LVL_INFO, "There are %d free entries in the CHAP table for HBA instance %d\n", limit(hba) - live,
           hba->tableInst);
  TCIX_LOG(TCIX_LVL_INFO, "It is recommended that there be 5 free entries for the\n");
  TCIX_LOG(TCIX_LVL_INFO, "conversion to complete without problems.\n");
  CORE_pause("press enter to continue to select CHAP entries to delete\nCtrl-C to exit\n");
  const int previous = HBA_getCurrentInstance();
  HBA_setCurrentInstance(hba->tableInst);
  for (;;) {
    hbaChap_Delete();
    TCIX_LOG(TCIX_LVL_INFO, "delete another chap?[y]");
    char answer[257] = {};
    if (ui_readUserInput(answer, 256) != TCIX_OK) break;
    for (char* p = answer; *p != 0; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (utils_theAnswerIsEMPTY(answer) == 0 && utils_theAnswerIsYES(answer) == 0) break;
  }
  HBA_setCurrentInstance(previous);
}

ZV_API int hbaChapConv_convert(hbaEntry_t* hba, int mode) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (mode == 0) {
    if (hba->ChapTbl.need_conv != 1) return TCIX_OK;
    const int rc = may_convert(hba, "Please disable the BIOS/UEFI before running.\n");
    if (rc != TCIX_OK) return rc;
  } else {
    if (hba->ChapTbl.need_conv != 1 && hba->ChapTbl.entries < limit(hba) - 5) return TCIX_OK;
    const int rc = may_convert(hba, "Please disable the BIOS/UEFI before converting CHAPs.\n");
    if (rc != TCIX_OK) return rc;
  }
  ConversionUndo undo(hba);
  if (!undo.ok()) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for the CHAP table of HBA instance %d\n", hba->tableInst);
    return TCIX_ERR_NO_MEMORY;
  }
  if (const int rc = read_for_conversion(hba, undo); rc != TCIX_OK) return rc;
  if (mode != 0) {
    hba->ChapTbl.need_conv = 0;
    ask_to_delete(hba);
  }
  if (convert_and_save(hba) != TCIX_OK) undo.put_back();
  return TCIX_OK;
}

}  // extern "C"

namespace tcix {

// Kept in this namespace: the command-line program has its own `usage`.
void usage(const char* program) {
  TCIX_LOG(TCIX_LVL_INFO, "usage: %s [-clean <hba instance>]\n", program != nullptr ? program : "");
}

}  // namespace tcix
