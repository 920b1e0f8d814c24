// The port's CHAP table: its size, the two loaders, the release, and every
// display of the table and of the targets that use it. Secrets are never
// shown: a display names the entry and the secret's length only.
#include <cstdio>
#include <cstring>

#include "chap_ops.h"
#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "zv/secret.h"

namespace {

// Size assumed when there is no port to ask or the adapter's answer fails; well inside the 512
// slots of the table.
constexpr int kDefaultMax = 128;
// Indexed by slot, not by the number shown to the user. print_header tests for slots 0 to 4, so
// its bound and this array's size must change together.
constexpr const char* kLabels[5] = {"DEFAULT BIDI CHAP entry", "PRIMARY BIOS/UEFI BOOT CHAP",
                                    "SECONDARY BIOS/UEFI BOOT CHAP", "BIOS/UEFI BOOT BIDI CHAP Entry 1",
                                    "BIOS/UEFI BOOT BIDI CHAP Entry 2"};
// The one model for which hbaChap_GetTbl adds a placeholder entry to a table in the old layout.
constexpr std::uint32_t kModel4010 = 0x4010;

// Pauses only when checkPause answers TCIX_OK, so the displays can call this on their way out
// without testing the mode themselves.
void chap_pause() {
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
}

// Zero-filled, so a new entry counts as live until deleted is set. The caller must test for null;
// once stored in a slot, the block is released by hbaChap_clearTbl.
HBACHAPENTRY* new_entry() { return static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY))); }

// Name and secret length of one entry, as every display shows them.
void print_name_and_secret(const CHAPENTRYISCSI& ce) {
  // One byte longer than what is copied, so a name that fills all 256 bytes still ends in a zero.
  char name[kChapNameMax + 1] = {};
  std::memcpy(name, ce.ChapName, kChapNameMax);
  TCIX_LOG(TCIX_LVL_INFO, "    Name: %s\n", name);
  TCIX_LOG(TCIX_LVL_INFO, "    Secret: ******** (length %u)\n",
           hbaChap_determine_max_chap_len(ce.ChapSecretLength, kChapSecretMax + 1));
}

// The slot selects the label and the number is what gets printed. A caller that wants no label
// passes a slot of 5 or more.
void print_header(int slot, int number) {
  if (slot >= 0 && slot < 5)
    TCIX_LOG(TCIX_LVL_INFO, "Entry: %d (%s)\n", number, kLabels[slot]);
  else
    TCIX_LOG(TCIX_LVL_INFO, "Entry: %d\n", number);
}

// The shared walk of both loaders: keep named slots and the nameless default
// BIDI entry of slot 0.
int keep_records(HBACHAPTBL& table, const CHAPENTRYISCSI* read, int count) {
  for (int i = 0; i < count; ++i) {
    const bool named = read[i].ChapName[0] != 0;
    // Example: a nameless slot 0 with secret length 16 is kept, the same record in slot 3 is
    // skipped, and so is a nameless slot 0 with length 0.
    if (!named && !(i == 0 && read[i].ChapSecretLength != 0)) continue;
    HBACHAPENTRY* e = new_entry();
    // Entries stored before the failure stay in the table and are counted, so the next load clears
    // them.
    if (e == nullptr) return TCIX_ERR_NO_MEMORY;
    e->ce = read[i];
    // An entry keeps the index it was read from, because targets refer to it by that index;
    // skipped records leave null holes. The slot must be empty here, as an older pointer would be
    // lost.
    table.ct[i] = e;
    ++table.entries;
  }
  return TCIX_OK;
}

