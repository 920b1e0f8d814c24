// CHAP operations on a port's table: add, edit, delete and the default BIDI
// entry, each in an interactive form (changes stay in memory until saved)
// and a command-line form (the port is saved at once), and the CHAP menu.
// Secrets are never traced or shown.
#include <cstdio>
#include <cstring>

#include "chap_ops.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/target_save.h"
#include "targets/tgt_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr int kRowName = 0;
constexpr int kRowSecret = 1;
constexpr int kRowBidi = 2;
constexpr std::uint32_t kGroupEntry = 1;
constexpr std::uint32_t kGroupSecretOnly = 4;
constexpr std::uint32_t kGroupSecretAgain = 8;
constexpr std::size_t kSecretMinLength = 12;

void chap_pause() {
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
}

void warn_short_secret() {
  TCIX_LOG(TCIX_LVL_INFO,
           "Warning: CHAP secret is less than the 12 characters (bytes)\nindicated in the iSCSI Specification (RFC "
           "3720). The recommended\nminimum CHAP secret length is 12 characters.\n");
}

// The typed text's length: in hexadecimal mode the digits, not the bytes.
const char* typed_secret() { return static_cast<const char*>(ChapParam[kRowSecret].value); }

void set_text(int row, const char* text) {
  char buffer[kChapNameMax + 1] = {};
  std::snprintf(buffer, sizeof buffer, "%s", text);
  switch (row) {
    case kRowName: hbaChap_setName(buffer); break;
    case kRowSecret: hbaChap_setSecret(buffer); break;
    default: hbaChap_setBidi(buffer); break;
  }
}

// An empty slot gets a zero-filled entry, counted.
int ensure_entry(HBACHAPTBL& table, int slot) {
  if (table.ct[slot] != nullptr) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_LOW, "DBG:New CHAP ENTRY mallocing CHAP\n");
  table.ct[slot] = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
  if (table.ct[slot] == nullptr) return TCIX_ERR_NO_MEMORY;
  ++table.entries;
  return TCIX_OK;
}

// The adapter keeps no entry without a name: a named entry given an empty
// one would be lost. Says so and empties the records, as a refused line
// leaves nothing staged.
bool name_refused(bool required) {
  const char* name = static_cast<const char*>(ChapParam[kRowName].value);
  if (name == nullptr ? !required : name[0] != '\0') return false;
  TCIX_LOG(TCIX_LVL_WARNING, "CHAP entry has a NULL name and is invalid.\n");
  FW_clearParamTbl(ChapParam);
  return true;
}

// Old layout: offered for conversion; false when the operation must stop.
bool conversion_ok(hbaEntry_t* hba) {
  if (hba->ChapTbl.need_conv != 1) return true;
  if (tcix::chap_offer_conversion(hba)) return true;
  chap_pause();
  return false;
}

}  // namespace

namespace tcix {

// Interactive check of the typed secret's length; the user may type it
// again. End of input cancels with 100 rather than asking forever.
int chap_check_secret_interactive(int instance, int slot) {
  for (;;) {
    const char* secret = typed_secret();
    if (secret == nullptr) {
      TCIX_LOG(TCIX_LVL_TRACE, "Unexpected NULL for chap secret\n");
      return TCIX_OK;
    }
    if (std::strlen(secret) >= kSecretMinLength) return TCIX_OK;
    warn_short_secret();
    TCIX_LOG(TCIX_LVL_INFO, "Do you wish to re-enter the CHAP secret? (no will accept as is): ");
    char answer[257] = {};
    if (ui_readUserInput(answer, 256) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
    if (utils_theAnswerIsNO(answer) != 0 || utils_theAnswerIsEMPTY(answer) != 0) return TCIX_OK;
    if (utils_theAnswerIsYES(answer) != 0) {
      hbaEntry_t* hba = HBA_getHBA(instance);
      void* entry = hba != nullptr && slot >= 0 && slot < kChapSlots ? hba->ChapTbl.ct[slot] : nullptr;
      HBA_readGrp(kGroupSecretAgain, ChapParam, entry);
    }
  }
}

void chap_check_secret_cl() {
  const char* secret = typed_secret();
  if (secret == nullptr) {
    TCIX_LOG(TCIX_LVL_TRACE, "Unexpected NULL for chap secret\n");
    return;
  }
  if (std::strlen(secret) < kSecretMinLength) warn_short_secret();
}

}  // namespace tcix

extern "C" {

ZV_API int hbaChap_Add(void) { return hbaChap_AddByInst(HBA_getCurrentInstance()); }

ZV_API int hbaChap_AddByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // As on the command line: a table the load could not read has no free
  // slot to offer, only one that looks free.
  if (!tcix::read_or_said(hba, tcix::Piece::chap, "CHAP table", "; no CHAP entry was added.")) {
    chap_pause();
    return TCIX_ERR_EXTENDED;
  }
  if (!conversion_ok(hba)) return TCIX_OK;
  HBACHAPTBL& table = hba->ChapTbl;
  int slot = -1;
  if (FindAvailableChap(table.ct, &slot) != 0) {
    TCIX_LOG(TCIX_LVL_INFO, "CHAP Table is full.  Cannot add entry.\n");
    chap_pause();
    return TCIX_OK;
  }
  if (ensure_entry(table, slot) != TCIX_OK) return TCIX_ERR_NO_MEMORY;
  HBACHAPENTRY* e = table.ct[slot];
  e->ce.Flags = static_cast<std::uint8_t>((e->ce.Flags & ~kChapBidi) | kChapLocal);
  set_text(kRowName, "");
  set_text(kRowSecret, "");
  set_text(kRowBidi, "off");
  HBA_readGrp(kGroupEntry, ChapParam, e);
  if (tcix::chap_check_secret_interactive(instance, slot) != TCIX_OK) {
    // Cancelled: a slot that only this addition filled goes again.
    if (e->deleted != 0 || e->ce.ChapName[0] == 0) hbaChap_DeleteByInst(instance, slot);
    return TCIX_ERR_INVALID_PARAM;
  }
  if (ParamsToCHAP(ChapParam, slot, instance) == TCIX_ERR_BAD_INSTANCE)
    TCIX_LOG(TCIX_LVL_ERROR, "The HBA specified is invalid.\n\n");
  if (table.ct[slot] != nullptr && table.ct[slot]->ce.ChapName[0] == 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "CHAP entry has a NULL name and is invalid.\n");
    hbaChap_DeleteByInst(instance, slot);
  }
  chap_pause();
  return TCIX_OK;
}

