// SendTargets discovery over a port's non-persistent send targets, their
// listing, marking and removal, and the removal of persistent send targets
// (target-table entries without a name, which the adapter queries itself).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/options.h"
#include "disco_ops.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/target_save.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr std::uint32_t kBufferTooSmall = 0x20000072;
constexpr std::uint32_t kLoginFailed = 0x20000079;
constexpr int kInputChars = 128;
constexpr int kLongInputChars = 256;
constexpr int kPositionsMax = 1024;
constexpr std::uint16_t kIpv6Enabled = 0x8000;

bool named(const DEVICEENTRYISCSI* d) { return d->EntryInfo.iSCSIName[0] != 0; }

// A persistent send target: a live entry without a name. One marked for
// deletion is gone for the user although the save has yet to delete it.
bool persistent_send_target(const HBATgtEntry_t& e) {
  return e.dev != nullptr && e.dev->DeviceState != 0 && !named(e.dev);
}

DISCTARGETISCSI* discovery_buffer(std::uint32_t records) {
  return static_cast<DISCTARGETISCSI*>(tcix_CoreZMalloc(records * static_cast<std::uint32_t>(sizeof(DISCTARGETISCSI))));
}

void forget_send_target(hbaEntry_t* hba, sendTarget_t* s) {
  for (discoTargetGroup_t* g = hba->discoTgtList; g != nullptr; g = g->next)
    if (g->sendTarget == s) g->sendTarget = nullptr;
}

void unlink_send_target(hbaEntry_t* hba, sendTarget_t* s) {
  sendTarget_t* head = hba->sendTgtList;
  if (head == s) {
    hba->sendTgtList = s->next;
    if (s->next != nullptr) s->next->prev = s->next->next != nullptr ? s->prev : nullptr;
  } else {
    s->prev->next = s->next;
    if (s->next != nullptr) s->next->prev = s->prev;
    else if (head != nullptr) head->prev = head->next != nullptr ? s->prev : nullptr;
  }
  forget_send_target(hba, s);
  tcix_CoreFree(s);
}

void remove_all_send_targets(hbaEntry_t* hba) {
  while (hba->sendTgtList != nullptr) unlink_send_target(hba, hba->sendTgtList);
}

sendTarget_t* send_target_at(hbaEntry_t* hba, int n) {
  for (sendTarget_t* s = hba->sendTgtList; s != nullptr; s = s->next)
    if (--n == 0) return s;
  return nullptr;
}

// The persistent send targets' IDs in the order the send-target listing
// numbers them, ahead of the non-persistent ones; the table is loaded first
// when it is not. 0, or the code to end with when the table could not be
// read: the numbers would name other send targets.
int persistent_send_targets(hbaEntry_t* hba, std::vector<int>* ids) {
  ids->clear();
  if (const int rc = tcix::tgt_table_read(hba, "; no send target was changed."); rc != TCIX_OK) return rc;
  for (int id = 0; id < kTgtSlots; ++id)
    if (persistent_send_target(hba->TgtTbl[id])) ids->push_back(id);
  return TCIX_OK;
}

// The send target a command line names: the "-TGT" number as the listing
// shows it, the persistent send targets first and the non-persistent ones
// after them. `persistent` gets the target ID of a persistent one, -1
// otherwise; null and -1 for a number the listing does not show.
sendTarget_t* listed_send_target(hbaEntry_t* hba, const std::vector<int>& persistent_ids, int* persistent) {
  const int number = tcix::disco_cmdline_choice();
  const int counted = static_cast<int>(persistent_ids.size());
  *persistent = number >= 1 && number <= counted ? persistent_ids[static_cast<std::size_t>(number - 1)] : -1;
  return number > counted ? send_target_at(hba, number - counted) : nullptr;
}

// One SendTargets request, repeated once with room for what the portal has
// when the first room was short. 0 and the records, or the status.
std::uint32_t query(hbaEntry_t* hba, const sendTarget_t* s, DISCTARGETISCSI** buffer, std::uint32_t* count,
                    bool* repeated) {
  std::uint32_t room = kDiscoFirstRoom;
  std::memset(*buffer, 0, room * sizeof(DISCTARGETISCSI));
  *count = room;
  std::uint32_t rc = SDSetSendTarget(hba->device, s->IPAddr, s->chapIndex, static_cast<std::uint32_t>(s->bidiChap),
                                     *buffer, count);
  if (rc == kBufferTooSmall) {
    // A count past any real portal is an answer not to be trusted.
    if (*count <= room || *count > kDiscoRoomMax) return rc;
    room = *count;
    DISCTARGETISCSI* larger = discovery_buffer(room);
    if (larger == nullptr) return TCIX_ERR_NO_MEMORY;
    tcix_CoreFree(*buffer);
    *buffer = larger;
    *repeated = true;
    rc = SDSetSendTarget(hba->device, s->IPAddr, s->chapIndex, static_cast<std::uint32_t>(s->bidiChap), *buffer,
                         count);
  }
  if (rc == 0) *count = tcix::disco_kept(*count, room);
  return rc;
}

