#pragma once
// A port's target table: its load from the adapter with the iSNS-discovered
// targets merged in, the listings, the target IDs each operation accepts and
// the boot-target protection, the per-target settings and the LUN lists.
#include <cstdint>

#include "sddiag.h"
#include "sddiscovery.h"
#include "tcix/engine_abi.h"

inline constexpr int kTgtSlots = 512;
inline constexpr int kGen1PersistentSlots = 64;
inline constexpr std::uint16_t kLinkDynamic = 0xFFFD;
inline constexpr std::uint16_t kLinkPersistent = 0xFFFF;
inline constexpr std::uint16_t kLinkFirstTwo = 0xFFEE;
inline constexpr std::uint32_t kStateSessionActive = 4;
inline constexpr std::uint32_t kStateNoSession = 3;
inline constexpr std::uint32_t kFlashOnly = 0x100;
inline constexpr int kChoiceAll = 1024;
inline constexpr int kMaxLuns = 2048;
inline constexpr std::uint32_t kReportLunsBytes = 16400;

// Selection kinds of the ID checks and readers.
enum : int { kTgtPersistent = 1, kTgtDynamic = 2, kTgtAny = 3, kTgtBootable = 4 };

// The identifier record of the device-identification page.
struct HBATgtWWULN_t {
  std::uint16_t LunNum;
  std::uint8_t Id[32];
  std::uint32_t Length;
};

// What the identifier inquiry goes to and whether it is still to be asked.
struct HBATgtIdTarget_t {
  SCSIADDRISCSI Addr;
  std::uint32_t IdOffset;
  int InquireId;
};

extern "C" {

// ---- Load -----------------------------------------------------------------
int HBA_LoadDDBs(int instance, char source);
void HBA_clearTgtTbl(HBATgtEntry_t* table);
int HBA_clearTgtTbl_Target(HBATgtEntry_t* table, int tgtId);
int HBA_loadisnsTgts(hbaEntry_t* hba, SDMGT_HANDLE device, int instance);
int HBA_isnsCheckDup(hbaEntry_t* hba, const ISNSTARGETISCSI* record);
int HBA_equal_addresses(const ISCSIIPADDR* a, const ISCSIIPADDR* b);
int HBA_isnsTgtToDDBEntry(hbaEntry_t* hba, SDMGT_HANDLE device, const ISNSTARGETISCSI* record, int instance,
                          int* index);
int HBA_isnsTgtGetNewISID(hbaEntry_t* hba, DEVICEENTRYISCSI* entry);
int HBA_isnsTgtcheckExistingISIDs(hbaEntry_t* hba, const DEVICEENTRYISCSI* entry);

// ---- Listings ---------------------------------------------------------------
const char* HBATGT_stateText(const DEVICEENTRYISCSI* dev);
int HBATGT_dispTgt(int instance, int tgtId, int verbose);
int HBATGT_displayTgts(void);
int HBATGT_dispAllInstPersistTgts(void);
int HBATGT_genDispPersistTgts(int instance, int verbose, int activeOnly);
int HBATGT_genDispOnePersistTgt(int instance, int verbose, int tgtId);
int HBATGT_displayDynamicTgts(int instance, int activeOnly);
int HBATGT_genDispPersistBootableTgts(int instance, int verbose, int activeOnly, int tgtId);
int HBATGT_IsTargetBootable(int instance, int tgtId, int needLuns);
int HBATGT_dispPersistDiscoTgt(int instance, int tgtId, int number);
int HBATGT_dispDiscoTgt(int instance, DISCTARGETISCSI target, int number);
int HBATGT_dispPersistSendTgt(int instance, int index, const DEVICEENTRYISCSI* dev);
int HBATGT_dispSendTgt(int instance, int index, const sendTarget_t* target);
int HBATGT_display_target_invo_v2(int instance, char source);
int HBATGT_DispTgtsFromSrc(int instance, int tgtId, char source, int withParams);
int HBATGT_List_all_tgts(int instance);
int isIPv4Address(const char* text);
int isIPv6Address(const char* text);
void displayIPv6add_v2(const std::uint8_t* address, int newline);
void displayLLAddress_v2(const INITFWISCSI* image, std::uint8_t* buffer);

// ---- IDs and boot protection -----------------------------------------------
int HBATGT_validate_tgtId(int id);
int HBATGT_checkTGTID(int instance, int id, int kind);
int HBATGT_verifyTgt(int id, int kind, hbaEntry_t* hba, int editCheck, int printMessage, int requireActive);
int HBATGT_readUserTGT(int* out, int kind, hbaEntry_t* hba, int editCheck, int activeOnly);
int HBATGT_readUnBindTgt(int* out, hbaEntry_t* hba, const char* prompt);
int hbaTgt_TgtEditable(int id, hbaEntry_t* hba);
void hbaTgt_PrintDDBNotEditable(void);
int hbaTgt_FixBootcodeInfoIfBootTgt(int id, hbaEntry_t* hba);
int HBATGT_findIdx(HBATgtEntry_t* table, int kind, hbaEntry_t* hba);

// ---- Parameters -------------------------------------------------------------
int HBATGT_DispTgtParams(int instance, int tgtId, char source);
int HBATGT_DispAllTgtParams(int instance, char source);
int HBATGT_DispOneTgtParamImp(int instance, int index, int targetId);
int HBATGT_DispOneTgtParams(int instance, int targetId);
int HBATGT_displayTgtProp(void);
int HBATGT_displayTgtPropForTgtID(int targetId);
int HBATGT_ParamConfig(void);
int ParamsToDDB(paramEntry_t* table, hbaEntry_t* hba, int tgtId);
int hbaTgt_ChapModified(hbaEntry_t* hba, int chapIndex);

// ---- LUNs -------------------------------------------------------------------
int HBATGT_LoadTgtLunInfo(int instance, int tgtId, int quiet);
int HBATGT_DispTgtLunInfo(int instance, int tgtId, int lun);
int HBATGT_DisplayLUN(hbaEntry_t* hba, int tgtId);
int HBATGT_ListLun(void);
int HBATGT_ListLun_Implementation(hbaEntry_t* hba);
int estimate_buff_len_before_buildLunList(int count, const HBATgtLunEntry_t* luns, int* length);
int buildLunList_v2(char* buffer, int size, int count, const HBATgtLunEntry_t* luns);
int HBATGT_RetrieveWWULunNumberForLun(int instance, int tgtId, HBATgtWWULN_t* record);
int HBATGT_RetrieveWWULunNumberForLun_impl(SDMGT_HANDLE device, HBATgtIdTarget_t* target, HBATgtWWULN_t* record);
int HBATGT_UpdateTargetWithOEMParameters(HBATgtIdTarget_t* target);
const char* HBATGT_GetWWULNStr(const std::uint8_t* bytes, int length);
const char* HBATGT_WWULN2Str(const HBATgtWWULN_t* record);

}  // extern "C"

