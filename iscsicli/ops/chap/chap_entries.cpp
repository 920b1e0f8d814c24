// CHAP entries: the choice by user number, the boot-use check and its
// warning, free slots and copies, removal with the target links, and the
// save of the marked slots.
#include <cstdio>
#include <cstring>

#include "chap_ops.h"
#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/tgt_ops.h"
#include "targets/target_save.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "zv/secret.h"

namespace {

// 0x79 is 121 in decimal. The save logs this note and tests it against zero, so within the save
// any non-zero value would act the same.
constexpr std::uint32_t kNoteFailed = 0x79;
// These constants serve as both the ids and the indexes of ChapParam, so the rows of that table
// must stay in this order.
constexpr int kRowName = 0;
constexpr int kRowSecret = 1;
constexpr int kRowBidi = 2;
// The bidi row holds 1 for on and 2 for off. hbaChap_BidiToCHAP refuses other values, so a zero is
// an error and does not mean off.
constexpr std::int32_t kOn = 1;
constexpr std::int32_t kOff = 2;

// The option is read once when the secret is checked and again when it is converted, so it must
// not change in between: text measured as characters would otherwise be converted as hex digits.
// An option with no value means plain text.
bool hex_mode() {
  const void* v = paramTable[kOptChapInHex].value;
  return v != nullptr && *static_cast<const std::int32_t*>(v) == 1;
}

int set_row(int row, char* text);
// A null value means the row was not given. The error makes ParamsToCHAP pass over the row, so the
// entry keeps what it held.
int check_given(int row) { return ChapParam[row].value != nullptr ? TCIX_OK : TCIX_ERR_INVALID_PARAM; }
int chap_getSecretShown(void* entry, char* buffer);

// The slot of the live entry with user number `number`, or -1.
int slot_of_number(const hbaEntry_t& hba, int number, int limit) {
  // Users count live entries from 1, while slots count from 0 and may have gaps. With live entries
  // in slots 0, 2 and 5, number 2 gives slot 2 and number 3 gives slot 5. Zero or a negative
  // number matches nothing, because the first comparison is already with 1.
  int count = 0;
  for (int slot = 0; slot < limit; ++slot) {
    if (!tcix::chap_live(hba.ChapTbl.ct[slot])) continue;
    if (++count == number) return slot;
  }
  return -1;
}

}  // namespace

// What typed values reach a slot through.
paramEntry_t ChapParam[4] = {
    {kRowName, "CHAPName", "CNAME", "CHAP Name", nullptr, 1, 0, hbaChap_readName, hbaChap_setName, hbaChap_checkName,
     hbaChap_NameToCHAP, hbaChap_getName, 0, 0x1, 0, 0},
    {kRowSecret, "CHAPSecret", "CSECRET", "CHAP Secret", nullptr, 1, 0, hbaChap_readSecret, hbaChap_setSecret,
     hbaChap_checkSecret, hbaChap_SecretToCHAP, chap_getSecretShown, 0, 0xD, 0, 0},
    {kRowBidi, "Set CHAP as Bidi entry", "CBIDI", "Set CHAP as Bidi entry", nullptr, 3, 0, hbaChap_readBidi,
     hbaChap_setBidi, hbaChap_checkBidi, hbaChap_BidiToCHAP, hbaChap_getBidi, 0, 0x1, 0, 0},
    {-1, nullptr, nullptr, nullptr, nullptr, 5, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, -1, -1},
};

