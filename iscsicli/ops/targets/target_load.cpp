// A port's target table loaded from the adapter, from the entries it uses
// now or from the persistent ones, with the targets an iSNS server reported
// merged in as unsaved entries whose session IDs are made unique.
#include <cstdio>
#include <cstring>
#include <new>

#include "commands/options.h"
#include "diag/dumps/dumps.h"
#include "port_ops.h"
#include "sdmgt.h"
#include "sdprops.h"
#include "support/tcix_log.h"
#include "tgt_ops.h"
#include "zv/export.h"

namespace {

// Fills a port's target table from the adapter and merges in what an iSNS server found.
// HBA_LoadDDBs empties or creates the table, walks the adapter's entries into the slots of the
// same number, and starts the merge only if no failed read was recorded. The merge compares each
// record with the table as it then stands, so records added earlier in the same run count as well.
// New entries get a free ID, and a fresh session ID when their target name is already present.
constexpr std::uint32_t kIsnsRecords = 512;
constexpr std::uint32_t kIsnsBufferBytes = kIsnsRecords * sizeof(ISNSTARGETISCSI);
// 512 records of 408 bytes. A change in the record's layout stops the build here instead of
// shifting the data the driver fills in.
static_assert(kIsnsBufferBytes == 208896);
// The name an iSNS record gives a new entry is cut here.
constexpr std::size_t kIsnsNameChars = 224;
// Set in a portal's PGTag when its low 16 bits hold a group tag: 0x10001 gives tag 1, while
// 0x00001 is ignored.
constexpr std::uint32_t kPgTagValid = 0x10000;
// The values the top three bits of one session ID byte can take.
constexpr int kIsidVariants = 8;

bool gen2_port(const hbaEntry_t* hba) { return CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) != 0; }

// Resets the marks along with the pointers, so a change not yet saved is forgotten too.
void release_entry(HBATgtEntry_t& e) {
  tcix::tgt_free(e.dev);
  tcix::tgt_free(e.CurrentIPInfo);
  tcix::tgt_free(e.LunTbl);
  e = HBATgtEntry_t{};
}

// The limit is needed because a name that fills its field has no terminator.
bool same_name(const std::uint8_t* a, const char* b, std::size_t limit) {
  return std::strncmp(reinterpret_cast<const char*>(a), b, limit) == 0;
}

// The iSNS record's portal as the merge reads it: V2 answers one portal per record.
const ISNSPORTALISCSI& portal_of(const ISNSTARGETISCSI& r) { return r.Portal[0]; }

bool ipv6_merge_allowed(const hbaEntry_t* hba) {
  return (hba->hbaModel == 0x4032 || gen2_port(hba)) && HBA_isIPv6Enabled(hba->tableInst) != 0;
}

}  // namespace