// Returns how many entries were printed, 0 without a port, or -1 when the table is in the old
// layout.
int display_table(int instance, bool with_deleted) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBA Instance specified.\n\n");
    chap_pause();
    return 0;
  }
  if (hba->ChapTbl.need_conv == 1) {
    // Even an accepted conversion ends this display: the table is not printed and the result is
    // still -1.
    if (tcix::chap_offer_conversion(hba)) chap_pause();
    return -1;
  }
  TCIX_LOG(TCIX_LVL_INFO, "CHAP TABLE\n");
  int number = 0;
  const int n = tcix::chap_limit(instance);
  for (int slot = 0; slot < n; ++slot) {
    const HBACHAPENTRY* e = hba->ChapTbl.ct[slot];
    // Skipped slots use up no number. With entries in slots 0, 2 (deleted) and 5, the plain view
    // numbers them 1 and 2, the full view 1 to 3.
    if (e == nullptr || (!with_deleted && e->deleted != 0)) continue;
    if (with_deleted) TCIX_LOG(TCIX_LVL_INFO, e->deleted != 0 ? "Deleted entry:\n" : "Active entry:\n");
    // hbaChap_printChap raises number itself, so the loop must not.
    hbaChap_printChap(slot, hba->ChapTbl.ct, &number);
  }
  if (number == 0) TCIX_LOG(TCIX_LVL_INFO, "CHAP table is empty.\n");
  chap_pause();
  return number;
}

}  // namespace

