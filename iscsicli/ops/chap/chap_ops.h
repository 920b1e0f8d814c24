#pragma once
// A port's CHAP table: the working copy of the adapter's CHAP slots, its
// loaders and displays, the entry values, selection, removal and the save.
#include <cstdint>

#include "ddb.h"
#include "tcix/engine_abi.h"

inline constexpr int kChapSlots = 512;
inline constexpr int kChapSecretMax = 100;
inline constexpr int kChapNameMax = 256;
inline constexpr std::uint8_t kChapLocal = 0x80;
inline constexpr std::uint8_t kChapBidi = 0x40;
inline constexpr std::uint16_t kTgtChapOn = 0x80;
inline constexpr std::uint16_t kTgtBidiChap = 0x10;
// What a prompt shows for a stored secret; given back, it keeps the secret.
inline constexpr const char* kChapUnchanged = "[unchanged]";
// The old-layout answer of the table read.
inline constexpr SDMGT_STATUS kChapOldLayout = 0x2000007e;

extern "C" {

int hbaChap_getMAX_CHAP_ENTRIES(int instance);
int hbaChap_LoadTbl(int instance);
int hbaChap_GetTbl(SDMGT_HANDLE device, hbaEntry_t* hba, int instance);
int hbaChap_LoadTbl_NoMod(int instance);
int hbaChap_GetTbl_NoMod(SDMGT_HANDLE device, hbaEntry_t* hba, int instance);
HBACHAPTBL* hbaChap_clearTbl(HBACHAPTBL* table);
int hbaChap_checkChanges(int instance);
int hbaChap_countBIDIChaps(int instance);
unsigned hbaChap_determine_max_chap_len(unsigned length, unsigned size);
void hbaChap_printChap(int slot, HBACHAPENTRY** slots, int* number);
int hbaChap_displayTbl(void);
int hbaChap_displayTblByInst(int instance, int unused);
int hbaChap_displayTbl_CL(int instance, int unused);
int hbaChap_displayTbl_including_deleted(void);
int hbaChap_displayTblByInst_including_deleted(int instance, int unused);
int hbaChap_displayLocalChapsByInst(int instance, int pause);
int hbaChap_displayTgtToChap(void);
int hbaChap_displayTgtToChapByInst(int instance);
int hbaChap_dispTgtForChap(const DEVICEENTRYISCSI* dev);
int hbaChap_dispChapForTgt(const HBACHAPENTRY* entry);
int hbaChap_viewChapDbg(const char* caption);

// Converts a table read in the old layout (its own unit).
int hbaChapConv_convert(hbaEntry_t* hba, int mode);

int hbaChap_ChapWarning(int slot);
int TgtChapIndexEditable(std::uint8_t bootByte, hbaEntry_t* hba, int slot);
void PrintCHAPWarning(void);
int FindAvailableChap(HBACHAPENTRY** slots, int* slot);
void goCopyChap(hbaEntry_t* hba, int* source, const int* destination);
int hbaChap_TranslateEntryToIdx(hbaEntry_t* hba, int number, int* slot);
int hbaChap_DeleteByInst(int instance, int slot);
int hbaChap_DeleteChapFromDDB(hbaEntry_t* hba, int slot);
int hbaChap_saveToFlashByInst(int instance);
int hbaChap_saveToFlash(void);
int hbaChap_getSecret(const HBACHAPENTRY* entry, char* buffer, int size);

// The CHAP parameters' callbacks and what applies and chooses entries.
int hbaChap_readName(void);
int hbaChap_readSecret(void);
int hbaChap_readBidi(void);
int hbaChap_setName(char* text);
int hbaChap_setSecret(char* text);
int hbaChap_setBidi(char* text);
int hbaChap_checkName(void);
int hbaChap_checkSecret(void);
int hbaChap_checkBidi(void);
int hbaChap_NameToCHAP(void* entry, int unused);
int hbaChap_SecretToCHAP(void* entry, int unused);
int hbaChap_BidiToCHAP(void* entry, int unused);
int hbaChap_getName(void* entry, char* buffer);
int hbaChap_getBidi(void* entry, char* buffer);
int ParamsToCHAP(paramEntry_t* table, int slot, int instance);
int hbaChap_promptUserForChap(int instance, int* slot);
int hbaChap_promptUserForLocalChap(int instance, int* slot);
int readCHAPEntryParam(void);

// Adding, editing and removing entries; the _CL forms save the port.
int hbaChap_AddByInst(int instance);
int hbaChap_AddByInst_CL(int instance);
int hbaChap_EditChap_CL(int instance, int number);
int hbaChap_Delete_CL(int instance, int number);
int hbaChap_AddDefBidiByInstance(int instance);
int hbaChap_AddDefBidi_CL(int instance);
int HBACHAP_ExitMenu(void);

// Linking entries to targets, with the boot targets' copies in slots 1/2.
int compareCHAP(const HBACHAPENTRY* a, const HBACHAPENTRY* b);
void bootTgtMirrorChap(hbaEntry_t* hba, int target, int* slot);
int promptUserToUpdate_BIDI_forTarget(hbaEntry_t* hba, int slot, int target);
int promptUserFor_BIDI(char* buffer);
int hbaChap_LinkToDDBByInst(int instance);
int hbaChap_LinkToDDB_CL(int instance, int number, int target, int bidi);

// The old-layout conversion's steps.
int compareChap(const HBACHAPENTRY* a, const HBACHAPENTRY* b);
void ddbAdjust(hbaEntry_t* hba, int oldSlot, int newSlot);
void ddbAdjust_nonBoot(hbaEntry_t* hba, int oldSlot, int newSlot);
int moveCHAP_only(int source, HBACHAPENTRY** slots, int* destination, hbaEntry_t* hba);
int clean_NRA_dups(hbaEntry_t* hba);
int convertCHAP(hbaEntry_t* hba);
void do_convert_save(hbaEntry_t* hba);
void ask_to_delete(hbaEntry_t* hba);

}  // extern "C"

namespace tcix {

// Slots the port uses: its maximum, never past the table.
int chap_limit(int instance);
// Whether the slot holds an entry that was not removed.
inline bool chap_live(const HBACHAPENTRY* e) { return e != nullptr && e->deleted == 0; }
// Offers the old-layout conversion; true when the user took it.
bool chap_offer_conversion(hbaEntry_t* hba);
// The typed secret's length check: interactive (may read it again; 100 on
// end of input) and command-line (warns only).
int chap_check_secret_interactive(int instance, int slot);
void chap_check_secret_cl();
// The usage line of the caller that offers the conversion's clean mode.
void usage(const char* program);

}  // namespace tcix