extern "C" {

// Empties the slots but keeps the array, which still belongs to the port.
ZV_API void HBA_clearTgtTbl(HBATgtEntry_t* table) {
  if (table == nullptr) return;
  for (int i = 0; i < kTgtSlots; ++i)
    if (table[i].dev != nullptr) release_entry(table[i]);
}

// An empty slot counts as success; only a missing table or an ID out of range is refused.
ZV_API int HBA_clearTgtTbl_Target(HBATgtEntry_t* table, int tgtId) {
  if (table == nullptr || tgtId < 0 || tgtId >= kTgtSlots) return TCIX_ERR_INVALID_PARAM;
  if (table[tgtId].dev == nullptr) return TCIX_OK;
  release_entry(table[tgtId]);
  return TCIX_OK;
}

ZV_API int HBA_equal_addresses(const ISCSIIPADDR* a, const ISCSIIPADDR* b) {
  if (a == nullptr || b == nullptr) return 0;
  // Only the first 4 bytes count when both are of type 0. Any other pair is compared over 16
  // bytes, and a difference in type alone does not make them unequal.
  const std::size_t n = a->Type == b->Type && a->Type == 0 ? 4 : 16;
  return std::memcmp(a->IPAddress, b->IPAddress, n) == 0 ? 1 : 0;
}

// Answers 2 when name and address are both in the table, 1 when only the name is, and 0 for a new
// target. The port number plays no part.
ZV_API int HBA_isnsCheckDup(hbaEntry_t* hba, const ISNSTARGETISCSI* record) {
  if (hba == nullptr || record == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (hba->TgtTbl == nullptr) return 0;
  const int n = hba_isK7X(hba->tableInst) == 1 ? kTgtSlots : kGen1PersistentSlots;
  int found = 0;
  for (int i = 0; i < n; ++i) {
    const DEVICEENTRYISCSI* d = hba->TgtTbl[i].dev;
    if (d == nullptr || !same_name(d->EntryInfo.iSCSIName, record->iSCSIName, sizeof d->EntryInfo.iSCSIName)) continue;
    if (HBA_equal_addresses(&d->EntryInfo.IPAddr, &portal_of(*record).IPAddr) == 1) return 2;
    // The search goes on, since a later slot may hold the same name with the same address, which
    // outranks this match.
    found = 1;
  }
  return found;
}

// Answers 1 when no other entry has the same name and session ID, and 0 when one has. Entries
// waiting for deletion are compared as well.
ZV_API int HBA_isnsTgtcheckExistingISIDs(hbaEntry_t* hba, const DEVICEENTRYISCSI* entry) {
  if (hba == nullptr || entry == nullptr || hba->TgtTbl == nullptr) return 1;
  for (int i = 0; i < kTgtSlots; ++i) {
    const DEVICEENTRYISCSI* d = hba->TgtTbl[i].dev;
    if (d == nullptr || d == entry || d->TargetID == entry->TargetID) continue;
    // The whole name field is compared, including the bytes after the terminator, so equal names
    // match only if the rest is equal too.
    if (std::memcmp(d->EntryInfo.iSCSIName, entry->EntryInfo.iSCSIName, sizeof d->EntryInfo.iSCSIName) == 0 &&
        std::memcmp(d->InitiatorSessID, entry->InitiatorSessID, sizeof d->InitiatorSessID) == 0)
      return 0;
  }
  return 1;
}

// Varies the top three bits of byte 3 and keeps the lower five: from 0x23 it tries 0x03, 0x23,
// 0x43 and so on up to 0xE3. The entry is changed in place, and after a failure it keeps the last
// value tried.
ZV_API int HBA_isnsTgtGetNewISID(hbaEntry_t* hba, DEVICEENTRYISCSI* entry) {
  if (hba == nullptr || entry == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::uint8_t low = entry->InitiatorSessID[3] & 0x1F;
  for (int k = 0; k < kIsidVariants; ++k) {
    entry->InitiatorSessID[3] = static_cast<std::uint8_t>((k * 32) | low);
    if (HBA_isnsTgtcheckExistingISIDs(hba, entry) == 1) return TCIX_OK;
  }
  return TCIX_ERR_TABLE_FULL;
}

ZV_API int HBA_isnsTgtToDDBEntry(hbaEntry_t* hba, SDMGT_HANDLE device, const ISNSTARGETISCSI* record, int instance,
                                 int* index) {
  if (hba == nullptr || record == nullptr || index == nullptr || hba->TgtTbl == nullptr)
    return TCIX_ERR_INVALID_PARAM;
  auto* d = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
  if (d == nullptr) return TCIX_ERR_NO_MEMORY;
  const ISNSPORTALISCSI& portal = portal_of(*record);
  const bool v6 = portal.IPAddr.Type == 1;
  const SDMGT_STATUS rc = SDGetDefaultDDBEntry(device, d, v6 ? 1 : 0);
  if (v6) d->Options = static_cast<std::uint16_t>(d->Options | 0x100);
  // The entry has no target ID yet.
  dump_DEVICEENTRYISCSI(instance, TCIX_LVL_MEMORY, d, nullptr,
                        v6 ? "After call SDGetDefaultDDBEntry IPv6" : "After call SDGetDefaultDDBEntry", 0xFFFFFFFFu);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR,
             v6 ? "inst %d SDGetDefaultDDBEntry IPv6 return code = 0x%x\n" : "inst %d SDGetDefaultDDBEntry return code = 0x%x\n",
             instance, rc);
    CORE_setExtErrStrCopy(SDGetErrorStringiSCSI(rc));
    tcix::tgt_free(d);
    return TCIX_ERR_EXTENDED;
  }
  // Looked up before the entry is placed; on a full table *index is -1 and the new block is still
  // this function's to free.
  const int id = tcix::tgt_free_id(hba->TgtTbl, kTgtPersistent, hba);
  *index = id;
  if (id < 0) {
    tcix::tgt_free(d);
    return TCIX_ERR_TABLE_FULL;
  }
  // From here the table owns the block; d stays usable for the fields below.
  tcix::tgt_place(hba->TgtTbl[id], d);
  d->TargetID = static_cast<std::uint32_t>(id);
  d->DeviceState = kStateNoSession;
  // Together with the state above this makes the entry one that tgt_dynamic accepts, so
  // HBATGT_TgtPersist can bind it at the same ID.
  d->DDBLink = kLinkDynamic;
  // The bytes after the name must be zero, because the session ID check compares the full field.
  std::memset(d->EntryInfo.iSCSIName, 0, sizeof d->EntryInfo.iSCSIName);
  std::memcpy(d->EntryInfo.iSCSIName, record->iSCSIName, strnlen(record->iSCSIName, kIsnsNameChars));
  std::memset(d->EntryInfo.Alias, 0, sizeof d->EntryInfo.Alias);
  std::memcpy(d->EntryInfo.Alias, record->Alias, strnlen(record->Alias, sizeof record->Alias));
  d->EntryInfo.IPAddr = portal.IPAddr;
  d->DeviceInfo.portNumber = portal.PortNumber;
  // Without the flag the group from the adapter's default entry stays.
  if ((portal.PGTag & kPgTagValid) != 0) d->TargetPortalGroupID = static_cast<std::uint16_t>(portal.PGTag & 0xFFFF);
  return TCIX_OK;
}

ZV_API int HBA_loadisnsTgts(hbaEntry_t* hba, SDMGT_HANDLE device, int instance) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (HBA_iSNSSupported(hba) == 0) return TCIX_OK;
  // Inside a host process running out of memory ends this merge, not the process.
  auto* records = static_cast<ISNSTARGETISCSI*>(tcix_CoreZMalloc(kIsnsBufferBytes));
  if (records == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for size %u in fn get_tokens_cnt\n", kIsnsBufferBytes);
    return TCIX_ERR_NO_MEMORY;
  }
  std::uint32_t count = 0;
  const SDMGT_STATUS got = SDGetAlliSNSDiscoveredTargets_V2(device, &count, records, kIsnsBufferBytes);
  int status = TCIX_OK;
  // A full buffer still holds valid records: they are merged, the rest is not.
  if (got != SDMGT_NONE && got != SDMGT_BUFFER_TOO_SMALL) {
    TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d SDGetAlliSNSDiscoveredTargets return code = 0x%x\n", instance, got);
    TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d call returns bad %#x\n", instance, got);
    tcix::tgt_free(records);
    // A failed query is only traced: the port keeps the targets it has and the caller sees
    // success.
    return TCIX_OK;
  }
  // The count states every portal found, stored or not.
  if (count > kIsnsRecords) count = kIsnsRecords;
  for (std::uint32_t i = 0; i < count; ++i) {
    ISNSTARGETISCSI& r = records[i];
    // The name must end inside the record whatever the driver wrote.
    r.iSCSIName[sizeof r.iSCSIName - 1] = '\0';
    r.Alias[sizeof r.Alias - 1] = '\0';
    // IPv6 portals are passed over unless the port's model and its settings both allow them.
    if (portal_of(r).IPAddr.Type == 1 && !ipv6_merge_allowed(hba)) continue;
    const int dup = HBA_isnsCheckDup(hba, &r);
    if (dup == 2) continue;
    int id = -1;
    status = HBA_isnsTgtToDDBEntry(hba, device, &r, instance, &id);
    // The first record that cannot be added ends the merge; those added before it stay.
    if (status != TCIX_OK) break;
    // The same name at another address is a second portal of a known target, and needs a session
    // ID of its own.
    if (dup == 1) {
      status = HBA_isnsTgtGetNewISID(hba, hba->TgtTbl[id].dev);
      if (status == TCIX_ERR_TABLE_FULL) {
        TCIX_LOG(1, "There are too many iSNS discovered target portals for:\n%s\nNot all portals will be shown.\n",
                 hba->TgtTbl[id].dev->EntryInfo.iSCSIName);
        // Released after the message, which still reads the name from the entry. The loop then
        // goes on with the next record.
        release_entry(hba->TgtTbl[id]);
      }
    }
  }
  tcix::tgt_free(records);
  return status;
}

