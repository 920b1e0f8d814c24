// Target entries changed in memory: binding a discovered target, moving an
// entry to another ID, deleting one or all, and adding a new target. The
// save brings the marks to the adapter.
#include <cstdio>
#include <cstring>

#include "commands/options.h"
#include "commands/tgtparam.h"
#include "diag/addrtext/addrtext.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "target_save.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "tgt_ops.h"
#include "zv/export.h"
#include "ops/port_maint.h"

namespace {

// Changes a port's target table in memory and leaves marks on the entries for a later save; no
// call here writes a target to the adapter. Binding, moving and deleting all end in
// HBATGT_ReIndexTgt, which the menu commands reach after a reader has given them a checked ID.
// Adding works apart from it: the new entry is built outside the table and placed as the last
// step. Throughout, an entry whose dev is set but whose DeviceState is 0 is a deletion still
// waiting, and its ID counts as free.
constexpr int kModePersist = 1;
// The answer of HBA_readParam that HBATGT_addTarget takes as "off" instead of as a failure.
constexpr int kNotTyped = 44;
constexpr std::uint16_t kDefaultPort = 3260;

// The pointer and the count are cleared with the block, so a later release of the same entry finds
// null and frees nothing twice.
void drop_luns(HBATgtEntry_t& e) {
  tcix::tgt_free(e.LunTbl);
  e.LunTbl = nullptr;
  e.NumberOfLuns = 0;
}

// Needs e.dev to be set. The block stays allocated with state 0: tgt_entry still finds the entry,
// while tgt_free_id may offer its ID to another target.
void mark_deleted(HBATgtEntry_t& e) {
  e.dev->DeviceState = 0;
  e.logout = 1;
  e.modified = 1;
  drop_luns(e);
}

// Another entry in the persistent range with the same name and ISID as
// `id`'s gets it a fresh ISID; when none is left the new entry is not saved.
// Returns 111 then.
int resolve_duplicate(hbaEntry_t* hba, int id, int oldId) {
  DEVICEENTRYISCSI* dev = hba->TgtTbl[id].dev;
  const int limit = tcix::tgt_persistent_limit(hba->tableInst);
  for (int other = 0; other < limit; ++other) {
    const DEVICEENTRYISCSI* o = hba->TgtTbl[other].dev;
    if (other == id || o == nullptr || o->DeviceState == 0) continue;
    // Both must match to clash: several entries may share a target name as long as their session
    // IDs differ.
    if (std::strncmp(reinterpret_cast<const char*>(o->EntryInfo.iSCSIName),
                     reinterpret_cast<const char*>(dev->EntryInfo.iSCSIName), 256) != 0 ||
        std::memcmp(o->InitiatorSessID, dev->InitiatorSessID, 6) != 0)
      continue;
    // Changes the session ID inside dev itself. Its search covers the whole table, not only the
    // persistent range, and counts entries waiting for deletion as well.
    if (HBA_isnsTgtGetNewISID(hba, dev) == TCIX_ERR_TABLE_FULL) {
      // The name may fill all 256 bytes without a terminator; the extra byte supplies it for the
      // log.
      char name[257] = {};
      std::memcpy(name, dev->EntryInfo.iSCSIName, 256);
      TCIX_LOG(1, "There are too many targets with iSCSName:\n%s\nCan not log in this target.\n", name);
      // Neither entry may go into the next save. After a move the caller puts the old entry's
      // earlier marks back over these; for a bind in place the cleared mark stands.
      hba->TgtTbl[id].modified = 0;
      if (oldId != id) {
        hba->TgtTbl[oldId].modified = 0;
        hba->TgtTbl[oldId].logout = 0;
      }
      return TCIX_ERR_TABLE_FULL;
    }
    // One clash is enough: the fresh session ID was already checked against the other entries, so
    // the rest need no second look.
    return TCIX_OK;
  }
  return TCIX_OK;
}

}  // namespace