namespace tcix {

// Releases a block of the engine's allocator; a null block is no release
// (the allocator warns on one).
void tgt_free(void* block);

// A failed target-table load as a command result: the engine's own codes
// as they are, a device status as 99 with the device's text pending.
int tgt_load_failure(int loaded);

// 0 when the port's target table holds what the adapter's memory does,
// loaded first when it is absent; else the code to end with, the reason
// said ("inst N The targets could not be read (...)" and `tail`). A table
// read in part or not at all would hide targets, number the listed ones
// differently and give the IDs of the hidden ones away.
int tgt_table_read(hbaEntry_t* hba, const char* tail = ".");

// The port and its entry at `id` when both are present; null otherwise.
HBATgtEntry_t* tgt_entry(hbaEntry_t* hba, int id);
// Whether the entry was made from discovery and is not stored in flash.
bool tgt_dynamic(const HBATgtEntry_t& e);
// The persistent ID limit of a port: 512 on second-generation chips, 64 else.
int tgt_persistent_limit(int instance);
// Pause after an operation when the pause option asks for it (and, with
// interactive_only, only in interactive mode).
void tgt_pause(bool interactive_only);

// The first persistent ID a new entry may take: absent, or held by an entry
// deleted in memory; -1 when none. Nothing changes: a deletion waiting for
// the save stays in place until an entry really takes its ID (tgt_place).
int tgt_free_id(HBATgtEntry_t* table, int kind, hbaEntry_t* hba);
// Puts `ddb` at a free ID, releasing the deleted entry waiting there; its
// logout mark stays so the save still ends the old session first. The
// caller sets the entry's save mark.
void tgt_place(HBATgtEntry_t& entry, DEVICEENTRYISCSI* ddb);

// The entered values of `table` converted into `dev`, in row order: 0, or
// the result of the first converter that refuses its value (said, with a
// pause), the rows before it written. `converted`, when given, tells whether
// a row was.
int tgt_convert_rows(paramEntry_t* table, DEVICEENTRYISCSI* dev, bool* converted);
// The entered target values applied to entry `id` whole or not at all: a
// value the entry refuses puts it back as it was and is the result.
int tgt_apply_params(hbaEntry_t* hba, int id);

// The answer of a REPORT LUNS command: the number of 8-byte entries its
// stated length gives, clamped to `max` and to what `size` bytes hold.
std::uint32_t report_luns_count(const std::uint8_t* answer, std::uint32_t size, std::uint32_t max);
// The 16-bit LUN number of entry `i` (first byte high).
std::uint16_t report_luns_entry(const std::uint8_t* answer, std::uint32_t i);
// The first designator of a device-identification page of `size` bytes
// into `record`: false when the page is not page 0x83.
bool vpd83_first_designator(const std::uint8_t* page, std::uint32_t size, HBATgtWWULN_t* record);

}  // namespace tcix