// The command line's removal of the send target -stdsp lists at the "-TGT"
// number: a non-persistent one leaves the list and both lists' files are
// written after. A persistent one is the adapter's and is removed only
// from the menu, where the operator sees it go.
int remove_listed_send_target(hbaEntry_t* hba) {
  std::vector<int> persistent_ids;
  if (const int rc = persistent_send_targets(hba, &persistent_ids); rc != TCIX_OK) return rc;
  if (persistent_ids.empty() && hba->sendTgtList == nullptr) return hbaTgtDisco_CleanSendTgtByHBA(hba);
  int persistent = -1;
  sendTarget_t* s = listed_send_target(hba, persistent_ids, &persistent);
  if (persistent >= 0) {
    TCIX_LOG(TCIX_LVL_INFO, "Send target %d is a persistent one, which only the interactive menu removes.\n",
             tcix::disco_cmdline_choice());
    return TCIX_ERR_INVALID_PARAM;
  }
  int rc = TCIX_OK;
  if (s != nullptr) {
    unlink_send_target(hba, s);
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid target instance\n");
    rc = TCIX_ERR_INVALID_PARAM;
  }
  if (const int saved = tcix::disco_save_lists(hba); saved != TCIX_OK && rc != TCIX_ERR_INVALID_PARAM) rc = saved;
  return rc;
}

void drop_previous_group(hbaEntry_t* hba, const sendTarget_t* s) {
  for (discoTargetGroup_t* g = hba->discoTgtList; g != nullptr; g = g->next)
    if (g->sendTarget == s) {
      freeDiscoTarget(g, hba);
      return;
    }
}

}  // namespace

namespace tcix {

bool disco_visible(const hbaEntry_t* hba, const DISCTARGETISCSI& r) {
  if ((r.flags & (kDiscoLoggedIn | kDiscoRemoved)) != 0) return false;
  if (r.IPAddr.Type != 1) return true;
  if (hba->IPv6Supported == 0 || hba->IFW == nullptr) return false;
  return (hba->IFW->IFW_image.DeviceInfo.IPv6Options & kIpv6Enabled) != 0;
}

int disco_visible_count(const hbaEntry_t* hba) {
  int n = 0;
  for (const discoTargetGroup_t* g = hba->discoTgtList; g != nullptr; g = g->next)
    for (int i = 0; i < g->numTargets; ++i)
      if (disco_visible(hba, g->targets[i])) ++n;
  return n;
}

DISCTARGETISCSI* disco_visible_at(hbaEntry_t* hba, int n, discoTargetGroup_t** group) {
  if (n < 1) return nullptr;
  for (discoTargetGroup_t* g = hba->discoTgtList; g != nullptr; g = g->next)
    for (int i = 0; i < g->numTargets; ++i)
      if (disco_visible(hba, g->targets[i]) && --n == 0) {
        if (group != nullptr) *group = g;
        return &g->targets[i];
      }
  return nullptr;
}

std::uint32_t disco_kept(std::uint32_t reported, std::uint32_t room) { return reported < room ? reported : room; }

discoTargetGroup_t* disco_group_of(hbaEntry_t* hba, const DISCTARGETISCSI* records, std::uint32_t count,
                                   sendTarget_t* from) {
  if (count == 0 || records == nullptr) return nullptr;
  auto* g = static_cast<discoTargetGroup_t*>(tcix_CoreZMalloc(sizeof(discoTargetGroup_t)));
  if (g == nullptr) return nullptr;
  g->targets = discovery_buffer(count);
  if (g->targets == nullptr) {
    tcix_CoreFree(g);
    return nullptr;
  }
  std::memcpy(g->targets, records, count * sizeof(DISCTARGETISCSI));
  g->numTargets = g->numActive = static_cast<std::int32_t>(count);
  g->sendTarget = from;
  for (std::uint32_t i = 0; i < count; ++i) {
    DISCTARGETISCSI& r = g->targets[i];
    // The adapter's text is not trusted to end its name.
    r.iSCSIName[sizeof r.iSCSIName - 1] = 0;
    // The marks are this engine's own: a fresh answer is neither removed nor
    // logged in until the target table says so.
    r.flags &= ~(kDiscoLoggedIn | kDiscoRemoved);
    r.flags |= static_cast<std::uint32_t>(isLoggedIn(hba, &r));
    if ((r.flags & kDiscoLoggedIn) != 0) --g->numActive;
  }
  return g;
}

int disco_choice(const char* text, bool* all) {
  *all = false;
  if (text == nullptr || text[0] == 0) return -1;
  if (CORE_verifyNumStr(text) == 0) {
    const long v = std::strtol(text, nullptr, 10);
    return v > 0 && v <= 0x7FFFFFFF ? static_cast<int>(v) : 0;
  }
  char upper[kLongInputChars + 1] = {};
  std::strncpy(upper, text, kLongInputChars);
  ui_strToUpper(upper);
  if (std::strcmp(upper, "ALL") == 0) {
    *all = true;
    return 0;
  }
  return -1;
}

bool disco_read_choice(int chars, int* number, bool* all) {
  TCIX_LOG(TCIX_LVL_INFO, "Enter the instance number or ALL: ");
  char text[kLongInputChars + 1] = {};
  if (chars > kLongInputChars) chars = kLongInputChars;
  if (ui_readUserInput(text, chars) != TCIX_OK) return false;
  *number = disco_choice(text, all);
  return true;
}

int disco_save_found(hbaEntry_t* hba, bool* dropped) {
  const int rc = saveDiscoTargetByHBA(hba);
  if (dropped != nullptr) *dropped = rc == 1;
  return rc == 1 ? TCIX_OK : rc;
}

int disco_save_lists(hbaEntry_t* hba, bool* dropped) {
  const int sends = saveSendTargetByHBA(hba);
  const int discos = disco_save_found(hba, dropped);
  return sends != TCIX_OK ? sends : discos;
}

int disco_cmdline_choice() {
  const paramEntry_t& row = paramTable[kOptTarget];
  return row.value != nullptr ? *static_cast<const std::int32_t*>(row.value) : -1;
}

}  // namespace tcix

