// CHAP entries: the choice by user number, the boot-use check and its
// warning, free slots and copies, removal with the target links, and the
// save of the marked slots.
#include <cstring>

#include "chap_ops.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/tgt_ops.h"
#include "targets/target_save.h"
#include "zv/export.h"

namespace {

constexpr std::uint32_t kNoteFailed = 0x79;

// The slot of the live entry with user number `number`, or -1.
int slot_of_number(const hbaEntry_t& hba, int number, int limit) {
  int count = 0;
  for (int slot = 0; slot < limit; ++slot) {
    if (!tcix::chap_live(hba.ChapTbl.ct[slot])) continue;
    if (++count == number) return slot;
  }
  return -1;
}

}  // namespace

extern "C" {

ZV_API int TgtChapIndexEditable(std::uint8_t bootByte, hbaEntry_t* hba, int slot) {
  if ((bootByte & 0x80) == 0 || hba == nullptr) return 1;
  const HBATgtEntry_t* e = tcix::tgt_entry(hba, bootByte & 0x7F);
  if (e == nullptr) return 1;
  const bool uses = (e->dev->DeviceInfo.iSCSIOptions & kTgtChapOn) != 0 && e->dev->CHAPTableIndex == slot;
  return uses ? 0 : 1;
}

ZV_API int hbaChap_ChapWarning(int slot) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || hbaBootcode_IsEnabled(hba) == 0) return 1;
  if (slot == 3 || slot == 4) return 0;
  const BOOTCODEINFOISCSI& boot = hba->BootcodeInfo.BootcodeData;
  if (TgtChapIndexEditable(boot.PriID, hba, slot) == 0) return 0;
  return TgtChapIndexEditable(boot.SecID, hba, slot);
}

ZV_API void PrintCHAPWarning(void) {
  TCIX_LOG(TCIX_LVL_WARNING, "BIOS/UEFI BOOT is Enabled and either the Primary\n");
  TCIX_LOG(TCIX_LVL_WARNING, "or Secondary BOOT target uses this CHAP entry.\n");
  TCIX_LOG(TCIX_LVL_WARNING, "If this CHAP is edited or deleted and BIOS/UEFI BOOT is active\n");
  TCIX_LOG(TCIX_LVL_WARNING, "any action causing the boot target to be logged out will crash\n");
  TCIX_LOG(TCIX_LVL_WARNING, "the system.");
}

ZV_API int FindAvailableChap(HBACHAPENTRY** slots, int* slot) {
  if (slots == nullptr || slot == nullptr) return -1;
  const int n = tcix::chap_limit(-1);
  for (int i = 5; i < n; ++i) {
    if (slots[i] == nullptr || slots[i]->deleted != 0) {
      *slot = i;
      return 0;
    }
  }
  return -1;
}

ZV_API void goCopyChap(hbaEntry_t* hba, int* source, const int* destination) {
  if (hba == nullptr || source == nullptr || *source < 0 || *source >= kChapSlots) return;
  HBACHAPTBL& table = hba->ChapTbl;
  const HBACHAPENTRY* from = table.ct[*source];
  if (from == nullptr) return;
  int to = -1;
  if (destination != nullptr)
    to = *destination;
  else if (FindAvailableChap(table.ct, &to) != 0)
    return;
  if (to < 0 || to >= kChapSlots) return;
  if (table.ct[to] == nullptr) {
    table.ct[to] = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
    if (table.ct[to] == nullptr) return;
    ++table.entries;
  }
  if (table.ct[to] != from) *table.ct[to] = *from;
  table.ct[to]->modified = 1;
  table.modified = 1;
  *source = to;
}

ZV_API int hbaChap_TranslateEntryToIdx(hbaEntry_t* hba, int number, int* slot) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const int found = slot_of_number(*hba, number, tcix::chap_limit(hba->tableInst));
  if (found < 0) return 0;
  if (slot != nullptr) *slot = found;
  return hbaChap_ChapWarning(found) == 1 ? 1 : 2;
}

ZV_API int hbaChap_DeleteChapFromDDB(hbaEntry_t* hba, int slot) {
  if (hba == nullptr || hba->TgtTbl == nullptr) return 0;
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev == nullptr || (e.dev->DeviceInfo.iSCSIOptions & kTgtChapOn) == 0 || e.dev->CHAPTableIndex != slot)
      continue;
    e.dev->DeviceInfo.iSCSIOptions = static_cast<std::uint16_t>(e.dev->DeviceInfo.iSCSIOptions & ~kTgtChapOn);
    e.modified = 1;
  }
  return 0;
}

ZV_API int hbaChap_DeleteByInst(int instance, int slot) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (slot < 0 || slot >= kChapSlots || hba->ChapTbl.ct[slot] == nullptr) return TCIX_ERR_NO_CHAP;
  HBACHAPENTRY* e = hba->ChapTbl.ct[slot];
  std::memset(e->ce.ChapName, 0, sizeof e->ce.ChapName);
  std::memset(e->ce.ChapSecret, 0, sizeof e->ce.ChapSecret);
  e->ce.ChapSecretLength = 0;
  e->ce.Flags = 0;
  e->deleted = 1;
  e->modified = 1;
  hba->ChapTbl.modified = 1;
  hbaChap_DeleteChapFromDDB(hba, slot);
  return TCIX_OK;
}

// A slot that fails to write stays marked so the next save tries it again;
// the targets are still written, and the save then answers 121 rather than
// success.
ZV_API int hbaChap_saveToFlashByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  HBACHAPTBL& table = hba->ChapTbl;
  if (table.modified != 1) return TCIX_OK;
  const int n = tcix::chap_limit(instance);
  std::uint32_t failed = 0;
  for (int slot = 0; slot < n; ++slot) {
    HBACHAPENTRY* e = table.ct[slot];
    if (e == nullptr || e->modified != 1) continue;
    const SDMGT_STATUS rc = SDSetCHAPTableEntry(hba->device, &e->ce, static_cast<std::uint32_t>(slot));
    if (rc != SDMGT_NONE) failed = kNoteFailed;
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetCHAPTableEntry sdmRet=0x%x (rc=0x%x)\n", instance, rc, failed);
    if (rc != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "SDSetCHAPTableEntry return code = 0x%x\n", rc);
      continue;
    }
    if (e->deleted != 0) {
      std::memset(&e->ce, 0, sizeof e->ce);
      tcix_CoreFree(e);
      table.ct[slot] = nullptr;
      --table.entries;
    } else {
      e->modified = 0;
    }
  }
  if (failed == 0) table.modified = 0;
  if (hbaTgt_saveTgtsByHBA(hba, hba->device, instance) != TCIX_OK) return TCIX_ERR_SAVE_DDB;
  return failed != 0 ? TCIX_ERR_SAVE_CHAP : TCIX_OK;
}

ZV_API int hbaChap_saveToFlash(void) { return hbaChap_saveToFlashByInst(HBA_getCurrentInstance()); }

// Never more than the stored length, the record's 100 bytes, or what the
// buffer holds with its end mark.
ZV_API int hbaChap_getSecret(const HBACHAPENTRY* entry, char* buffer, int size) {
  if (entry == nullptr || buffer == nullptr || size <= 0) return 0;
  const unsigned n = hbaChap_determine_max_chap_len(
      hbaChap_determine_max_chap_len(entry->ce.ChapSecretLength, kChapSecretMax + 1), static_cast<unsigned>(size));
  std::memcpy(buffer, entry->ce.ChapSecret, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // extern "C"
