// Which target IDs each operation accepts, the interactive target readers,
// and the targets a port boots from, which may not be changed while boot is
// enabled.
#include <cstdlib>
#include <cstring>

#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tgt_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

namespace {

// Decides which target IDs an operation may use, and asks the user for one. The readers list the
// targets, parse the typed text and pass the ID through HBATGT_verifyTgt, which combines the range
// for the port's generation, the presence of an entry and the boot target rule. The small tcix
// helpers define for the other target code what an occupied, a dynamic and a free slot is. Boot
// targets are recognised from the port's BootcodeInfo, which is also where a removed one is
// cleared.
constexpr int kInputChars = 128;

bool gen2(int instance) { return hba_isK7X(instance) == 1; }

// A typed ID: 0 and the number, or 100 for text that is no number or an ID
// past the table.
int typed_id(const char* text, int* id) {
  if (CORE_verifyNumStr(text) != 0) return TCIX_ERR_INVALID_PARAM;
  const long v = std::strtol(text, nullptr, 10);
  // Checked while still a long: 4294967296 could become 0 when narrowed to int and pass as a valid
  // ID. Numbers too large for strtol come back as its limit and are refused too.
  if (v < 0 || v >= kTgtSlots) {
    // Called only for its trace line; the out of range value stands in for the typed number.
    HBATGT_validate_tgtId(v < 0 ? -1 : kTgtSlots);
    return TCIX_ERR_INVALID_PARAM;
  }
  *id = static_cast<int>(v);
  return HBATGT_validate_tgtId(*id);
}

}  // namespace

namespace tcix {

// Takes null, so callers can release an entry's blocks without testing each one.
void tgt_free(void* block) {
  if (block != nullptr) tcix_CoreFree(block);
}

// Null for a missing table, an ID out of range or an empty slot. An entry waiting for deletion is
// still returned, since its dev is set; callers that mind must look at DeviceState.
HBATgtEntry_t* tgt_entry(hbaEntry_t* hba, int id) {
  if (hba == nullptr || hba->TgtTbl == nullptr || id < 0 || id >= kTgtSlots) return nullptr;
  return hba->TgtTbl[id].dev != nullptr ? &hba->TgtTbl[id] : nullptr;
}

// The link alone is not enough: a dynamic entry in any state but kStateNoSession answers false.
bool tgt_dynamic(const HBATgtEntry_t& e) {
  return e.dev != nullptr && e.dev->DDBLink == kLinkDynamic && e.dev->DeviceState == kStateNoSession;
}

// One past the last ID that may hold a persistent target: the whole table on second generation
// ports, a shorter range on the others.
int tgt_persistent_limit(int instance) { return gen2(instance) ? kTgtSlots : kGen1PersistentSlots; }

// With true, nothing happens outside interactive mode; with false, checkPause alone decides.
void tgt_pause(bool interactive_only) {
  if (interactive_only && in_interactive_mode() == 0) return;
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
}

// Gives the lowest free ID or -1 and changes nothing. The slot may still hold a deleted entry,
// which whoever takes the ID has to release or keep.
int tgt_free_id(HBATgtEntry_t* table, int kind, hbaEntry_t* hba) {
  if (table == nullptr || hba == nullptr) return -1;
  int end = kTgtSlots;
  if (!gen2(hba->tableInst)) {
    // On first generation ports only persistent targets are given an ID here.
    if (kind != kTgtPersistent) return -1;
    end = kGen1PersistentSlots;
  }
  // IDs 0 and 1 are the firmware's own.
  for (int id = 2; id < end; ++id) {
    // An ID the boot settings protect is passed over even when its slot is empty.
    if (hbaTgt_TgtEditable(id, hba) != 1) continue;
    const HBATgtEntry_t& e = table[id];
    if (e.dev == nullptr || e.dev->DeviceState == 0) return id;
  }
  return -1;
}

// The entry takes ownership of ddb and frees what it held. It starts unmodified, so a caller that
// wants it saved sets the mark afterwards; a logout mark already there is left alone.
void tgt_place(HBATgtEntry_t& entry, DEVICEENTRYISCSI* ddb) {
  tgt_free(entry.dev);
  tgt_free(entry.LunTbl);
  entry.LunTbl = nullptr;
  entry.NumberOfLuns = 0;
  entry.dev = ddb;
  entry.modified = 0;
}

}  // namespace tcix