extern "C" {

ZV_API int hbaChap_readName(void) { return 0; }
ZV_API int hbaChap_readSecret(void) { return 0; }
ZV_API int hbaChap_readBidi(void) { return 0; }

ZV_API int hbaChap_setName(char* text) { return set_row(kRowName, text); }

// The prompt shows "[unchanged]" in place of a stored secret; that answer
// coming back (an empty answer keeps the shown value) leaves no value, so
// the secret is not touched.
ZV_API int hbaChap_setSecret(char* text) {
  if (text != nullptr && std::strcmp(text, kChapUnchanged) == 0) {
    // With no value, hbaChap_checkSecret refuses the row, and ParamsToCHAP then skips it instead
    // of failing.
    FW_clearParam(ChapParam, kRowSecret);
    return 0;
  }
  return set_row(kRowSecret, text);
}

ZV_API int hbaChap_setBidi(char* text) { return set_row(kRowBidi, text); }

ZV_API int hbaChap_checkName(void) { return check_given(kRowName); }
ZV_API int hbaChap_checkBidi(void) { return check_given(kRowBidi); }

ZV_API int hbaChap_checkSecret(void) {
  const void* v = ChapParam[kRowSecret].value;
  if (v == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (!hex_mode()) {
    // The adapter keeps 100 characters: a longer secret is refused, never
    // stored as its first 100, which the target would not take.
    if (std::strlen(static_cast<const char*>(v)) <= static_cast<std::size_t>(kChapSecretMax)) return TCIX_OK;
    TCIX_LOG(TCIX_LVL_ERROR, "The CHAP secret is longer than %d characters.\n", kChapSecretMax);
    return TCIX_ERR_INVALID_PARAM;
  }
  // The helper answers 0 for a valid secret, the reverse of what its name suggests, so the
  // comparison with 0 must stay.
  return iutils__is_valid_secret_in_hex(static_cast<const char*>(v)) == 0 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

ZV_API int hbaChap_NameToCHAP(void* entry, int) {
  auto* e = static_cast<HBACHAPENTRY*>(entry);
  const char* v = static_cast<const char*>(ChapParam[kRowName].value);
  if (e == nullptr || v == nullptr) return TCIX_ERR_INVALID_PARAM;
  // Clearing the field first keeps the tail of a longer old name from showing behind a shorter new
  // one. A name of kChapNameMax characters is copied without an end mark, which is why the readers
  // bound it by that length.
  std::memset(e->ce.ChapName, 0, sizeof e->ce.ChapName);
  std::memcpy(e->ce.ChapName, v, strnlen(v, kChapNameMax));
  return 0;
}

ZV_API int hbaChap_SecretToCHAP(void* entry, int) {
  auto* e = static_cast<HBACHAPENTRY*>(entry);
  const char* v = static_cast<const char*>(ChapParam[kRowSecret].value);
  if (e == nullptr || v == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (hex_mode()) {
    std::memset(e->ce.ChapSecret, 0, sizeof e->ce.ChapSecret);
    // Wiped on every way out, where a plain memset of a dying array is not kept.
    zv::SecretBuffer<kChapSecretMax> bytes;
    auto* raw = reinterpret_cast<std::uint8_t*>(bytes.text);
    const int rc = iutils__hex_to_bin_secret(v, raw, sizeof bytes.text);
    if (rc != 0) return rc;
    std::memcpy(e->ce.ChapSecret, raw, sizeof bytes.text);
    // Two hex digits make one byte, so 32 digits store a length of 16. The length comes from the
    // typed text because the converted bytes may contain zeros and cannot be measured as a string.
    e->ce.ChapSecretLength = static_cast<std::uint8_t>(std::strlen(v) / 2);
    return 0;
  }
  // ParamsToCHAP has already had longer text refused by hbaChap_checkSecret; the bound here covers
  // a direct call. The length is stored beside the bytes because a secret of full length is copied
  // without an end mark.
  const std::size_t n = strnlen(v, kChapSecretMax);
  std::memset(e->ce.ChapSecret, 0, sizeof e->ce.ChapSecret);
  std::memcpy(e->ce.ChapSecret, v, n);
  e->ce.ChapSecretLength = static_cast<std::uint8_t>(n);
  return 0;
}

// On and off both set one flag and clear the other, so the entry ends up either bidi or local. The
// local flag matters later: an entry without it is not offered for linking to a target, and
// hbaChap_LinkToDDB_CL refuses it.
ZV_API int hbaChap_BidiToCHAP(void* entry, int) {
  auto* e = static_cast<HBACHAPENTRY*>(entry);
  const void* v = ChapParam[kRowBidi].value;
  if (e == nullptr || v == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::int32_t on = *static_cast<const std::int32_t*>(v);
  if (on == kOn) {
    e->ce.Flags = static_cast<std::uint8_t>((e->ce.Flags | kChapBidi) & ~kChapLocal);
  } else if (on == kOff) {
    e->ce.Flags = static_cast<std::uint8_t>((e->ce.Flags | kChapLocal) & ~kChapBidi);
  } else {
    return TCIX_ERR_INVALID_PARAM;
  }
  return 0;
}

ZV_API int hbaChap_getName(void* entry, char* buffer) {
  const auto* e = static_cast<const HBACHAPENTRY*>(entry);
  if (e == nullptr || buffer == nullptr) return TCIX_ERR_INVALID_PARAM;
  // The caller's buffer must hold kChapNameMax + 1 bytes. Clearing that whole width supplies the
  // end mark even when the name uses its full length.
  std::memset(buffer, 0, kChapNameMax + 1);
  std::memcpy(buffer, e->ce.ChapName, strnlen(reinterpret_cast<const char*>(e->ce.ChapName), kChapNameMax));
  return 0;
}

// The result is the masked flag itself, so compare it with zero and not with 1. A null entry
// answers 0 and leaves the buffer untouched. The text needs 4 bytes: "off" and its end mark.
ZV_API int hbaChap_getBidi(void* entry, char* buffer) {
  const auto* e = static_cast<const HBACHAPENTRY*>(entry);
  if (e == nullptr) return 0;
  const int bidi = e->ce.Flags & kChapBidi;
  if (buffer != nullptr) std::snprintf(buffer, 4, "%s", bidi != 0 ? "on" : "off");
  return bidi;
}

// Walks the table up to the row with id -1 and lets each row's check decide whether its convert
// runs. A failed check is skipped without a report, so an edit can supply just the fields it
// changes; a failed conversion stops the walk and its code is returned.
ZV_API int ParamsToCHAP(paramEntry_t* table, int slot, int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (table == nullptr || slot < 0 || slot >= kChapSlots) return TCIX_ERR_INVALID_PARAM;
  HBACHAPTBL& chap = hba->ChapTbl;
  if (chap.ct[slot] == nullptr) {
    TCIX_LOG(TCIX_LVL_LOW, "DBG:New CHAP ENTRY mallocing CHAP\n");
    chap.ct[slot] = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
    if (chap.ct[slot] == nullptr) return TCIX_ERR_NO_MEMORY;
    // The count covers allocated slots, including those marked deleted. goCopyChap raises it the
    // same way, and the save lowers it when it frees a slot.
    ++chap.entries;
  }
  HBACHAPENTRY* e = chap.ct[slot];
  for (paramEntry_t* row = table; row->id != -1; ++row) {
    if (row->check == nullptr || row->check() != TCIX_OK || row->convert == nullptr) continue;
    const int rc = row->convert(e, 0);
    if (rc != 0) {
      TCIX_LOG(TCIX_LVL_LOW, "DBG:error putting value in CHAP\n");
      return rc;
    }
    chap.modified = 1;
    // A deleted entry stays in memory until the save, so it can be filled again before then.
    // Without this reset the save would write the new values and then free the slot.
    e->deleted = 0;
    e->modified = 1;
  }
  return TCIX_OK;
}

// Answers 1 for a chosen slot, 2 for a chosen slot that calls for the boot warning, 0 for an
// unusable answer and 3 when there is nothing to choose from. The slot is written for 1 and 2.
ZV_API int hbaChap_promptUserForChap(int instance, int* slot) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hbaChap_displayTblByInst(instance, 1) <= 0) {
    TCIX_LOG(TCIX_LVL_INFO, "No CHAP entries to select from.\n");
    return 3;
  }
  if (readCHAPEntryParam() != TCIX_OK || paramTable[kOptChapEntry].value == nullptr) return 0;
  const int number = *static_cast<const std::int32_t*>(paramTable[kOptChapEntry].value);
  return hbaChap_TranslateEntryToIdx(hba, number, slot);
}

ZV_API int hbaChap_promptUserForLocalChap(int instance, int* slot) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hbaChap_displayLocalChapsByInst(instance, 0) <= 0) {
    TCIX_LOG(TCIX_LVL_INFO, "No CHAP entries to select from.\n");
    return 3;
  }
  paramEntry_t& row = paramTable[kOptChapEntry];
  const char* old = row.prompt;
  // The longest text is 127 characters of the old prompt plus 16 of the note, which fits with its
  // end mark. The shared row points into this stack array during the read, so the old prompt must
  // be put back before the function returns.
  char prompt[160];
  std::snprintf(prompt, sizeof prompt, "%.127s (0 for no CHAP)", old != nullptr ? old : "");
  row.prompt = prompt;
  const int read = readCHAPEntryParam();
  row.prompt = old;
  if (read != TCIX_OK || row.value == nullptr) return 0;
  const int number = *static_cast<const std::int32_t*>(row.value);
  if (number == 0) return 4;
  const int n = tcix::chap_limit(instance);
  int count = 0;
  // The number counts local entries alone, unlike in hbaChap_TranslateEntryToIdx. With local
  // entries in slots 2 and 5 and a bidi one in slot 3, number 2 gives slot 5 here but slot 3
  // there, so the two numberings must not be mixed.
  for (int i = 0; i < n; ++i) {
    const HBACHAPENTRY* e = hba->ChapTbl.ct[i];
    if (!tcix::chap_live(e) || (e->ce.Flags & kChapLocal) == 0) continue;
    if (++count == number) {
      if (slot != nullptr) *slot = i;
      return 1;
    }
  }
  return 0;
}

// The high bit of the boot byte says it is in use and the low seven bits give the target: 0x85
// means target 5. The answer is 0 when that target has CHAP switched on and points at this slot,
// and 1 otherwise, including when there is no such target.
ZV_API int TgtChapIndexEditable(std::uint8_t bootByte, hbaEntry_t* hba, int slot) {
  if ((bootByte & 0x80) == 0 || hba == nullptr) return 1;
  const HBATgtEntry_t* e = tcix::tgt_entry(hba, bootByte & 0x7F);
  if (e == nullptr) return 1;
  const bool uses = (e->dev->DeviceInfo.iSCSIOptions & kTgtChapOn) != 0 && e->dev->CHAPTableIndex == slot;
  return uses ? 0 : 1;
}

// Answers 1 when the slot can be changed without a warning and 0 when the warning is due. With
// boot enabled, slots 3 and 4 get 0 without a look at the targets; other slots are tested against
// the primary and then the secondary target.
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
  // Starting at 5 keeps new copies out of slots 0 to 4, of which chap_link.cpp gives 1 and 2 to
  // boot targets. A slot marked deleted counts as free even before the save has cleared it.
  for (int i = 5; i < n; ++i) {
    if (slots[i] == nullptr || slots[i]->deleted != 0) {
      *slot = i;
      return 0;
    }
  }
  return -1;
}

