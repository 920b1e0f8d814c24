// Discovered targets of a port: the listings, turning them into persistent
// target entries, extra copies with another session ID so the port can log
// in to one target more than once, and their removal.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/options.h"
#include "disco_ops.h"
#include "port_ops.h"
#include "sdprops.h"
#include "support/tcix_log.h"
#include "targets/target_save.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// Buffers filled from user input are one char longer than this, so the text keeps its terminating
// zero.
constexpr int kInputChars = 128;
// The variants differ in the top three bits of session ID byte 3: q * 32 for q from 0 to 7. The
// largest value, 7 * 32 + 31 = 255, still fits the byte.
constexpr int kIsidVariants = 8;
constexpr std::uint8_t kIsidLowBits = 0x1F;
constexpr std::uint16_t kOptionChap = 0x80;
constexpr std::uint16_t kOptionBidi = 0x10;
constexpr int kNotAnIpv6Value = 117;
constexpr const char* kNoIsidLeft =
    "This target can not be logged in.\nThere are no remaining ISIDs to allocate for duplicate targets\n";

// The compare ends at a terminating zero or at the size of the record's name field, so a record
// name that fills its field is not read past its end.
bool same_name(const std::uint8_t* a, const char* b) {
  return std::strncmp(reinterpret_cast<const char*>(a), b, sizeof(DISCTARGETISCSI::iSCSIName)) == 0;
}

// The order of the tests matters: an empty slot has no dev to look into. An entry without a name
// is a send target, not a target, and does not count.
bool isns_discovered(const HBATgtEntry_t& e) {
  return e.dev != nullptr && e.dev->EntryInfo.iSCSIName[0] != 0 && e.dev->DDBLink == kLinkDynamic;
}

// One entry of the login list: an iSNS-discovered target ID, or a record.
struct Pick {
  // Stays -1 for a record pick; an iSNS pick has an ID from 0 up and null pointers. The pointers
  // lead into the groups' own arrays, so a pick is good only as long as the discovered list is not
  // freed.
  int id = -1;
  DISCTARGETISCSI* record = nullptr;
  discoTargetGroup_t* group = nullptr;
};

// The flag and the count change together, once per record: the removal code reads numActive to
// decide whether a whole group can go, and a second call for the same record would count it down
// twice.
void mark_logged_in(DISCTARGETISCSI* r, discoTargetGroup_t* g) {
  r->flags |= kDiscoLoggedIn;
  --g->numActive;
}

// 0, or 100 when nothing could be read or the text is not a number; the
// number may still be past the list.
int read_number(int* number, bool* all) {
  // On the command line a missing "-TGT" comes back as -1 with result 0, so callers have to check
  // the number against their list themselves.
  if (in_interactive_mode() != 0) return tcix::disco_read_choice(kInputChars, number, all) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
  *all = false;
  *number = tcix::disco_cmdline_choice();
  return TCIX_OK;
}

// A new one-record group holding `record`, written to the file at once; a
// file that cannot take it is the result (the copy stays in memory for the
// next save).
int append_copy(hbaEntry_t* hba, const DISCTARGETISCSI& record) {
  // With a count of 1 a null group can only mean short memory. The copy names no send target as
  // its origin.
  discoTargetGroup_t* g = tcix::disco_group_of(hba, &record, 1, nullptr);
  if (g == nullptr) return TCIX_ERR_NO_MEMORY;
  // The append comes first because the save writes what the port's list holds in memory.
  tcix::disco_group_append(hba, g);
  return tcix::disco_save_found(hba);
}

// Asks the device library for the default entry of the address kind (1 is IPv6) and keeps only its
// six session ID bytes. On failure isid is left untouched and the library's text becomes the
// extended error.
int default_isid(hbaEntry_t* hba, std::uint16_t type, std::uint8_t* isid) {
  DEVICEENTRYISCSI ddb{};
  const SDMGT_STATUS st = SDGetDefaultDDBEntry(hba->device, &ddb, type);
  if (st != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "SDGetDefaultDDBEntry return code = 0x%x\n", static_cast<unsigned>(st));
    CORE_setExtErrStrCopy(SDGetErrorStringiSCSI(st));
    return TCIX_ERR_EXTENDED;
  }
  std::memcpy(isid, ddb.InitiatorSessID, 6);
  return TCIX_OK;
}

