#pragma once
// Target discovery of a port: SendTargets runs over its non-persistent send
// targets, adding and removing send targets, the discovered targets with
// their login, duplication and removal, and the discovery menu.
#include <cstdint>

#include "sddiscovery.h"
#include "targets/sendtarget_files.h"
#include "tcix/engine_abi.h"

// Records the first request of a send target makes room for.
inline constexpr std::uint32_t kDiscoFirstRoom = 300;
// The most records a second request makes room for: far above what any
// portal offers, and small enough that the buffer size cannot wrap.
inline constexpr std::uint32_t kDiscoRoomMax = 65536;
// The send-targets support mark of a port.
enum : int { kSendTgtUntried = 0, kSendTgtSupported = 1, kSendTgtUnsupported = 2 };

extern "C" {

// ---- Send targets ------------------------------------------------------------
int hbaTgtDisco_saveSendTargets(hbaEntry_t* hba);
int hbaTgtDisco_displaySendTbl(void);
int hbaTgtDisco_DoSendTgtDisco(void);
int hbaTgtDisco_DoSendTgtDiscoByHba(hbaEntry_t* hba);
int hbaTgtDisco_RemSendTgt(void);
int hbaTgtDisco_RemSendTgtByHBA(hbaEntry_t* hba);
int hbaTgtDisco_RemAllSendTgts(void);
int hbaTgtDisco_CleanSendTgt(void);
int hbaTgtDisco_CleanSendTgtByHBA(hbaEntry_t* hba);
int HBATGT_RemoveATgt(hbaEntry_t* hba, int tgtId);

// ---- Adding a send target ----------------------------------------------------
int hbaTgtDisco_AddSendTgt(void);
int hbaTgtDisco_AddSendTgt_impl(int interactive);
int checkDupSendTgt(hbaEntry_t* hba, ISCSIIPADDR address);
void ParamsToSendTarget(paramEntry_t* params, hbaEntry_t* hba, sendTarget_t* sendTarget);

// ---- Discovered targets ------------------------------------------------------
int hbaTgtDisco_displayDiscoTbl(void);
int hbaTgtDisco_displayDiscoTblAll(void);
int hbaTgtDisco_LoginTgt(void);
int hbaTgtDisco_loginAllTgts(hbaEntry_t* hba);
int hbaTgtDisco_loginPersist(hbaEntry_t* hba, DISCTARGETISCSI record);
int hbaTgtDisco_DupTgt(void);
int hbaTgtDisco_DupTgtByHBA(hbaEntry_t* hba);
int hbaTgtDisco_DupDiscoTgt(void);
int hbaTgtDisco_DupDiscoTgtByHBA(hbaEntry_t* hba);
int hbaTgtDisco_RemDiscoTgt(void);
int hbaTgtDisco_RemDiscoTgtByHBA(hbaEntry_t* hba);
int existingISID(const DISCTARGETISCSI* record);
int checkExistingISIDs(hbaEntry_t* hba, const DISCTARGETISCSI* record, int withDiscovered);
int getNewISID(hbaEntry_t* hba, DISCTARGETISCSI* record, int withDiscovered);

// ---- The menu ----------------------------------------------------------------
int HBATgtDisco_Menu(void);
int HBATgtDisco_ExitMenu(void);

}  // extern "C"

namespace tcix {

// Whether a discovered record is listed, counted and may be logged in:
// neither logged in nor removed, and not an IPv6 record on a port that
// cannot use IPv6.
bool disco_visible(const hbaEntry_t* hba, const DISCTARGETISCSI& record);
// The visible record at 1-based position `n` across the port's groups, and
// its group; null when there is none.
DISCTARGETISCSI* disco_visible_at(hbaEntry_t* hba, int n, discoTargetGroup_t** group);
int disco_visible_count(const hbaEntry_t* hba);
// A new group of `count` records copied from `records` (none when count is
// 0 or memory is short), its logged-in marks taken from the target table.
discoTargetGroup_t* disco_group_of(hbaEntry_t* hba, const DISCTARGETISCSI* records, std::uint32_t count,
                                   sendTarget_t* from);
// How many records of a SendTargets answer are kept: the reported count,
// never more than the room the request gave.
std::uint32_t disco_kept(std::uint32_t reported, std::uint32_t room);
// A typed choice: the number (0 for "ALL", -1 for other text); `all` says
// whether "ALL" in any letter case was typed.
int disco_choice(const char* text, bool* all);
// Reads a choice at "Enter the instance number or ALL: ": false at end of input.
bool disco_read_choice(int chars, int* number, bool* all);
// The "-TGT" number of the command line (-1 when absent).
int disco_cmdline_choice();
// The discovered-target file's block of the port rewritten: 0, also when
// records were dropped (`dropped` tells), or why the file could not take it
// (reported with its reason).
int disco_save_found(hbaEntry_t* hba, bool* dropped = nullptr);
// Both list files' blocks of the port rewritten: 0, or the first failure
// (reported with its reason). `dropped` tells whether the discovered-target
// file was written with fewer records than memory holds.
int disco_save_lists(hbaEntry_t* hba, bool* dropped = nullptr);

}  // namespace tcix