// The source is also an output: after a copy it holds the destination slot, so the caller links
// the copy and not the original. On the early returns it is left as it was. A null destination
// means the first free slot.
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
  // When both slots are the same the copy is skipped, but the entry is still marked for writing.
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
  // The warning check's 1 stays 1, while its 0 becomes 2, because 0 already means here that no
  // entry has this number.
  return hbaChap_ChapWarning(found) == 1 ? 1 : 2;
}

ZV_API int hbaChap_DeleteChapFromDDB(hbaEntry_t* hba, int slot) {
  if (hba == nullptr || hba->TgtTbl == nullptr) return 0;
  for (int id = 0; id < kTgtSlots; ++id) {
    HBATgtEntry_t& e = hba->TgtTbl[id];
    if (e.dev == nullptr || (e.dev->DeviceInfo.iSCSIOptions & kTgtChapOn) == 0 || e.dev->CHAPTableIndex != slot)
      continue;
    // The index keeps the old slot number. That does no harm to the tests in this code, which look
    // at the CHAP bit before they compare the index.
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
  // The emptied record is kept, not freed, because the save needs it to overwrite the slot on the
  // adapter. Freeing it here would leave the old entry in flash.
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
  // An unmarked table ends the save here, before the targets are written as well. Code that
  // changes just a target's link must therefore mark the table too, as hbaChap_LinkToDDBByInst
  // does.
  if (table.modified != 1) return TCIX_OK;
  const int n = tcix::chap_limit(instance);
  std::uint32_t failed = 0;
  for (int slot = 0; slot < n; ++slot) {
    HBACHAPENTRY* e = table.ct[slot];
    if (e == nullptr || e->modified != 1) continue;
    tcix::begin_change();
    const SDMGT_STATUS rc = SDSetCHAPTableEntry(hba->device, &e->ce, static_cast<std::uint32_t>(slot));
    if (rc != SDMGT_NONE) failed = kNoteFailed;
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDSetCHAPTableEntry sdmRet=0x%x (rc=0x%x)\n", instance, rc, failed);
    if (rc != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "SDSetCHAPTableEntry return code = 0x%x\n", rc);
      continue;
    }
    // The record can be released at this point because its emptied form has been written. A failed
    // write has already moved on to the next slot, which keeps the record for another try.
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
  // A failure to save the targets is answered ahead of a failed slot, so the caller sees one code
  // even when both went wrong.
  if (hbaTgt_saveTgtsByHBA(hba, hba->device, instance) != TCIX_OK) return TCIX_ERR_SAVE_DDB;
  return failed != 0 ? TCIX_ERR_SAVE_CHAP : TCIX_OK;
}

ZV_API int hbaChap_saveToFlash(void) { return hbaChap_saveToFlashByInst(HBA_getCurrentInstance()); }

// Never more than the stored length, the record's 100 bytes, or what the
// buffer holds with its end mark.
ZV_API int hbaChap_getSecret(const HBACHAPENTRY* entry, char* buffer, int size) {
  if (entry == nullptr || buffer == nullptr || size <= 0) return 0;
  // Both limits are sizes that include the end mark, hence the + 1 on the record's maximum. With a
  // stored length of 20 and a size of 16, at most 15 bytes are copied, and the end mark still
  // fits.
  const unsigned n = hbaChap_determine_max_chap_len(
      hbaChap_determine_max_chap_len(entry->ce.ChapSecretLength, kChapSecretMax + 1), static_cast<unsigned>(size));
  std::memcpy(buffer, entry->ce.ChapSecret, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // extern "C"

namespace {

// A refused text leaves the row empty: the engine has already made room for
// it, and an empty value would pass the row's check as given.
int set_row(int row, char* text) {
  const int rc = FW_SetParam(text, ChapParam[row].type, &ChapParam[row].value);
  if (rc != TCIX_OK) FW_clearParam(ChapParam, row);
  return rc;
}

// The prompt never shows a stored secret, only that one is there.
int chap_getSecretShown(void* entry, char* buffer) {
  const auto* e = static_cast<const HBACHAPENTRY*>(entry);
  if (buffer == nullptr) return TCIX_ERR_INVALID_PARAM;
  // No entry, or an entry without a secret, shows as an empty text. Otherwise the mark is shown,
  // and hbaChap_setSecret recognises that same text when it comes back, so both must use
  // kChapUnchanged.
  buffer[0] = '\0';
  if (e != nullptr && e->ce.ChapSecretLength != 0) std::snprintf(buffer, 16, "%s", kChapUnchanged);
  return 0;
}

}  // namespace