// The port of `instance` with its target table, read from the adapter when
// not loaded yet: 0 and the port, 100 when there is no such port, or the
// code to end with when its table could not be read (the reason said): the
// listings number the discovered targets after the ones the table holds.
int port_with_targets(int instance, hbaEntry_t** out, const char* tail) {
  *out = HBA_getHBA(instance);
  if (*out == nullptr) return TCIX_ERR_INVALID_PARAM;
  return tcix::tgt_table_read(*out, tail);
}

// fn(record, group) for each discovered target the listings show, in order.
template <typename Fn>
void for_each_visible(hbaEntry_t* hba, Fn fn) {
  // fn gets references into the list, so it may mark a record as it goes. It must not free the
  // group, whose next pointer is read after the call.
  for (discoTargetGroup_t* g = hba->discoTgtList; g != nullptr; g = g->next)
    for (int i = 0; i < g->numTargets; ++i)
      if (tcix::disco_visible(hba, g->targets[i])) fn(g->targets[i], g);
}

}  // namespace

extern "C" {

// A record has a session ID as soon as one byte differs from zero; all zeros stand for "none yet",
// and so does a null record.
ZV_API int existingISID(const DISCTARGETISCSI* record) {
  if (record == nullptr) return 0;
  for (std::uint8_t b : record->InitiatorSessID)
    if (b != 0) return 1;
  return 0;
}

// The result is 1 when the ID is free and 0 when it is taken or an argument is null. Name and
// session ID are compared together: the same ID under another target name is no clash.
ZV_API int checkExistingISIDs(hbaEntry_t* hba, const DISCTARGETISCSI* record, int withDiscovered) {
  if (hba == nullptr || record == nullptr) return 0;
  // A table that is not loaded contributes no clash, so callers that need a true answer read it
  // first, as the duplication and login entry points do.
  if (hba->TgtTbl != nullptr)
    for (int id = 0; id < kTgtSlots; ++id) {
      const DEVICEENTRYISCSI* d = hba->TgtTbl[id].dev;
      if (d != nullptr && same_name(d->EntryInfo.iSCSIName, record->iSCSIName) &&
          std::memcmp(d->InitiatorSessID, record->InitiatorSessID, 6) == 0)
        return 0;
    }
  // Any value but 1 limits the check to the target table.
  if (withDiscovered != 1) return 1;
  for (const discoTargetGroup_t* g = hba->discoTgtList; g != nullptr; g = g->next)
    for (int i = 0; i < g->numTargets; ++i) {
      const DISCTARGETISCSI& r = g->targets[i];
      // The record is skipped by address, not by content: one that sits in the list does not clash
      // with itself, while a copy held outside the list does clash with its source. Removed
      // records give their ID back; logged-in ones still hold theirs.
      if (&r == record || (r.flags & kDiscoRemoved) != 0) continue;
      if (std::strncmp(r.iSCSIName, record->iSCSIName, sizeof r.iSCSIName) == 0 &&
          std::memcmp(r.InitiatorSessID, record->InitiatorSessID, 6) == 0)
        return 0;
    }
  return 1;
}

// Rewrites byte 3 of the record in place until name and ID are unique. With byte 3 = 0x4A the low
// five bits are 10, so 10, 42, 74 and on up to 234 are tried. The search starts at q = 0, so the
// value the record came with gets no preference. When all eight are taken, the record is left with
// the last one tried.
ZV_API int getNewISID(hbaEntry_t* hba, DISCTARGETISCSI* record, int withDiscovered) {
  if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::uint8_t low = record->InitiatorSessID[3] & kIsidLowBits;
  for (int q = 0; q < kIsidVariants; ++q) {
    record->InitiatorSessID[3] = static_cast<std::uint8_t>(q * 32 + low);
    if (checkExistingISIDs(hba, record, withDiscovered) == 1) return TCIX_OK;
  }
  return TCIX_ERR_TABLE_FULL;
}

// Lists just the SendTargets records, numbered from 1, and does not touch the target table; the
// numbers therefore differ from those of the full listing when the table holds targets.
ZV_API int hbaTgtDisco_displayDiscoTbl(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->discoTgtList != nullptr) TCIX_LOG(TCIX_LVL_INFO, "Discovered Target List\n-------------------------------------\n");
  int n = 1;
  for_each_visible(hba,
                   [&](const DISCTARGETISCSI& r, const discoTargetGroup_t*) { HBATGT_dispDiscoTgt(instance, r, n++); });
  int rc = TCIX_OK;
  if (n == 1) {
    TCIX_LOG(TCIX_LVL_WARNING, "No targets to display.\n");
    // An empty list is an error result only in the menu; on the command line it ends with 0.
    if (in_interactive_mode() != 0) rc = TCIX_ERR_COUNT_REQUIRED;
  }
  tcix::tgt_pause(true);
  return rc;
}