extern "C" {

ZV_API int HBATGT_validate_tgtId(int id) {
  if (id >= 0 && id < kTgtSlots) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_TRACE, "Invalid tgtId %d\n", id);
  return TCIX_ERR_INVALID_PARAM;
}

// Checks the ID against the kind and mostly not whether a target exists. On first generation ports
// a dynamic target may lie past the persistent range, or inside it if the entry there is dynamic
// without a session.
ZV_API int HBATGT_checkTGTID(int instance, int id, int kind) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || id < 0 || id >= kTgtSlots) return TCIX_ERR_INVALID_PARAM;
  if (gen2(instance)) return TCIX_OK;
  switch (kind) {
    case kTgtPersistent:
      return id < kGen1PersistentSlots ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
    case kTgtDynamic: {
      if (id >= kGen1PersistentSlots) return TCIX_OK;
      const HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
      return e != nullptr && tcix::tgt_dynamic(*e) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
    }
    default:
      return TCIX_OK;
  }
}

ZV_API void hbaTgt_PrintDDBNotEditable(void) {
  TCIX_LOG(TCIX_LVL_INFO, "Bootcode BOOT is Enabled and the selected target is either\n");
  TCIX_LOG(TCIX_LVL_INFO, "the Primary or Secondary BOOT target.\n");
  TCIX_LOG(TCIX_LVL_INFO, "Removing it is not permitted.\n");
  TCIX_LOG(TCIX_LVL_INFO, "This may also occur if the FW version is not up to date.\n");
}

// Three answers: 1 for editable, TCIX_ERR_BOOT_TARGET for a boot target while boot is enabled, and
// 0 for one that is refused with boot off. Callers must compare with 1, as the error code is
// nonzero too.
ZV_API int hbaTgt_TgtEditable(int id, hbaEntry_t* hba) {
  if (OSD_HWSupportsBootcode() != 0) return 1;
  if (hba == nullptr) return 1;
  // The ID is in the low seven bits, so 0x85 names target 5. The top bit is not asked here, so a
  // stored 0 matches target 0.
  const int primary = hba->BootcodeInfo.BootcodeData.PriID & 0x7F;
  const int secondary = hba->BootcodeInfo.BootcodeData.SecID & 0x7F;
  const bool boot_target = id == primary || id == secondary;
  if (hbaBootcode_IsEnabled(hba) != 0) return boot_target ? TCIX_ERR_BOOT_TARGET : 1;
  if (boot_target && OSD_FWSupportsWriteBootcode(hba->PortalInfo.FWVersion, hba->hbaModel) != 0) return 0;
  return 1;
}

ZV_API int hbaTgt_FixBootcodeInfoIfBootTgt(int id, hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_OK;
  BOOTCODEINFOISCSI& b = hba->BootcodeInfo.BootcodeData;
  // Only a setting with its top bit set is cleared: for target 5, 0x85 becomes 0 while a plain 5
  // stays.
  if ((b.PriID & 0x80) != 0 && (b.PriID & 0x7F) == id) {
    b.PriID = 0;
    hba->BootcodeInfo.modified = 1;
  }
  if ((b.SecID & 0x80) != 0 && (b.SecID & 0x7F) == id) {
    b.SecID = 0;
    hba->BootcodeInfo.modified = 1;
  }
  return TCIX_OK;
}