ZV_API int hbaChap_AddByInst_CL(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->ChapTbl.need_conv == 1) return TCIX_ERR_CHAP_CONVERSION;
  if (name_refused(true)) return TCIX_ERR_INVALID_PARAM;
  // The free slot is picked from the adapter's table as it is now, and no
  // other writer takes it before the save.
  tcix::AccessLock lock;
  const int loaded = hbaChap_LoadTbl(instance);
  // A table that could not be read looks empty: its first slot would take
  // the new entry over one the adapter holds.
  if (loaded != TCIX_OK && static_cast<SDMGT_STATUS>(loaded) != kChapOldLayout &&
      static_cast<SDMGT_STATUS>(loaded) != SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION) {
    if (tcix::read_or_said(hba, tcix::Piece::chap, "CHAP table", "; no CHAP entry was added.")) return loaded;
    return TCIX_ERR_EXTENDED;
  }
  if (hba->ChapTbl.need_conv == 1) return TCIX_ERR_CHAP_CONVERSION;
  HBACHAPTBL& table = hba->ChapTbl;
  int slot = -1;
  if (FindAvailableChap(table.ct, &slot) != 0) return TCIX_ERR_CHAP_TABLE_FULL;
  if (ensure_entry(table, slot) != TCIX_OK) return TCIX_ERR_NO_MEMORY;
  tcix::chap_check_secret_cl();
  int rc = ParamsToCHAP(ChapParam, slot, instance);
  if (rc == TCIX_OK) rc = HBA_SaveHBASettings(instance);
  chap_pause();
  return rc;
}

ZV_API int hbaChap_EditChap(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!conversion_ok(hba)) return TCIX_OK;
  int slot = -1;
  const int chosen = hbaChap_promptUserForChap(instance, &slot);
  if (chosen == 1 || chosen == 2) {
    if (chosen == 2) PrintCHAPWarning();
    HBA_readGrp(kGroupEntry, ChapParam, hba->ChapTbl.ct[slot]);
    if (tcix::chap_check_secret_interactive(instance, slot) != TCIX_OK) {
      FW_clearParamTbl(ChapParam);
      return TCIX_ERR_INVALID_PARAM;
    }
    ParamsToCHAP(ChapParam, slot, instance);
    FW_clearParamTbl(ChapParam);
    hbaTgt_ChapModified(hba, slot);
  } else if (chosen == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid input.\n");
  }
  chap_pause();
  return TCIX_OK;
}

// A number that names no entry edits nothing and says so with 100, as the
// delete does.
ZV_API int hbaChap_EditChap_CL(int instance, int number) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->ChapTbl.need_conv == 1) return TCIX_ERR_CHAP_CONVERSION;
  if (name_refused(false)) return TCIX_ERR_INVALID_PARAM;
  // An empty secret keeps the stored one, as an empty answer at the edit's
  // prompt does.
  if (const char* secret = typed_secret(); secret != nullptr && secret[0] == '\0')
    FW_clearParam(ChapParam, kRowSecret);
  int slot = -1;
  int rc = TCIX_ERR_INVALID_PARAM;
  const int chosen = hbaChap_TranslateEntryToIdx(hba, number, &slot);
  if (chosen == 1 || chosen == 2) {
    if (chosen == 2) PrintCHAPWarning();
    tcix::chap_check_secret_cl();
    rc = ParamsToCHAP(ChapParam, slot, instance);
    hbaTgt_ChapModified(hba, slot);
    if (rc == TCIX_OK) rc = HBA_SaveHBASettings(instance);
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid input.\n");
    FW_clearParamTbl(ChapParam);
  }
  chap_pause();
  return rc;
}