// One counter runs through all three sections. With two persistent targets and one iSNS target
// displayed, the first SendTargets record gets number 4.
ZV_API int hbaTgtDisco_displayDiscoTblAll(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = nullptr;
  if (const int rc = port_with_targets(instance, &hba, "."); rc != TCIX_OK) return rc;
  int n = 1;
  bool heading = false;
  for (int id = 0; id < kTgtSlots; ++id) {
    const HBATgtEntry_t& e = hba->TgtTbl[id];
    // Nameless entries are persistent send targets and dynamic ones belong to the next section, so
    // both are passed over here.
    if (e.dev == nullptr || e.dev->EntryInfo.iSCSIName[0] == 0 || e.dev->DDBLink == kLinkDynamic) continue;
    if (!heading) TCIX_LOG(TCIX_LVL_INFO, "\nPersistent Target List\n---------------------------------\n");
    heading = true;
    // The number moves on only when the entry was really displayed, which keeps the printed
    // numbers without gaps.
    if (HBATGT_dispPersistDiscoTgt(instance, id, n) != TCIX_ERR_INVALID_PARAM) ++n;
  }
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  heading = false;
  for (int id = 0; id < kTgtSlots; ++id) {
    if (!isns_discovered(hba->TgtTbl[id])) continue;
    if (!heading) TCIX_LOG(TCIX_LVL_INFO, "\n\niSNS Discovered Target List\n---------------------------------\n");
    heading = true;
    if (HBATGT_dispPersistDiscoTgt(instance, id, n) != TCIX_ERR_INVALID_PARAM) ++n;
  }
  heading = false;
  for_each_visible(hba, [&](const DISCTARGETISCSI& r, const discoTargetGroup_t*) {
    if (!heading) TCIX_LOG(TCIX_LVL_INFO, "\nSend Target Discovered Target List\n-------------------------------------\n");
    heading = true;
    HBATGT_dispDiscoTgt(instance, r, n++);
  });
  int rc = TCIX_OK;
  // The counter still at its start value means that none of the three sections displayed anything.
  if (n == 1) {
    TCIX_LOG(TCIX_LVL_WARNING, "No targets to display.\n");
    rc = TCIX_ERR_COUNT_REQUIRED;
  }
  tcix::tgt_pause(true);
  return rc;
}