extern "C" {

// A move that finds no free ISID is undone and answers 111: the entry stays
// where it was, with no half-made copy left behind, and a deletion that was
// waiting at the new ID waits there again.
ZV_API int HBATGT_ReIndexTgt(int instance, int id, int newId, int mode) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
  if (e == nullptr) return TCIX_ERR_INVALID_PARAM;
  // With -1 the caller leaves the choice of the ID to tgt_free_id, which may pick one where a
  // deletion still waits.
  if (mode == kModePersist && newId == -1) {
    newId = tcix::tgt_free_id(hba->TgtTbl, kTgtPersistent, hba);
    if (newId == -1) return TCIX_ERR_TABLE_FULL;
  }
  // Any mode but 1 is a deletion, and newId is not looked at; the callers here pass 2 and -1.
  if (mode != kModePersist) {
    // A removed target is no boot target any more, whichever road removed it.
    mark_deleted(*e);
    hbaTgt_FixBootcodeInfoIfBootTgt(id, hba);
    return TCIX_OK;
  }
  if (newId < 0 || newId >= kTgtSlots) return TCIX_ERR_INVALID_PARAM;
  // A shallow copy, read later only for its marks. DeviceState lies in the dev block that both
  // share, so it has to be kept separately.
  const HBATgtEntry_t before = *e;
  const std::uint32_t stateBefore = e->dev->DeviceState;
  // Stays empty when the ID does not change, so the two releases at the end then do nothing.
  HBATgtEntry_t displaced{};
  if (newId != id) {
    // Allocated before the table is touched, so running out of memory leaves both entries as they
    // were.
    auto* copy = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
    if (copy == nullptr) return TCIX_ERR_NO_MEMORY;
    *copy = *e->dev;
    // The ID must agree with the slot, because the session ID check skips entries with an equal
    // TargetID as being the same target.
    copy->TargetID = static_cast<std::uint32_t>(newId);
    HBATgtEntry_t& to = hba->TgtTbl[newId];
    // Keeps the old blocks of the new slot until the outcome is known: they are put back on
    // failure and freed on success.
    displaced = to;
    const bool deletion_waits = to.dev != nullptr && to.dev->DeviceState == 0;
    to.dev = copy;
    to.LunTbl = nullptr;
    to.NumberOfLuns = 0;
    // Taken before kMovedEntry is set below, so only the entry left behind gains that flag from
    // this move.
    to.ActionFlags = e->ActionFlags;
    to.modified = 1;
    // The session of the entry deleted there still ends before the write.
    to.logout = deletion_waits ? displaced.logout : 0;
    // Must follow the copy, which would otherwise be a deleted entry too, and precede the
    // duplicate check: the old entry has the same name and session ID, and only its state 0 keeps
    // it from clashing with its own copy.
    mark_deleted(*e);
    e->ActionFlags |= kMovedEntry;
    e->newTgtId = newId;
  }
  HBATgtEntry_t& target = hba->TgtTbl[newId];
  const std::uint16_t linkBefore = target.dev->DDBLink;
  target.dev->DDBLink = kLinkPersistent;
  if (resolve_duplicate(hba, newId, id) == TCIX_ERR_TABLE_FULL) {
    if (newId != id) {
      tcix::tgt_free(target.dev);
      // Restores the slot whole, with the blocks of a deletion that was waiting there.
      target = displaced;
      // The marks go back one by one. Assigning the saved entry as a whole would also bring back
      // the LunTbl pointer that mark_deleted has freed.
      e->dev->DeviceState = stateBefore;
      e->logout = before.logout;
      e->modified = before.modified;
      e->ActionFlags = before.ActionFlags;
      e->newTgtId = before.newTgtId;
    } else {
      target.dev->DDBLink = linkBefore;
    }
    return TCIX_ERR_TABLE_FULL;
  }
  // Freed only here, since the undo above still needed these blocks.
  tcix::tgt_free(displaced.dev);
  tcix::tgt_free(displaced.LunTbl);
  return TCIX_OK;
}

// Binds a target chosen from the dynamic list: in place when it is a dynamic entry without a
// session, otherwise by moving it to a free persistent ID.
ZV_API int HBATGT_TgtPersist(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || hba->tableInst == -1) return TCIX_ERR_BAD_INSTANCE;
  int id = -1;
  const int rc = HBATGT_readUserTGT(&id, kTgtDynamic, hba, 1, 0);
  if (rc != TCIX_OK) {
    if (rc != TCIX_ERR_COUNT_REQUIRED) TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    tcix::tgt_pause(false);
    return rc;
  }
  HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
  if (e == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (tcix::tgt_dynamic(*e)) {
    // ReIndexTgt sets this mark only when the ID changes. It is set before the call so that a
    // refused bind can clear it again.
    e->modified = 1;
    return HBATGT_ReIndexTgt(instance, id, id, kModePersist);
  }
  return HBATGT_ReIndexTgt(instance, id, -1, kModePersist);
}