namespace tcix {

// Bounds the port's answer to 0..512 because the loops index ct with it unchecked: 1024 becomes
// 512 and a negative value 0. Instance -1 means the current port.
int chap_limit(int instance) {
  const int n = hbaChap_getMAX_CHAP_ENTRIES(instance);
  return n < 0 ? 0 : (n > kChapSlots ? kChapSlots : n);
}

// False means the caller must stop: input ended, the answer was not a yes, or the table still
// needs conversion afterwards. A refusal by the port with one of the two codes tested at the end
// returns true, so the caller carries on with the unconverted table.
bool chap_offer_conversion(hbaEntry_t* hba) {
  TCIX_LOG(TCIX_LVL_INFO, "The CHAP is in an old format and needs conversion.\n");
  TCIX_LOG(TCIX_LVL_INFO, "Would you like to convert the CHAP Table now? [YES]\n");
  char answer[257] = {};
  // End of input declines rather than converting unasked.
  if (ui_readUserInput(answer, 256) != TCIX_OK) return false;
  // Folds a to z to capitals first, so the yes test sees one form whichever case was typed.
  for (char* p = answer; *p != 0; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  // An empty answer passes, which makes YES the default the prompt announces; other text not
  // recognised as yes declines.
  if (answer[0] != 0 && utils_theAnswerIsYES(answer) == 0) return false;
  const int rc = hbaChapConv_convert(hba, 0);
  // A conversion the port refuses leaves the table as it is. One that stops,
  // or cannot read the table again, has put it back as it was read: the
  // operation goes no further, and the conversion is offered again.
  return rc == TCIX_ERR_FW_TOO_OLD || rc == TCIX_ERR_BIOS_ENABLED || hba->ChapTbl.need_conv != 1;
}

}  // namespace tcix

extern "C" {

// Asks the adapter on every call, so loops fetch the limit once beforehand. The result is not
// bounded to the table; code that indexes slots goes through chap_limit.
ZV_API int hbaChap_getMAX_CHAP_ENTRIES(int instance) {
  int max = kDefaultMax;
  hbaEntry_t* hba = instance == -1 ? HBA_getCurrentHBA() : HBA_getHBA(instance);
  if (hba != nullptr) {
    std::uint32_t chap = 0;
    const SDMGT_STATUS rc = SDGetMaxDDBsCHAP(hba->device, nullptr, nullptr, &chap, nullptr);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d device %d Call SDGetMaxDDBsCHAP return code ret=0x%x (%d)\n", hba->tableInst,
             static_cast<int>(hba->device), rc, static_cast<int>(rc));
    if (rc == SDMGT_NONE) {
      max = static_cast<int>(chap);
      TCIX_LOG(TCIX_LVL_TRACE, "SDGetMaxDDBsCHAP returned maxCHAPEntries=%d\n", max);
    } else {
      // max keeps its default of 128 here, so a caller cannot tell a failed query from a port that
      // really has 128 entries.
      TCIX_LOG(TCIX_LVL_ERROR, "SDGetMaxDDBsCHAP return code = 0x%x (%d) \"%s\"\n", rc, static_cast<int>(rc),
               SDGetErrorStringiSCSI(rc));
    }
    TCIX_LOG(TCIX_LVL_TRACE, "Returning max chap entries: %d for ve4v %s\n", max, hba->modelName);
  } else {
    TCIX_LOG(TCIX_LVL_TRACE, "Returning max chap entries: %d \n", max);
  }
  return max;
}

namespace {

// Empties the port's table and allocates room for a whole read of n slots;
// null when out of memory.
CHAPENTRYISCSI* fresh_read(HBACHAPTBL& table, int n) {
  // Clearing also resets modified and need_conv, so reloading a filled table drops edits that were
  // not saved.
  if (table.entries > 0) hbaChap_clearTbl(&table);
  // free_read works out the same size from n to wipe the buffer, so both must be given the same n.
  const std::uint32_t bytes = static_cast<std::uint32_t>(n) * sizeof(CHAPENTRYISCSI);
  auto* read = static_cast<CHAPENTRYISCSI*>(tcix_CoreZMalloc(bytes));
  if (read == nullptr) TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for size = 0x%x\n", bytes);
  return read;
}

// The whole read carries every entry's secret: wiped before it goes.
void free_read(CHAPENTRYISCSI* read, int n) {
  zv::wipe_free(read, static_cast<std::size_t>(n) * sizeof(CHAPENTRYISCSI));
}

}  // namespace

// The result may be a TCIX code or the driver's status cast to int. kChapOldLayout is not zero,
// yet the table was filled, so callers must not treat every nonzero result as a failed load.
ZV_API int hbaChap_LoadTbl(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  return hbaChap_GetTbl(hba->device, hba, instance);
}

// The old entries go before the read, so a failed read leaves an empty table. The note_read call
// lets later operations tell that from an adapter that holds no entries.
ZV_API int hbaChap_GetTbl(SDMGT_HANDLE device, hbaEntry_t* hba, int instance) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  HBACHAPTBL& table = hba->ChapTbl;
  const int n = tcix::chap_limit(instance);
  CHAPENTRYISCSI* read = fresh_read(table, n);
  if (read == nullptr) return TCIX_ERR_NO_MEMORY;
  // This exit comes before the adapter is asked, so nothing is noted about the read and the table
  // stays without entries.
  if (hba_suppress_InteractiveSendTargets_For_drvapi() == 1) {
    free_read(read, n);
    TCIX_LOG(TCIX_LVL_TRACE, "Feature not supported for this release.\n");
    return TCIX_ERR_OPERATION_NOT_SUPPORTED;
  }
  // Passes in the buffer's capacity. The count that comes back is not used: all n records are
  // walked, and those the call left untouched are still zero and get skipped as nameless.
  std::uint32_t count = static_cast<std::uint32_t>(n);
  const SDMGT_STATUS rc = SDGetCHAPTableMod(device, read, &count);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetCHAPTableMod rc=0x%x\n", instance, rc);
  if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_TRACE, "ERROR SDGetCHAPTableMod return code = 0x%x\n", rc);
  // What shows or changes the table asks whether it holds the adapter's.
  // (A road that serves no table read has nothing to tell.)
  tcix::note_read(hba, tcix::Piece::chap,
                  rc == kChapOldLayout || rc == SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION ? SDMGT_NONE : rc);
  // The old layout delivers records too, so both statuses fill the table; with others it stays
  // empty and only the status is returned.
  if (rc == SDMGT_NONE || rc == kChapOldLayout) {
    // While this is set, command-line operations answer TCIX_ERR_CHAP_CONVERSION and interactive
    // ones offer the conversion first.
    if (rc == kChapOldLayout) table.need_conv = 1;
    if (keep_records(table, read, n) != TCIX_OK) {
      free_read(read, n);
      return TCIX_ERR_NO_MEMORY;
    }
    if (table.need_conv == 1 && hba->hbaModel == kModel4010) {
      // A free slot the conversion can move entries through.
      for (int i = n - 1; i >= 5; --i) {
        // Searches from the top down to slot 5, so the five labelled slots are never taken, and
        // stops at the first slot free both in the read and in the table.
        if (read[i].ChapName[0] != 0 || table.ct[i] != nullptr) continue;
        HBACHAPENTRY* e = new_entry();
        if (e == nullptr) {
          TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for size = 0x%x\n",
                   static_cast<unsigned>(sizeof(HBACHAPENTRY)));
          free_read(read, n);
          return TCIX_ERR_NO_MEMORY;
        }
        std::strcpy(reinterpret_cast<char*>(e->ce.ChapName), "Invalid");
        // Marked deleted so the plain displays pass over it, while the display that includes
        // deleted entries does list it.
        e->deleted = 1;
        // entries is not raised, so the test below counts only records that came from the adapter.
        table.ct[i] = e;
        break;
      }
    }
    // With at most one slot unfilled the conversion is not asked for: at n = 128, 127 kept records
    // clear the flag. The return value still reports the old layout.
    if (table.entries >= n - 1) table.need_conv = 0;
  }
  free_read(read, n);
  return static_cast<int>(rc);
}