// Collects what can be logged in into one list, iSNS targets first and then the visible records,
// and picks from it by position. With two iSNS targets and three records, 1 and 2 are table IDs
// and 3 to 5 are records. Persistent targets take no number here, so the numbers are not those of
// the full listing.
ZV_API int hbaTgtDisco_LoginTgt(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = nullptr;
  if (const int rc = port_with_targets(instance, &hba, "; no target was logged in."); rc != TCIX_OK) return rc;
  const bool interactive = in_interactive_mode() != 0;
  std::vector<Pick> picks;
  for (int id = 0; id < kTgtSlots; ++id) {
    if (!isns_discovered(hba->TgtTbl[id])) continue;
    if (interactive) {
      if (picks.empty()) TCIX_LOG(TCIX_LVL_INFO, "\niSNS Discovered Target List\n-------------------------------------\n");
      // An entry the display refuses is not added, so the next target is shown under the same
      // number and the screen matches the list.
      if (HBATGT_dispPersistDiscoTgt(instance, id, static_cast<int>(picks.size()) + 1) == TCIX_ERR_INVALID_PARAM)
        continue;
    }
    picks.push_back({id, nullptr, nullptr});
  }
  bool heading = false;
  for_each_visible(hba, [&](DISCTARGETISCSI& r, discoTargetGroup_t* g) {
    if (interactive) {
      if (!heading) TCIX_LOG(TCIX_LVL_INFO, "\nSend Target Discovered Target List\n-------------------------------------\n");
      heading = true;
      HBATGT_dispDiscoTgt(instance, r, static_cast<int>(picks.size()) + 1);
    }
    picks.push_back({-1, &r, g});
  });
  if (picks.empty()) {
    TCIX_LOG(TCIX_LVL_INFO, "No targets to display.\n");
    tcix::tgt_pause(true);
    return TCIX_ERR_COUNT_REQUIRED;
  }
  int number = -1;
  bool all = false;
  int rc = read_number(&number, &all);
  if (rc != TCIX_OK) return rc;
  if (all) {
    // The first target that cannot be made persistent ends the run, as a
    // failed login of the records does: the ones before it stay marked.
    for (const Pick& p : picks) {
      if (p.id < 0) continue;
      hba->TgtTbl[p.id].modified = 1;
      rc = HBATGT_ReIndexTgt(hba->tableInst, p.id, p.id, 1);
      if (rc != TCIX_OK) {
        TCIX_LOG(TCIX_LVL_INFO, "Login for target ID %d failed\n", p.id);
        break;
      }
    }
    // The records are tried only when every iSNS target went through; otherwise rc still holds the
    // failure of the loop above.
    if (rc == TCIX_OK) rc = hbaTgtDisco_loginAllTgts(hba);
  } else if (number < 1 || number > static_cast<int>(picks.size())) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid target instance\n");
    rc = TCIX_ERR_INVALID_PARAM;
  } else if (const Pick& p = picks[static_cast<std::size_t>(number - 1)]; p.id >= 0) {
    hba->TgtTbl[p.id].modified = 1;
    rc = HBATGT_ReIndexTgt(hba->tableInst, p.id, p.id, 1);
  } else {
    // The record is passed by value, so a session ID chosen during the login does not reach the
    // discovered list. It is marked only on success: after a failure it stays visible and can be
    // chosen again.
    rc = hbaTgtDisco_loginPersist(hba, *p.record);
    if (rc == TCIX_OK) mark_logged_in(p.record, p.group);
  }
  tcix::tgt_pause(false);
  return rc;
}

// Stops at the first failure and returns it. The records done before are already marked and no
// longer visible, so another run starts again at the one that failed.
ZV_API int hbaTgtDisco_loginAllTgts(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  int done = 0;
  for (discoTargetGroup_t* g = hba->discoTgtList; g != nullptr; g = g->next)
    for (int i = 0; i < g->numTargets; ++i) {
      DISCTARGETISCSI& r = g->targets[i];
      if (!tcix::disco_visible(hba, r)) continue;
      const int rc = hbaTgtDisco_loginPersist(hba, r);
      if (rc != TCIX_OK) {
        // The number counts the records of this run only. With two iSNS targets listed before, the
        // third record fails as instance 3, though the login list showed it as 5.
        TCIX_LOG(TCIX_LVL_INFO, "Login for instance %d failed\n", done + 1);
        return rc;
      }
      mark_logged_in(&r, g);
      ++done;
    }
  return TCIX_OK;
}