extern "C" {

ZV_API int hbaTgtDisco_saveSendTargets(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba_suppress_InteractiveSendTargets_For_drvapi() == 1) {
    TCIX_LOG(TCIX_LVL_TRACE, "Feature not supported for this release.\n");
    return TCIX_ERR_OPERATION_NOT_SUPPORTED;
  }
  DISCTARGETISCSI* buffer = discovery_buffer(kDiscoFirstRoom);
  if (buffer == nullptr) return TCIX_ERR_NO_MEMORY;
  std::vector<sendTarget_t*> asked;
  std::uint32_t last = 0;
  for (sendTarget_t* s = hba->sendTgtList; s != nullptr; s = s->next) {
    if (s->modified == 0) continue;
    std::uint32_t count = 0;
    bool repeated = false;
    last = query(hba, s, &buffer, &count, &repeated);
    if (last == TCIX_ERR_NO_MEMORY) {
      tcix_CoreFree(buffer);
      return TCIX_ERR_NO_MEMORY;
    }
    if (last != 0) {
      if (!repeated) TCIX_LOG(TCIX_LVL_ERROR, "Saving the Send Target Failed.\n");
      if (!repeated && last == kLoginFailed) TCIX_LOG(TCIX_LVL_ERROR, "The device login failed or could otherwise not be connected to.\n");
      tcix::tgt_pause(false);
      tcix_CoreFree(buffer);
      return TCIX_ERR_SAVE_DDB;
    }
    drop_previous_group(hba, s);
    // A portal that offers nothing leaves no group; the run goes on so the
    // later send targets are still asked and both files stay in step.
    if (count > 0) {
      discoTargetGroup_t* g = tcix::disco_group_of(hba, buffer, count, s);
      if (g == nullptr) {
        tcix_CoreFree(buffer);
        return TCIX_ERR_NO_MEMORY;
      }
      tcix::disco_group_append(hba, g);
    }
    s->modified = 0;
    asked.push_back(s);
  }
  tcix_CoreFree(buffer);
  if (asked.empty()) return static_cast<int>(last);
  bool dropped = false;
  const int saved = tcix::disco_save_lists(hba, &dropped);
  // Records the file could not take leave memory too: it follows the file.
  if (dropped) set_disco_target_info(hba);
  if (saved == TCIX_OK) return static_cast<int>(last);
  // What was found is in memory only: the send targets asked stay marked,
  // so the next save asks them again and writes both files.
  for (sendTarget_t* s : asked) s->modified = 1;
  return saved;
}