ZV_API int hbaChap_LoadTbl_NoMod(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  return hbaChap_GetTbl_NoMod(hba->device, hba, instance);
}

// Reads like hbaChap_GetTbl but leaves need_conv unset, adds no placeholder and records nothing
// through note_read. The caller learns of an old layout from the return value alone.
ZV_API int hbaChap_GetTbl_NoMod(SDMGT_HANDLE device, hbaEntry_t* hba, int instance) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  HBACHAPTBL& table = hba->ChapTbl;
  const int n = tcix::chap_limit(instance);
  CHAPENTRYISCSI* read = fresh_read(table, n);
  if (read == nullptr) return TCIX_ERR_NO_MEMORY;
  std::uint32_t count = static_cast<std::uint32_t>(n);
  const SDMGT_STATUS rc = SDGetCHAPTableMod(device, read, &count);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetCHAPTableMod rc=0x%x\n", instance, rc);
  int result = static_cast<int>(rc);
  if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d SDGetCHAPTableMod return code = 0x%x\n", instance, rc);
  // Running out of memory replaces the driver's status, since the table is then only partly
  // filled.
  if ((rc == SDMGT_NONE || rc == kChapOldLayout) && keep_records(table, read, n) != TCIX_OK)
    result = TCIX_ERR_NO_MEMORY;
  free_read(read, n);
  return result;
}

// Every slot is released, not only those below the current port's size: a
// table loaded on a port of 512 slots would otherwise keep stale blocks.
ZV_API HBACHAPTBL* hbaChap_clearTbl(HBACHAPTBL* table) {
  // Null is accepted and handed back. The table structure itself is not freed, only its entries.
  if (table == nullptr) return table;
  // Taken by reference, so that setting e to null empties the slot itself and not a copy.
  for (HBACHAPENTRY*& e : table->ct) {
    if (e != nullptr) {
      // The entry holds a secret, so its bytes are wiped while the block is still owned.
      zv::wipe(e, sizeof *e);
      tcix_CoreFree(e);
    }
    e = nullptr;
  }
  table->modified = 0;
  table->entries = 0;
  table->need_conv = 0;
  return table;
}

// An unknown port answers 0, the same as a port without changes.
ZV_API int hbaChap_checkChanges(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  return hba != nullptr && hba->ChapTbl.modified != 0 ? 1 : 0;
}

// Returns -1 for a table in the old layout. The conversion question is only traced there; no
// answer is read and nothing is converted.
ZV_API int hbaChap_countBIDIChaps(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) {
    TCIX_LOG(TCIX_LVL_TRACE, "No HBA Instance specified.\n\n");
    return 0;
  }
  if (hba->ChapTbl.need_conv == 1) {
    TCIX_LOG(TCIX_LVL_TRACE, "The CHAP is in an old format and needs conversion.\n");
    TCIX_LOG(TCIX_LVL_TRACE, "Would you like to convert the CHAP Table now? [YES]\n");
    return -1;
  }
  TCIX_LOG(TCIX_LVL_TRACE, "CHAP TABLE\n");
  int count = 0;
  const int n = tcix::chap_limit(instance);
  for (int slot = 0; slot < n; ++slot) {
    const HBACHAPENTRY* e = hba->ChapTbl.ct[slot];
    if (e == nullptr || (e->ce.Flags & kChapBidi) == 0) continue;
    TCIX_LOG(TCIX_LVL_TRACE, "    This is a BIDI Chap Entry\n");
    ++count;
  }
  if (count == 0) TCIX_LOG(TCIX_LVL_TRACE, "CHAP table does not contain BIDI entries.\n");
  return count;
}