// The new entry carries the record's port in the field of its address
// kind, so an IPv6 target keeps a port other than the default.
ZV_API int hbaTgtDisco_loginPersist(hbaEntry_t* hba, DISCTARGETISCSI record) {
  // Builds a persistent entry for a free slot of the target table, which must be loaded before the
  // call. Every step that can fail comes before the entry is placed, so a failure leaves the table
  // as it was.
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  auto* ddb = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
  if (ddb == nullptr) return TCIX_ERR_NO_MEMORY;
  // Frees the entry, so it may be used only until the table has taken it over.
  auto fail = [&](int rc) {
    tcix_CoreFree(ddb);
    return rc;
  };
  if (record.IPAddr.Type == 1 && isBoardIPv6SupportedForDevice(hba->device, hba->tableInst) == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "This hba does not support IPv6 targets\n");
    CORE_setExtErrStrCopy(SDGetErrorStringiSCSI(kNotAnIpv6Value));
    return fail(TCIX_ERR_EXTENDED);
  }
  // The default entry fills the whole structure; the fields of this target must be written after
  // it or they would be lost.
  const SDMGT_STATUS st = SDGetDefaultDDBEntry(hba->device, ddb, record.IPAddr.Type);
  if (st != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "SDGetDefaultDDBEntry return code = 0x%x\n", static_cast<unsigned>(st));
    CORE_setExtErrStrCopy(SDGetErrorStringiSCSI(st));
    return fail(TCIX_ERR_EXTENDED);
  }
  const int id = tcix::tgt_free_id(hba->TgtTbl, kTgtPersistent, hba);
  if (id < 0) return fail(TCIX_ERR_TABLE_FULL);
  // A record without a session ID starts from the port's default one, and the check below then
  // moves it to a free variant if needed.
  if (existingISID(&record) == 0) std::memcpy(record.InitiatorSessID, ddb->InitiatorSessID, 6);
  // Only the table is searched: this record is a copy, and its original in the discovered list has
  // the same name and ID and would count as a clash. A new ID is looked for only when the present
  // one is taken.
  if (checkExistingISIDs(hba, &record, 0) == 0 && getNewISID(hba, &record, 0) == TCIX_ERR_TABLE_FULL) {
    TCIX_LOG(TCIX_LVL_ERROR, "%s", kNoIsidLeft);
    return fail(TCIX_ERR_TABLE_FULL);
  }
  ddb->TargetID = static_cast<std::uint32_t>(id);
  ddb->DeviceState = kStateNoSession;
  ddb->DDBLink = kLinkPersistent;
  std::memset(ddb->EntryInfo.iSCSIName, 0, sizeof ddb->EntryInfo.iSCSIName);
  // One byte less than the field is copied at most, and the field was zeroed above, so the stored
  // name always ends in a zero.
  std::memcpy(ddb->EntryInfo.iSCSIName, record.iSCSIName,
              std::min(sizeof ddb->EntryInfo.iSCSIName - 1, strnlen(record.iSCSIName, sizeof record.iSCSIName)));
  ddb->EntryInfo.IPAddr = record.IPAddr;
  ddb->DeviceInfo.portNumber = record.portNumber;
  if (record.IPAddr.Type == 1) ddb->DeviceInfo.IPv6PortNumber = record.portNumber;
  std::memcpy(ddb->InitiatorSessID, record.InitiatorSessID, 6);
  // Index 0 stands for no CHAP, and bidirectional CHAP is then ignored as well.
  if (record.CHAPTableIndex != 0) {
    ddb->DeviceInfo.iSCSIOptions = static_cast<std::uint16_t>(ddb->DeviceInfo.iSCSIOptions | kOptionChap);
    ddb->CHAPTableIndex = record.CHAPTableIndex;
    if (record.bidiChap != 0)
      ddb->DeviceInfo.iSCSIOptions = static_cast<std::uint16_t>(ddb->DeviceInfo.iSCSIOptions | kOptionBidi);
  }
  HBATgtEntry_t& e = hba->TgtTbl[id];
  // The table holds the entry from here on, so nothing below may free it.
  tcix::tgt_place(e, ddb);
  e.modified = 1;
  return TCIX_OK;
}

ZV_API int hbaTgtDisco_DupTgt(void) { return hbaTgtDisco_DupTgtByHBA(HBA_getCurrentHBA()); }