// Boot targets that may not be removed are reported and passed over, and the result is still 0.
// Entries marked before an early return keep their marks.
ZV_API int HBATGT_RemoveAllTgts(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  for (int id = 0; id < kTgtSlots; ++id) {
    // An ID without a target has nothing to remove, nor to refuse.
    if (tcix::tgt_entry(hba, id) == nullptr) continue;
    if (hbaTgt_TgtEditable(id, hba) == 1) {
      const int rc = HBATGT_ReIndexTgt(instance, id, -1, 2);
      if (rc != TCIX_OK && rc != TCIX_ERR_INVALID_PARAM) return rc;
    } else {
      TCIX_LOG(TCIX_LVL_INFO, "Could not Unbind target %d\n", id);
      hbaTgt_PrintDDBNotEditable();
    }
  }
  return TCIX_OK;
}

ZV_API int HBATGT_TgtDelete(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr || instance == -1) {
    TCIX_LOG(411, "No current port.\n");
    return TCIX_ERR_BAD_INSTANCE;
  }
  // Without a table there is nothing to list, so the entries the adapter uses now are loaded
  // first.
  if (hba->TgtTbl == nullptr) {
    TCIX_LOG(411, "Attempting to reload adapters because hba->TgtTbl == NULL for hbaInst=%d.\n", instance);
    const int rc = HBA_LoadDDBs(instance, 'r');
    if (rc != TCIX_OK) return rc;
  }
  int id = -1;
  int rc = HBATGT_readUnBindTgt(&id, hba, "Enter a Target ID or \"ALL\":");
  if (rc == kChoiceAll) {
    rc = HBATGT_RemoveAllTgts(instance);
    tcix::tgt_pause(false);
    return rc;
  }
  if (rc != TCIX_OK) {
    if (rc != TCIX_ERR_COUNT_REQUIRED) TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    tcix::tgt_pause(false);
    return rc;
  }
  return HBATGT_ReIndexTgt(instance, id, -1, 2);
}

// An IPv4 target needs a port address other than 0.0.0.0. An IPv6 target needs only the firmware
// settings to have been loaded.
ZV_API int HBA_CanAddTargetOnPort(hbaEntry_t* hba, int ipv6) {
  if (hba == nullptr || hba->IFW == nullptr) return 0;
  if (ipv6 != 0) return 1;
  char text[64] = {};
  IPv4addToStr(hba->IFW->IFW_image.IPAddr.IPAddress, text);
  return std::strncmp(text, "0.0.0.0", 7) == 0 ? 0 : 1;
}

// The answer is in *found. A result of 0 with *found 0 can also mean that no comparison was
// possible: no name, no current port or no table.
ZV_API int checkTargetWithSameName(const char* name, int* found) {
  if (found == nullptr) return TCIX_ERR_INVALID_PARAM;
  *found = 0;
  if (name == nullptr) return TCIX_OK;
  // Both names are trimmed in local copies, leaving the caller's text and the table alone; the
  // comparison minds upper and lower case.
  char wanted[257] = {};
  std::snprintf(wanted, sizeof wanted, "%s", name);
  char* w = cfg_trim_right(cfg_trim_left(wanted));
  if (w == nullptr || *w == 0) return TCIX_OK;
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_OK;
  if (hba->TgtTbl == nullptr && HBA_LoadDDBs(hba->tableInst, 'r') != TCIX_OK) return TCIX_OK;
  if (hba->TgtTbl == nullptr) return TCIX_OK;
  for (int id = 0; id < kTgtSlots; ++id) {
    const DEVICEENTRYISCSI* d = hba->TgtTbl[id].dev;
    // A deleted target does not block adding one with the same name again.
    if (d == nullptr || d->DeviceState == 0) continue;
    char have[257] = {};
    std::memcpy(have, d->EntryInfo.iSCSIName, 256);
    const char* h = cfg_trim_right(cfg_trim_left(have));
    if (h != nullptr && std::strcmp(h, w) == 0) {
      *found = 1;
      break;
    }
  }
  return TCIX_OK;
}

ZV_API int HBATGT_addTgt(void) { return HBATGT_addTarget(1); }

