#pragma once
// A port's non-persistent send targets and the targets their discovery
// found, and the two files that keep them between runs (each port's lines
// keyed by its MAC address).
#include <cstdint>
#include <cstdio>
#include <string>

#include "targets.h"
#include "tcix/engine_abi.h"

// One send target kept only in sendTargets.cfg.
struct sendTarget_t {
  ISCSIIPADDR IPAddr;
  std::uint16_t chapIndex;  // 0: no CHAP
  std::int32_t bidiChap;
  std::int32_t modified;  // 1: discovery runs for it at the next run
  sendTarget_t* next;
  sendTarget_t* prev;
};

// What one discovery found (or one duplicated target).
struct discoTargetGroup_t {
  DISCTARGETISCSI* targets;  // owned
  std::int32_t numActive;
  std::int32_t numTargets;
  sendTarget_t* sendTarget;  // not owned; null for duplicates
  discoTargetGroup_t* next;
  discoTargetGroup_t* prev;
};

inline constexpr std::uint32_t kDiscoLoggedIn = 0x1;
inline constexpr std::uint32_t kDiscoRemoved = 0x2;
inline constexpr int kDiscoGroupMax = 512;

extern "C" {

int isLoggedIn(hbaEntry_t* hba, const DISCTARGETISCSI* record);
void freeDiscoTargets(hbaEntry_t* hba);
// Frees every send target of the port and empties its list.
void freeSendTargets(hbaEntry_t* hba);
void freeDiscoTarget(discoTargetGroup_t* group, hbaEntry_t* hba);
// The port's block of sendTargets.cfg rewritten: 0, or why it was not
// (125: the file could not be read whole or replaced, and the reason was
// reported; 101; 103 without a port).
int saveSendTargetByHBA(hbaEntry_t* hba);
void save_send_target_info(hbaEntry_t* hba, std::FILE* file);
// The same for discoTargets.cfg: 0 when written whole, 1 when written
// with records dropped (duplicates, or what the file cannot hold), else
// why it was not written, as above.
int saveDiscoTargetByHBA(hbaEntry_t* hba);
int save_disco_target_info(hbaEntry_t* hba, std::FILE* file);
int saveAllHBASendTargets(void);
int set_send_target_info(hbaEntry_t* hba);
int set_disco_target_info(hbaEntry_t* hba);
void makeIPString(const ISCSIIPADDR* address, char* text);
int verifyToken(const char* text, const char* separator);

}  // extern "C"

namespace tcix {

// The list rules both lists keep: the first node's prev is the last node
// (null when alone), the last node's next is null.
void send_target_append(hbaEntry_t* hba, sendTarget_t* node);
void disco_group_append(hbaEntry_t* hba, discoTargetGroup_t* group);
// The port's key in both files: "MAC." and its six bytes.
std::string port_key(const hbaEntry_t* hba);
// The readers on file text, as the loaders use them (the fuzz targets too).
// False when a line of the port's block holds a value its field cannot take
// (said with the file, the line and why): nothing of that block is taken,
// and no rewrite of the block is made until a read takes it whole.
bool read_send_targets_text(hbaEntry_t* hba, const std::string& text);
bool read_disco_targets_text(hbaEntry_t* hba, const std::string& text);
// True, said, when the port's block of either file was refused at its last
// read: a command that would rewrite it or act on its targets stops.
bool target_files_refused(const hbaEntry_t* hba);

// Held from the read of the two files to the rename of their new text, so
// one process's rewrite never starts from a text another is replacing. It
// nests in one process; a lock that cannot be taken is traced and the work
// goes on as before.
class TargetFilesLock {
 public:
  TargetFilesLock();
  ~TargetFilesLock();
  TargetFilesLock(const TargetFilesLock&) = delete;
  TargetFilesLock& operator=(const TargetFilesLock&) = delete;
};
// The port's send targets and discovered targets read again from the files
// (under the lock), in place of the lists loaded at start: false when either
// block was refused.
bool reload_target_lists(hbaEntry_t* hba);

}  // namespace tcix