// The copy becomes a discovered record, not a table entry: it is turned into a target when it is
// logged in later. It keeps address, name, port and CHAP settings and differs in its session ID.
ZV_API int hbaTgtDisco_DupTgtByHBA(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The copy takes a free ID: one of a target the table missed is no free one.
  if (const int rc = tcix::tgt_table_read(hba, "; no target was added."); rc != TCIX_OK) return rc;
  int id = -1;
  if (in_interactive_mode() != 0) {
    const int persistent = HBATGT_genDispPersistTgts(hba->tableInst, 1, 1);
    const int dynamic = HBATGT_displayDynamicTgts(hba->tableInst, 0);
    // Only when both displays found nothing is there no ID to ask for.
    if (persistent == TCIX_ERR_COUNT_REQUIRED && dynamic == TCIX_ERR_COUNT_REQUIRED) {
      tcix::tgt_pause(true);
      return TCIX_ERR_COUNT_REQUIRED;
    }
    TCIX_LOG(TCIX_LVL_INFO, "Enter a Target ID:");
    char text[kInputChars + 1] = {};
    if (ui_readUserInput(text, kInputChars) != TCIX_OK || text[0] == 0 || CORE_verifyNumStr(text) != 0)
      return TCIX_ERR_INVALID_PARAM;
    const long v = std::strtol(text, nullptr, 10);
    // Large input is cut to one past the last slot before it is narrowed. Otherwise, where long
    // has 64 bits, 4294967297 would turn into 1 and name a real slot.
    id = v < kTgtSlots ? static_cast<int>(v) : kTgtSlots;
  } else {
    id = tcix::disco_cmdline_choice();
  }
  // Range and entry are both checked before the slot's dev is read below; a missing "-TGT" arrives
  // here as -1.
  if (HBATGT_validate_tgtId(id) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  const int verified = HBATGT_verifyTgt(id, kTgtAny, hba, 0, 0, 0);
  if (verified != TCIX_OK) return verified;
  const DEVICEENTRYISCSI* d = hba->TgtTbl[id].dev;
  DISCTARGETISCSI r{};
  r.IPAddr = d->EntryInfo.IPAddr;
  std::memcpy(r.iSCSIName, d->EntryInfo.iSCSIName,
              std::min(sizeof r.iSCSIName - 1, sizeof d->EntryInfo.iSCSIName));
  std::memcpy(r.InitiatorSessID, d->InitiatorSessID, 6);
  r.bidiChap = (d->DeviceInfo.iSCSIOptions & kOptionBidi) != 0 ? 1 : 0;
  r.CHAPTableIndex = d->CHAPTableIndex;
  // The port is read from the field of the address kind, matching the fields the login writes.
  r.portNumber = d->EntryInfo.IPAddr.Type == 1 ? d->DeviceInfo.IPv6PortNumber : d->DeviceInfo.portNumber;
  // Discovered records are searched too, because earlier copies may still wait there. If the
  // source has byte 3 = 0, the first copy gets 32 and the second 64.
  if (getNewISID(hba, &r, 1) == TCIX_ERR_TABLE_FULL) {
    TCIX_LOG(TCIX_LVL_ERROR, "Can not duplicate this target. There are too many existing duplicates.\n");
    return TCIX_ERR_TABLE_FULL;
  }
  return append_copy(hba, r);
}

ZV_API int hbaTgtDisco_DupDiscoTgt(void) { return hbaTgtDisco_DupDiscoTgtByHBA(HBA_getCurrentHBA()); }

// Copies one visible record under a new session ID. If the chosen record has no ID of its own yet,
// it is given one first, so one call can change two records.
ZV_API int hbaTgtDisco_DupDiscoTgtByHBA(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  // The copy's session ID must be none a target of the port holds.
  if (const int rc = tcix::tgt_table_read(hba, "; no target was added."); rc != TCIX_OK) return rc;
  const bool interactive = in_interactive_mode() != 0;
  TCIX_LOG(TCIX_LVL_INFO, "\n");
  if (interactive && hba->discoTgtList != nullptr)
    TCIX_LOG(TCIX_LVL_INFO, "Non-persistent Discovered Target List\n-------------------------------------\n");
  const int count = tcix::disco_visible_count(hba);
  if (interactive) {
    for (int n = 1; n <= count; ++n) HBATGT_dispDiscoTgt(hba->tableInst, *tcix::disco_visible_at(hba, n, nullptr), n);
    if (count == 0) TCIX_LOG(TCIX_LVL_WARNING, "No targets to display.\n");
  }
  int number = -1;
  bool all = false;
  int rc = read_number(&number, &all);
  if (rc != TCIX_OK) return rc;
  // "ALL" is refused like a number outside the list, since just one record can be copied at a
  // time.
  DISCTARGETISCSI* chosen = all ? nullptr : tcix::disco_visible_at(hba, number, nullptr);
  if (chosen == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid target instance\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  DISCTARGETISCSI copy = *chosen;
  std::uint8_t isid[6] = {};
  // Read even when the chosen record has an ID, because the copy's search starts from the default
  // one in either case.
  rc = default_isid(hba, chosen->IPAddr.Type, isid);
  // The chosen record must have its ID before the copy looks for one, so that the copy sees it as
  // taken. With a default byte 3 of 0 and no other clash, the chosen record keeps 0 and the copy
  // gets 32.
  if (rc == TCIX_OK && existingISID(chosen) == 0) {
    std::memcpy(chosen->InitiatorSessID, isid, 6);
    if (getNewISID(hba, chosen, 1) == TCIX_ERR_TABLE_FULL) {
      TCIX_LOG(TCIX_LVL_ERROR, "%s", kNoIsidLeft);
      rc = TCIX_ERR_TABLE_FULL;
    }
  }
  if (rc == TCIX_OK) {
    std::memcpy(copy.InitiatorSessID, isid, 6);
    if (getNewISID(hba, &copy, 1) == TCIX_ERR_TABLE_FULL) {
      TCIX_LOG(TCIX_LVL_ERROR, "%s", kNoIsidLeft);
      rc = TCIX_ERR_TABLE_FULL;
    }
  }
  // The save rewrites the port's whole block, so an ID just given to the chosen record is written
  // along with the copy.
  if (rc == TCIX_OK) rc = append_copy(hba, copy);
  tcix::tgt_pause(true);
  return rc;
}

ZV_API int hbaTgtDisco_RemDiscoTgt(void) { return hbaTgtDisco_RemDiscoTgtByHBA(HBA_getCurrentHBA()); }

// Removes one visible record or all discovered targets, then rewrites the port's block of the
// file. Removing all ends with kChoiceAll instead of 0, so a caller can tell the two apart.
ZV_API int hbaTgtDisco_RemDiscoTgtByHBA(hbaEntry_t* hba) {
  if (hba == nullptr || HBA_getCurrentInstance() == -1) return TCIX_ERR_BAD_INSTANCE;
  const bool interactive = in_interactive_mode() != 0;
  if (interactive) TCIX_LOG(TCIX_LVL_INFO, "Discovered Target List\n-------------------------------------\n");
  const int count = tcix::disco_visible_count(hba);
  if (interactive)
    for (int n = 1; n <= count; ++n) HBATGT_dispDiscoTgt(hba->tableInst, *tcix::disco_visible_at(hba, n, nullptr), n);
  if (count == 0) {
    TCIX_LOG(TCIX_LVL_WARNING, "No targets to display.\n");
    tcix::tgt_pause(true);
    return TCIX_ERR_COUNT_REQUIRED;
  }
  int number = -1;
  bool all = false;
  int rc = read_number(&number, &all);
  if (rc != TCIX_OK) return rc;
  discoTargetGroup_t* g = nullptr;
  if (all) {
    freeDiscoTargets(hba);
    rc = kChoiceAll;
  } else if (DISCTARGETISCSI* r = tcix::disco_visible_at(hba, number, &g); r != nullptr) {
    // The last active record takes its whole group with it. With numActive at 2, the first removal
    // only flags its record and the second frees the group.
    if (g->numActive <= 1) {
      freeDiscoTarget(g, hba);
    } else {
      // The record stays in the array, so the positions of its neighbours hold; the flag alone
      // hides it and releases its session ID.
      r->flags |= kDiscoRemoved;
      --g->numActive;
    }
  } else {
    TCIX_LOG(TCIX_LVL_INFO, "Invalid target instance\n");
    rc = TCIX_ERR_INVALID_PARAM;
  }
  // Memory follows the file; a file that could not be written keeps the
  // change in memory only, and the failure is the result.
  const int saved = tcix::disco_save_found(hba);
  // A failed save replaces 0 or kChoiceAll, but an invalid choice stays the result even then.
  if (saved == TCIX_OK) set_disco_target_info(hba);
  else if (rc != TCIX_ERR_INVALID_PARAM) rc = saved;
  tcix::tgt_pause(true);
  return rc;
}

}  // extern "C"