// Tests run from cheap to specific, and e->dev is read only after tgt_entry has shown that it
// exists.
ZV_API int HBATGT_verifyTgt(int id, int kind, hbaEntry_t* hba, int editCheck, int printMessage, int requireActive) {
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (HBATGT_checkTGTID(hba->tableInst, id, kind) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  const HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
  if (e == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (requireActive != 0 && e->dev->DeviceState != kStateSessionActive) return TCIX_ERR_INVALID_PARAM;
  if (editCheck == 0) return TCIX_OK;
  const int editable = hbaTgt_TgtEditable(id, hba);
  if (editable != 1 && printMessage != 0) hbaTgt_PrintDDBNotEditable();
  // An editable answer of 0 may have printed the message above but still passes; only the boot
  // target code is handed on.
  return editable == TCIX_ERR_BOOT_TARGET ? TCIX_ERR_BOOT_TARGET : TCIX_OK;
}

ZV_API int HBATGT_readUserTGT(int* out, int kind, hbaEntry_t* hba, int editCheck, int activeOnly) {
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  const int inst = hba->tableInst;
  int listed;
  switch (kind) {
    case kTgtPersistent:
      listed = HBATGT_genDispPersistTgts(inst, 1, activeOnly);
      break;
    case kTgtBootable:
      listed = HBATGT_genDispPersistBootableTgts(inst, 1, activeOnly, -1);
      break;
    case kTgtDynamic:
      listed = HBATGT_displayDynamicTgts(inst, activeOnly);
      break;
    default: {
      // A table that could not be read is said once and ends the choice.
      const int persistent = HBATGT_genDispPersistTgts(inst, 1, activeOnly);
      if (persistent != TCIX_OK && persistent != TCIX_ERR_COUNT_REQUIRED) return persistent;
      const int dynamic = HBATGT_displayDynamicTgts(inst, activeOnly);
      // Nothing to choose from only when both lists are empty; one filled list is enough to go on.
      listed = persistent == TCIX_ERR_COUNT_REQUIRED && dynamic == TCIX_ERR_COUNT_REQUIRED ? TCIX_ERR_COUNT_REQUIRED
                                                                                           : TCIX_OK;
      break;
    }
  }
  // An empty or failed list ends here, before the user is asked for an ID.
  if (listed != TCIX_OK) return listed;
  TCIX_LOG(TCIX_LVL_INFO, "Enter a Target ID:");
  char text[kInputChars + 1] = {};
  ui_readUserInput(text, kInputChars);
  int id = -1;
  int rc = typed_id(text, &id);
  if (rc != TCIX_OK) return rc;
  rc = HBATGT_verifyTgt(id, kind, hba, editCheck, 0, activeOnly);
  if (rc == TCIX_OK && kind == kTgtBootable && HBATGT_IsTargetBootable(inst, id, 0) == 0) rc = TCIX_ERR_INVALID_PARAM;
  // The ID is handed out for a boot target too, so the caller learns which one was chosen along
  // with the code.
  if (rc == TCIX_OK || rc == TCIX_ERR_BOOT_TARGET) {
    if (out != nullptr) *out = id;
    TCIX_LOG(TCIX_LVL_TRACE, "return value from HBATGT_verifyTgt() rc = %d \n", rc);
  }
  return rc;
}

// Lists the whole table and takes an ID or, in upper or lower case, the word ALL, answered as
// kChoiceAll with *out untouched. Unlike HBATGT_readUserTGT it gives no ID for a boot target.
ZV_API int HBATGT_readUnBindTgt(int* out, hbaEntry_t* hba, const char* prompt) {
  if (hba == nullptr) return TCIX_ERR_BAD_HBA;
  int shown = 0;
  for (int id = 0; id < kTgtSlots; ++id)
    if (HBATGT_dispTgt(hba->tableInst, id, 1) != TCIX_ERR_INVALID_PARAM) ++shown;
  if (shown == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "No targets are available for assignment.\n");
    return TCIX_ERR_COUNT_REQUIRED;
  }
  TCIX_LOG(TCIX_LVL_INFO, "%s", prompt != nullptr ? prompt : "Enter a Target ID:");
  char text[kInputChars + 1] = {};
  ui_readUserInput(text, kInputChars);
  if (CORE_verifyNumStr(text) != 0) {
    ui_strToUpper(text);
    return std::strcmp(text, "ALL") == 0 ? kChoiceAll : TCIX_ERR_INVALID_PARAM;
  }
  int id = -1;
  int rc = typed_id(text, &id);
  if (rc != TCIX_OK) return rc;
  rc = HBATGT_verifyTgt(id, kTgtAny, hba, 1, 1, 0);
  if (rc == TCIX_OK && out != nullptr) *out = id;
  return rc;
}

// The exported form takes the ID at once: a deleted entry there is released.
ZV_API int HBATGT_findIdx(HBATgtEntry_t* table, int kind, hbaEntry_t* hba) {
  const int id = tcix::tgt_free_id(table, kind, hba);
  // A null table has already answered -1, so table is only indexed when it exists.
  if (id >= 0 && table[id].dev != nullptr) {
    tcix::tgt_free(table[id].dev);
    // Cleared so that a later tgt_place on this slot does not free the block again.
    table[id].dev = nullptr;
    table[id].modified = 0;
  }
  return id;
}

}  // extern "C"