ZV_API int hbaTgtDisco_displaySendTbl(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // A table that could not be read is no port without persistent send
  // targets.
  if (const int rc = tcix::tgt_table_read(hba); rc != TCIX_OK) {
    tcix::tgt_pause(true);
    return rc;
  }
  int n = 1;
  for (int id = 0; id < kTgtSlots; ++id) {
    const HBATgtEntry_t& e = hba->TgtTbl[id];
    if (!persistent_send_target(e)) continue;
    if (n == 1) TCIX_LOG(TCIX_LVL_INFO, "\nPersistent Send Target List\n------------------------------\n");
    if (HBATGT_dispPersistSendTgt(instance, n, e.dev) != TCIX_ERR_INVALID_PARAM) ++n;
  }
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  if (hba->sendTgtList != nullptr) TCIX_LOG(TCIX_LVL_INFO, "Non-persistent Send Target List\n------------------------------\n");
  for (const sendTarget_t* s = hba->sendTgtList; s != nullptr; s = s->next) HBATGT_dispSendTgt(instance, n++, s);
  int rc = TCIX_OK;
  if (n == 1) {
    TCIX_LOG(TCIX_LVL_WARNING, "No targets to display.\n");
    rc = in_interactive_mode() != 0 ? TCIX_ERR_COUNT_REQUIRED : TCIX_OK;
  }
  tcix::tgt_pause(true);
  return rc;
}

ZV_API int hbaTgtDisco_DoSendTgtDisco(void) { return hbaTgtDisco_DoSendTgtDiscoByHba(HBA_getCurrentHBA()); }

ZV_API int hbaTgtDisco_DoSendTgtDiscoByHba(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  const bool interactive = in_interactive_mode() != 0;
  if (interactive && hba->sendTgtList != nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "Send Target List\n------------------------------\n");
    int n = 1;
    for (const sendTarget_t* s = hba->sendTgtList; s != nullptr; s = s->next)
      HBATGT_dispSendTgt(hba->tableInst, n++, s);
  }
  if (interactive && hba->sendTgtList == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "No targets to display.\n");
    tcix::tgt_pause(true);
    return TCIX_ERR_COUNT_REQUIRED;
  }
  if (!interactive) {
    // The number -stdsp shows. A persistent send target is the adapter's
    // own to query: there is nothing to mark.
    std::vector<int> persistent_ids;
    if (const int rc = persistent_send_targets(hba, &persistent_ids); rc != TCIX_OK) return rc;
    int persistent = -1;
    sendTarget_t* s = listed_send_target(hba, persistent_ids, &persistent);
    if (persistent >= 0) {
      TCIX_LOG(TCIX_LVL_INFO, "Send target %d is a persistent one, which the adapter queries itself.\n",
               tcix::disco_cmdline_choice());
      return TCIX_ERR_INVALID_PARAM;
    }
    if (s == nullptr) {
      TCIX_LOG(TCIX_LVL_INFO, "Invalid target instance\n");
      return TCIX_ERR_INVALID_PARAM;
    }
    s->modified = 1;
    return TCIX_OK;
  }
  int number = -1;
  bool all = false;
  int rc = tcix::disco_read_choice(kInputChars, &number, &all) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
  if (rc == TCIX_OK) {
    if (all) {
      for (sendTarget_t* s = hba->sendTgtList; s != nullptr; s = s->next) s->modified = 1;
      rc = kChoiceAll;
    } else if (sendTarget_t* s = send_target_at(hba, number); s != nullptr) {
      s->modified = 1;
    } else {
      TCIX_LOG(TCIX_LVL_INFO, "Invalid target instance\n");
      rc = TCIX_ERR_INVALID_PARAM;
    }
  }
  tcix::tgt_pause(true);
  return rc;
}

ZV_API int hbaTgtDisco_RemSendTgt(void) { return hbaTgtDisco_RemSendTgtByHBA(HBA_getCurrentHBA()); }