ZV_API int hbaChap_Delete(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  hbaChap_viewChapDbg("one");
  if (!conversion_ok(hba)) return TCIX_OK;
  int slot = -1;
  const int chosen = hbaChap_promptUserForChap(instance, &slot);
  if (chosen == 1 || chosen == 2) {
    if (chosen == 2) PrintCHAPWarning();
    if (hbaChap_DeleteByInst(instance, slot) == TCIX_ERR_BAD_INSTANCE)
      TCIX_LOG(TCIX_LVL_ERROR, "The HBA specified is invalid.\n\n");
    hbaChap_viewChapDbg("two");
  } else if (chosen == 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
  }
  chap_pause();
  return TCIX_OK;
}

ZV_API int hbaChap_Delete_CL(int instance, int number) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->ChapTbl.need_conv == 1) return TCIX_ERR_CHAP_CONVERSION;
  int slot = -1;
  const int chosen = hbaChap_TranslateEntryToIdx(hba, number, &slot);
  if (chosen != 1 && chosen != 2) return TCIX_ERR_INVALID_PARAM;
  if (chosen == 2) PrintCHAPWarning();
  const int rc = hbaChap_DeleteByInst(instance, slot);
  return rc == TCIX_OK ? HBA_SaveHBASettings(instance) : rc;
}

ZV_API int hbaChap_AddDefBidi(void) { return hbaChap_AddDefBidiByInstance(HBA_getCurrentInstance()); }

ZV_API int hbaChap_AddDefBidiByInstance(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  hbaChap_viewChapDbg("three - before adding default bidi");
  if (!conversion_ok(hba)) return TCIX_OK;
  HBACHAPTBL& table = hba->ChapTbl;
  if (ensure_entry(table, 0) != TCIX_OK) return TCIX_ERR_NO_MEMORY;
  HBACHAPENTRY* e = table.ct[0];
  e->ce.Flags = static_cast<std::uint8_t>((e->ce.Flags | kChapBidi) & ~kChapLocal);
  HBA_readGrp(kGroupSecretOnly, ChapParam, e);
  set_text(kRowName, "");
  set_text(kRowBidi, "on");
  const int rc = ParamsToCHAP(ChapParam, 0, instance);
  if (rc == TCIX_ERR_BAD_INSTANCE) TCIX_LOG(TCIX_LVL_INFO, "No HBA Instance specified.\n\n");
  if (table.ct[0] != nullptr && table.ct[0]->ce.ChapSecret[0] == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "CHAP Secret entered is NULL, removing default BIDI entry.\n");
    hbaChap_DeleteByInst(instance, 0);
  }
  hbaChap_viewChapDbg("four - after adding default bidi");
  set_text(kRowBidi, "off");
  chap_pause();
  return rc;
}

// An empty secret (or one whose first byte is zero) removes the entry, and
// the removal is saved like any other change: the command says it removes
// the entry, so the adapter must not keep it.
ZV_API int hbaChap_AddDefBidi_CL(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->ChapTbl.need_conv == 1) return TCIX_ERR_CHAP_CONVERSION;
  HBACHAPTBL& table = hba->ChapTbl;
  if (ensure_entry(table, 0) != TCIX_OK) return TCIX_ERR_NO_MEMORY;
  HBACHAPENTRY* e = table.ct[0];
  e->ce.Flags = static_cast<std::uint8_t>((e->ce.Flags | kChapBidi) & ~kChapLocal);
  const int rc = ParamsToCHAP(ChapParam, 0, instance);
  if (table.ct[0] != nullptr && table.ct[0]->ce.ChapSecret[0] == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "CHAP Secret entered is NULL, removing default BIDI entry.\n");
    hbaChap_DeleteByInst(instance, 0);
  }
  // A secret the converter refused saves nothing.
  return rc != TCIX_OK ? rc : HBA_SaveHBASettings(instance);
}

ZV_API int HBACHAP_Menu(void) { return ui_enterMenu(&hbaChapTbl); }

ZV_API int HBACHAP_ExitMenu(void) {
  const int instance = HBA_getCurrentInstance();
  if (instance >= 0 && hbaTgt_checkChanges(instance) == 1) hbaTgt_askToSaveChanges(HBA_getHBA(instance));
  hbaChapTbl.active = 0;
  return TCIX_OK;
}

}  // extern "C"