// Loads from the entries in use for 'r' and from the persistent ones for any other source. The old
// contents go first, with any changes not yet saved. The result may be a raw SDMGT status, which
// tgt_load_failure turns into one of the program's codes.
ZV_API int HBA_LoadDDBs(int instance, char source) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const SDMGT_HANDLE dev = hba->device;
  if (hba->TgtTbl != nullptr) {
    HBA_clearTgtTbl(hba->TgtTbl);
  } else {
    hba->TgtTbl = static_cast<HBATgtEntry_t*>(tcix_CoreZMalloc(kTgtSlots * sizeof(HBATgtEntry_t)));
    if (hba->TgtTbl == nullptr) return TCIX_ERR_NO_MEMORY;
  }
  // Comes after the table is made, so in this case the port is left with an empty table and not a
  // null one.
  if (hba_suppress_InteractiveSendTargets_For_drvapi() != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "Feature not supported for this release.\n");
    return TCIX_ERR_OPERATION_NOT_SUPPORTED;
  }
  // Only asked: the port table keeps the portal record it loaded, so a
  // failure here costs the load nothing and is no error of the command.
  HBAISCSIPORTAL portal_record{};
  const SDMGT_STATUS portal = SDGetHbaDevicePortalPropertyiSCSI(dev, 0, &portal_record);
  if (portal != SDMGT_NONE)
    TCIX_LOG(TCIX_LVL_TRACE, "SDGetHbaDevicePortalPropertyiSCSI return code = 0x%x\n", portal);
  std::uint32_t valid = 0;
  const SDMGT_STATUS num = SDGetDDBEntryNum(dev, &valid);
  if (num != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_TRACE, "ERROR SDGetDDBEntryNum return code = 0x%x\n", num);
    // Without the count the walk cannot tell where the targets end: a table
    // left empty here would read as a port without targets, and an added
    // target would take the ID of one the adapter holds.
    if (source == 'r') tcix::note_read(hba, tcix::Piece::targets, num);
    return static_cast<int>(num);
  }
  TCIX_LOG(TCIX_LVL_TRACE, "numDDBs = %d \n", static_cast<int>(valid));
  const bool ram = source == 'r';
  const bool acb = hba->IFW != nullptr && hba->IFW->acbSupported != 0;
  SDMGT_STATUS status = SDMGT_NONE;
  // The first entry of the port's targets that could not be read: the
  // table then holds less than the adapter does.
  SDMGT_STATUS unread = SDMGT_NONE;
  std::uint32_t loaded = 0;
  for (int i = 0; i < kTgtSlots; ++i) {
    // Fresh for each slot, so a failed read cannot show the values of the slot before.
    DEVICEENTRYISCSI work{};
    status = ram ? SDGetDDBEntry(dev, &work, static_cast<std::uint32_t>(i))
                 : SDGetInitialDDBEntry(dev, &work, static_cast<std::uint32_t>(i));
    if (status != SDMGT_NONE)
      TCIX_LOG(ram ? TCIX_LVL_TRACE : TCIX_LVL_ERROR, "inst %d %s(%d) return code = 0x%x\n", instance,
               ram ? "SDGetDDBEntry" : "SDGetInitialDDBEntry", i, status);
    // The first failure is kept while the walk goes on, so the entries that can be read are still
    // loaded.
    if (ram && status != SDMGT_NONE && unread == SDMGT_NONE) unread = status;
    dump_DEVICEENTRYISCSI(instance, TCIX_LVL_MEMORY, &work, nullptr, "After call SDGetDDBEntry",
                          static_cast<std::uint32_t>(i));
    if (status == SDMGT_NONE && work.DeviceState != 0) {
      ++loaded;
      HBATgtEntry_t& e = hba->TgtTbl[i];
      e.dev = static_cast<DEVICEENTRYISCSI*>(tcix_CoreMalloc(sizeof(DEVICEENTRYISCSI)));
      if (e.dev == nullptr) return TCIX_ERR_NO_MEMORY;
      *e.dev = work;
      // Zeroed, so it reads as empty when the port has no current address to ask for.
      e.CurrentIPInfo = static_cast<HBATgtCurrentIP_t*>(tcix_CoreZMalloc(sizeof(HBATgtCurrentIP_t)));
      if (e.CurrentIPInfo == nullptr) return TCIX_ERR_NO_MEMORY;
      if (acb) {
        status = SDQueryDeviceCurrentIP(dev, static_cast<std::uint32_t>(i), e.CurrentIPInfo);
        if (status == SDMGT_UNSUPPORTED_SUBCODE) {
          TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDQueryDeviceCurrentIP sub-code not supported; taken as 0\n", instance);
          // Dropped because status is also the function's result, and a missing sub-code should
          // not fail the load.
          status = SDMGT_NONE;
        } else if (status != SDMGT_NONE) {
          TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDQueryDeviceCurrentIP return code = 0x%x\n", instance, status);
        }
      }
    }
    // Ends the walk once the adapter's count is reached: with 3 targets at 0, 2 and 5, slots past
    // 5 are not asked for. A count of 0 ends it after the first slot, if that is empty.
    if (loaded == valid) break;
  }
  // Noted on success too, with SDMGT_NONE.
  if (ram) tcix::note_read(hba, tcix::Piece::targets, unread);
  // Leaves before the merge: a slot that could not be read looks free, and an iSNS target could
  // take its ID.
  if (unread != SDMGT_NONE) return static_cast<int>(unread);
  // The result is dropped, so a failed merge does not fail the load of the adapter's own entries.
  HBA_loadisnsTgts(hba, dev, instance);
  return static_cast<int>(status);
}

}  // extern "C"

// Values below 0x10000 pass unchanged as the program's own codes. Larger ones are adapter
// statuses: their text is stored and TCIX_ERR_EXTENDED returned. The unsigned comparison puts
// statuses that turned negative as int among the large ones.
int tcix::tgt_load_failure(int loaded) {
  if (static_cast<unsigned>(loaded) < 0x10000u) return loaded;
  CORE_setExtErrStrCopy(SDGetErrorStringiSCSI(static_cast<SDMGT_STATUS>(loaded)));
  return TCIX_ERR_EXTENDED;
}