// size includes the terminating zero, so the result is at most size - 1: with size 101, length 12
// gives 12 and length 120 gives 100. Size 0 is handled apart because the unsigned subtraction
// would wrap.
ZV_API unsigned hbaChap_determine_max_chap_len(unsigned length, unsigned size) {
  const unsigned cap = size == 0 ? 0 : size - 1;
  return length < cap ? length : cap;
}

// Bad arguments or an empty slot print nothing and leave number unchanged. Deleted entries are
// printed as well, so filtering is up to the caller.
ZV_API void hbaChap_printChap(int slot, HBACHAPENTRY** slots, int* number) {
  if (number == nullptr || slots == nullptr || slot < 0 || slot >= kChapSlots || slots[slot] == nullptr) return;
  ++*number;
  print_header(slot, *number);
  print_name_and_secret(slots[slot]->ce);
  if ((slots[slot]->ce.Flags & kChapBidi) != 0) TCIX_LOG(TCIX_LVL_INFO, "    This is a BIDI Chap Entry\n");
}

ZV_API int hbaChap_displayTbl(void) { return hbaChap_displayTblByInst(HBA_getCurrentInstance(), 1); }

ZV_API int hbaChap_displayTblByInst(int instance, int) { return display_table(instance, false); }

// Fails on an old-layout table before display_table can ask about converting it. An empty table is
// still TCIX_OK.
ZV_API int hbaChap_displayTbl_CL(int instance, int) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  if (hba->ChapTbl.need_conv == 1) {
    chap_pause();
    return TCIX_ERR_CHAP_CONVERSION;
  }
  display_table(instance, false);
  return TCIX_OK;
}

ZV_API int hbaChap_displayTbl_including_deleted(void) {
  return hbaChap_displayTblByInst_including_deleted(HBA_getCurrentInstance(), 1);
}

ZV_API int hbaChap_displayTblByInst_including_deleted(int instance, int) { return display_table(instance, true); }

// Numbers only live local entries, so a number here can differ from the full table's. With local
// entries in slots 3 and 7 and another kind in slot 5, slot 7 is number 2 here but 3 there.
ZV_API int hbaChap_displayLocalChapsByInst(int instance, int pause) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBA Instance specified.\n\n");
    return 0;
  }
  TCIX_LOG(TCIX_LVL_INFO, "CHAP TABLE\n");
  int number = 0;
  const int n = tcix::chap_limit(instance);
  for (int slot = 0; slot < n; ++slot) {
    const HBACHAPENTRY* e = hba->ChapTbl.ct[slot];
    if (!tcix::chap_live(e) || (e->ce.Flags & kChapLocal) == 0) continue;
    ++number;
    // Slot 0 is the nameless BIDI entry and never local, so it needs no label.
    print_header(slot == 0 ? 5 : slot, number);
    print_name_and_secret(e->ce);
    TCIX_LOG(TCIX_LVL_LOW, "dbg: chap index is %d\n", slot);
  }
  if (pause != 0) chap_pause();
  return number;
}

ZV_API int hbaChap_displayTgtToChap(void) { return hbaChap_displayTgtToChapByInst(HBA_getCurrentInstance()); }

ZV_API int hbaChap_displayTgtToChapByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The command line converts nothing: a table in the old layout fails
  // there as every command-line CHAP operation does. Interactively the
  // conversion is offered, and a declined one ends the display.
  if (hba->ChapTbl.need_conv == 1 && in_interactive_mode() == 0) {
    chap_pause();
    return TCIX_ERR_CHAP_CONVERSION;
  }
  if (hba->ChapTbl.need_conv == 1 && !tcix::chap_offer_conversion(hba)) {
    chap_pause();
    return 0;
  }
  TCIX_LOG(TCIX_LVL_INFO, "Targets configured for CHAP:\n");
  int shown = 0;
  // A port without a target table skips the loop and ends with the message that no targets are
  // mapped.
  for (int id = 0; hba->TgtTbl != nullptr && id < kTgtSlots; ++id) {
    const DEVICEENTRYISCSI* dev = hba->TgtTbl[id].dev;
    if (dev == nullptr || (dev->DeviceInfo.iSCSIOptions & kTgtChapOn) == 0) continue;
    ++shown;
    hbaChap_dispTgtForChap(dev);
    TCIX_LOG(TCIX_LVL_LOW, "dbg: chap index is %d\n", dev->CHAPTableIndex);
    const int slot = dev->CHAPTableIndex;
    // An index beyond the table, such as 600, is passed on as null and reported as an invalid CHAP
    // entry, just like an index to an empty slot.
    hbaChap_dispChapForTgt(slot < kChapSlots ? hba->ChapTbl.ct[slot] : nullptr);
    const unsigned options = dev->DeviceInfo.iSCSIOptions;
    TCIX_LOG(TCIX_LVL_TRACE, "    dev->DeviceInfo.iSCSIOptions: 0x%x & ISCSIO_BIDI_CHAP(0x%x) = 0x%x  \n", options,
             static_cast<unsigned>(kTgtBidiChap), options & kTgtBidiChap);
    // Decided by the target's own option bit, not by the BIDI flag of the entry it refers to.
    if ((options & kTgtBidiChap) != 0) TCIX_LOG(TCIX_LVL_INFO, "    This target uses a BIDI Chap Entry\n");
  }
  if (shown == 0) TCIX_LOG(TCIX_LVL_INFO, "No Targets mapped to CHAP entries.\n");
  chap_pause();
  return 0;
}