ZV_API int HBATGT_addTarget(int interactive) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The free ID comes from the table: one read in part may offer a target's.
  if (const int rc = tcix::tgt_table_read(hba, "; no target was added."); rc != TCIX_OK) return rc;
  auto* ddb = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
  if (ddb == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for size ret=0x%x\n",
             static_cast<unsigned>(sizeof(DEVICEENTRYISCSI)));
    return TCIX_ERR_NO_MEMORY;
  }
  ddb->DeviceInfo.portNumber = kDefaultPort;
  ddb->DeviceInfo.IPv6PortNumber = kDefaultPort;
  // The ID is taken only once the entry is complete: a refused addition
  // leaves the table, and any deletion waiting in it, as it was.
  const int id = tcix::tgt_free_id(hba->TgtTbl, kTgtPersistent, hba);
  // Until tgt_place the entry belongs to this function, so the failures after the allocation leave
  // through here.
  auto fail = [&](int rc) {
    tcix_CoreFree(ddb);
    return rc;
  };

  int ipv6 = 0;
  paramEntry_t& v6row = TgtParam[TGTP_DDB_IPv6];
  if (interactive != 0) {
    if (hba->IPv6Supported == 1) {
      const int rc = HBA_readParam(ddb, TgtParam, TGTP_DDB_IPv6, "IPv6 Target? [%s]: ");
      if (rc == kNotTyped) {
        if (v6row.set != nullptr) v6row.set(const_cast<char*>("off"));
      } else if (rc != TCIX_OK) {
        return fail(TCIX_ERR_INVALID_PARAM);
      }
      if (v6row.value == nullptr) return fail(TCIX_ERR_INVALID_PARAM);
      ipv6 = *static_cast<const std::int32_t*>(v6row.value) == 1 ? 1 : 0;
    }
  } else {
    // Without prompts the typed address decides the IP version: kind 1 is IPv6, 0 is IPv4, and -1
    // is refused.
    paramEntry_t& ip = paramTable[kOptIP];
    if (ip.value == nullptr || (ip.check != nullptr && ip.check() != TCIX_OK)) return fail(TCIX_ERR_INVALID_PARAM);
    const int kind = determine_DDB_v6ddbFlag(static_cast<const char*>(ip.value));
    if (kind == 1 && hba->IPv6Supported != 1) return fail(TCIX_ERR_INVALID_PARAM);
    if (v6row.set == nullptr || v6row.set(const_cast<char*>(kind == 1 ? "on" : "off")) != TCIX_OK)
      return fail(TCIX_ERR_INVALID_PARAM);
    if (kind == -1) return fail(TCIX_ERR_INVALID_PARAM);
    ipv6 = kind;
  }
  if (HBA_CanAddTargetOnPort(hba, ipv6) == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "IP settings must be configured prior to adding a target.\n");
    tcix::tgt_pause(true);
    return fail(TCIX_ERR_INVALID_PARAM);
  }
  const SDMGT_STATUS rc = SDGetDefaultDDBEntry(hba->device, ddb, static_cast<std::uint32_t>(ipv6));
  if (rc != SDMGT_NONE) {
    CORE_setExtErrStrCopy(SDGetErrorStringiSCSI(rc));
    return fail(TCIX_ERR_EXTENDED);
  }
  // Asked only now, so missing IP settings or a failed read of the defaults are reported ahead of
  // a full table.
  if (id < 0) return fail(TCIX_ERR_TABLE_FULL);
  // These three are written after the defaults, which fill the same entry. The state must not be
  // 0, or the ID would still count as free.
  ddb->TargetID = static_cast<std::uint32_t>(id);
  ddb->DeviceState = kStateNoSession;
  ddb->DDBLink = kLinkPersistent;

  if (interactive != 0) {
    const int read = HBA_readGrp(ipv6 != 0 ? 8 : 2, TgtParam, ddb);
    if (read != TCIX_OK) {
      FW_clearParamTbl(TgtParam);
      return fail(read);
    }
  }
  const paramEntry_t& nameRow = TgtParam[TGTP_iSCSI_Name];
  int found = 0;
  // The result needs no check, because found is set to 0 before anything can go wrong.
  checkTargetWithSameName(static_cast<const char*>(nameRow.value), &found);
  if (found == 1) {
    TCIX_LOG(TCIX_LVL_INFO, "Target with iSCSI name: %s ALREADY exists.\n", static_cast<const char*>(nameRow.value));
    tcix::tgt_pause(true);
    FW_clearParamTbl(TgtParam);
    return fail(TCIX_ERR_INVALID_PARAM);
  }
  // The values go into the new entry before it takes its ID: a value it
  // refuses leaves the table as it was and is the result.
  const int applied = tcix::tgt_convert_rows(TgtParam, ddb, nullptr);
  // TgtParam is shared between commands; it is cleared after the conversion has read it, so this
  // target's values do not reach the next one.
  FW_clearParamTbl(TgtParam);
  if (applied != TCIX_OK) return fail(applied);
  tcix::tgt_place(hba->TgtTbl[id], ddb);
  // Has to follow tgt_place, which clears the mark.
  hba->TgtTbl[id].modified = 1;
  return TCIX_OK;
}

}  // extern "C"