ZV_API int hbaTgtDisco_RemSendTgtByHBA(hbaEntry_t* hba) {
  if (hba == nullptr || HBA_getCurrentInstance() == -1) return TCIX_ERR_BAD_INSTANCE;
  const bool interactive = in_interactive_mode() != 0;
  if (!interactive) return remove_listed_send_target(hba);
  int n = 1;
  for (const sendTarget_t* s = hba->sendTgtList; s != nullptr; s = s->next, ++n)
    HBATGT_dispSendTgt(hba->tableInst, n, s);
  if (hba->sendTgtList == nullptr) return hbaTgtDisco_CleanSendTgtByHBA(hba);
  int number = -1;
  bool all = false;
  int rc = tcix::disco_read_choice(kLongInputChars, &number, &all) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
  if (rc != TCIX_OK) return rc;
  if (all) {
    remove_all_send_targets(hba);
    rc = kChoiceAll;
  } else if (sendTarget_t* s = send_target_at(hba, number); s != nullptr) {
    unlink_send_target(hba, s);
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid target instance\n");
    rc = TCIX_ERR_INVALID_PARAM;
  }
  if (const int saved = tcix::disco_save_lists(hba); saved != TCIX_OK && rc != TCIX_ERR_INVALID_PARAM) rc = saved;
  tcix::tgt_pause(true);
  return rc;
}

ZV_API int hbaTgtDisco_RemAllSendTgts(void) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  remove_all_send_targets(hba);
  return TCIX_OK;
}

ZV_API int hbaTgtDisco_CleanSendTgt(void) { return hbaTgtDisco_CleanSendTgtByHBA(HBA_getCurrentHBA()); }

// A removed entry keeps its deletion marks until the save, which then
// deletes it from the adapter; clearing its slot at once would lose that.
ZV_API int hbaTgtDisco_CleanSendTgtByHBA(hbaEntry_t* hba) {
  const int instance = HBA_getCurrentInstance();
  if (hba == nullptr || instance == -1) return TCIX_ERR_BAD_INSTANCE;
  if (hba->sendTgtList != nullptr) {
    tcix::tgt_pause(true);
    return TCIX_ERR_COUNT_REQUIRED;
  }
  // Numbers shown from a table read in part would name other entries.
  if (const int rc = tcix::tgt_table_read(hba, "; no send target was removed."); rc != TCIX_OK) {
    tcix::tgt_pause(true);
    return rc;
  }
  int ids[kPositionsMax + 1] = {};
  int n = 0;
  for (int id = 0; id < kTgtSlots && n < kPositionsMax; ++id) {
    const HBATgtEntry_t& e = hba->TgtTbl[id];
    if (!persistent_send_target(e)) continue;
    if (n == 0) TCIX_LOG(TCIX_LVL_INFO, "\nPersistent Send Target List\n------------------------------\n");
    HBATGT_dispPersistSendTgt(instance, n + 1, e.dev);
    ids[++n] = id;
  }
  if (n == 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "No targets to display.\n");
    tcix::tgt_pause(true);
    return TCIX_ERR_COUNT_REQUIRED;
  }
  if (in_interactive_mode() == 0) return TCIX_ERR_INVALID_PARAM;
  int number = -1;
  bool all = false;
  if (!tcix::disco_read_choice(kInputChars, &number, &all)) return TCIX_ERR_INVALID_PARAM;
  int rc = TCIX_OK;
  if (all) {
    for (int i = 1; i <= n; ++i) rc = HBATGT_RemoveATgt(hba, ids[i]);
  } else if (number >= 1 && number <= n) {
    rc = HBATGT_RemoveATgt(hba, ids[number]);
  } else {
    // Only a number out of range is named; other text just fails.
    if (number >= 0) TCIX_LOG(TCIX_LVL_INFO, "Invalid target instance\n");
    rc = TCIX_ERR_INVALID_PARAM;
  }
  if (rc == TCIX_OK) rc = tcix::disco_save_lists(hba);
  tcix::tgt_pause(true);
  return rc;
}

ZV_API int HBATGT_RemoveATgt(hbaEntry_t* hba, int tgtId) {
  if (hba == nullptr || tgtId < 0 || tgtId >= kTgtSlots) return TCIX_ERR_INVALID_PARAM;
  const HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
  if (e == nullptr || named(e->dev)) return TCIX_OK;
  if (hbaTgt_TgtEditable(tgtId, hba) == 1) {
    const int rc = HBATGT_ReIndexTgt(hba->tableInst, tgtId, -1, 2);
    return rc != TCIX_OK && rc != TCIX_ERR_INVALID_PARAM ? rc : TCIX_OK;
  }
  TCIX_LOG(TCIX_LVL_INFO, "Could not Unbind target %d\n", tgtId);
  hbaTgt_PrintDDBNotEditable();
  return TCIX_ERR_INVALID_PARAM;
}

}  // extern "C"