ZV_API int hbaChap_dispTgtForChap(const DEVICEENTRYISCSI* dev) {
  if (dev == nullptr) return TCIX_ERR_INVALID_PARAM;
  char address[64] = {};
  // An address type of 1 is formatted as IPv6, any other as IPv4.
  IPaddToStr(dev->EntryInfo.IPAddr.IPAddress, address, dev->EntryInfo.IPAddr.Type == 1 ? 6 : 4);
  TCIX_LOG(TCIX_LVL_INFO, "Target ID: %d IP: %s Port: %d\n", static_cast<int>(dev->TargetID), address,
           dev->DeviceInfo.portNumber);
  // Like the alias below, copied into a zeroed buffer one byte longer than the field, so a
  // full-length name stays terminated.
  char name[257] = {};
  std::memcpy(name, dev->EntryInfo.iSCSIName, 256);
  char alias[33] = {};
  std::memcpy(alias, dev->EntryInfo.Alias, 32);
  TCIX_LOG(TCIX_LVL_INFO, "    ISCSI Name: %s\n", name);
  TCIX_LOG(TCIX_LVL_INFO, "    Alias: %s\n", alias);
  return 0;
}

ZV_API int hbaChap_dispChapForTgt(const HBACHAPENTRY* entry) {
  if (entry == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "Target references an Invalid CHAP entry.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  print_name_and_secret(entry->ce);
  // Counts up to the first zero byte, at most 100. A 16-byte secret whose sixth byte is zero gives
  // 5 against a stored length of 16, which is why both are traced.
  unsigned actual = 0;
  while (actual < kChapSecretMax && entry->ce.ChapSecret[actual] != 0) ++actual;
  TCIX_LOG(TCIX_LVL_TRACE, "    Links=0x%x\n", entry->ce.Link);
  TCIX_LOG(TCIX_LVL_TRACE, "    Flags=0x%x\n", entry->ce.Flags);
  TCIX_LOG(TCIX_LVL_TRACE, "    ChapSecretLength=0x%x (%d) actual len = %d\n", entry->ce.ChapSecretLength,
           entry->ce.ChapSecretLength, static_cast<int>(actual));
  return 0;
}

// Traces names only. Deleted entries are included, and the nameless BIDI entry appears with an
// empty name.
ZV_API int hbaChap_viewChapDbg(const char* caption) {
  if (caption != nullptr) TCIX_LOG(TCIX_LVL_TRACE, "%s\n", caption);
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return 1;
  // Instance -1 asks for the current port's limit, matching the port fetched above.
  const int n = tcix::chap_limit(-1);
  for (int slot = 0; slot < n; ++slot) {
    const HBACHAPENTRY* e = hba->ChapTbl.ct[slot];
    if (e == nullptr) continue;
    char name[kChapNameMax + 1] = {};
    std::memcpy(name, e->ce.ChapName, kChapNameMax);
    TCIX_LOG(TCIX_LVL_TRACE, "chapIndex=%d ChapName=\"%s\"\n", slot, name);
  }
  return 0;
}

}  // extern "C"
