// The listings of a port's targets: one entry, all of them, the persistent,
// dynamic and bootable ones, the discovery forms, and the address helpers
// they print with.
#include <cstdio>
#include <cstring>

#include "commands/options.h"
#include "diag/addrtext/addrtext.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tgt_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "ops/targets/sendtarget_files.h"

namespace {

// Room for one printed address. The longest IPv6 text is 45 characters plus the terminator, so
// either family fits.
constexpr int kAddrText = 64;
constexpr int kValueText = 512;

// Fixed-width device texts need not end inside their field.
constexpr int kNameChars = 256;
// Used as the precision of %.*s, so printing stops after 32 characters even when the device filled
// the whole field and left no terminator.
constexpr int kAliasChars = 32;

// Points straight into the device record, nothing is copied: the text lives only as long as the
// entry, and it must be printed with kNameChars as the bound.
const char* name_of(const DEVICEENTRYISCSI* d) { return reinterpret_cast<const char*>(d->EntryInfo.iSCSIName); }
const char* alias_of(const DEVICEENTRYISCSI* d) { return reinterpret_cast<const char*>(d->EntryInfo.Alias); }

// Type 1 selects IPv6 formatting; every other type value is printed as IPv4. The buffer at out
// needs kAddrText bytes.
void address_text(const ISCSIIPADDR& a, char* out) { IPaddToStr(a.IPAddress, out, a.Type == 1 ? 6 : 4); }

// The entry at `id` of port `instance`, loading the table from RAM first
// when it is absent: 0 and the entry, 100, or the load's error.
int shown_entry(int instance, int id, HBATgtEntry_t** entry) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  // The id is checked before the load, so a bad id never costs a read of the table.
  if (hba == nullptr || id < 0 || id >= kTgtSlots) return TCIX_ERR_INVALID_PARAM;
  if (hba->TgtTbl == nullptr) {
    const int rc = HBA_LoadDDBs(instance, 'r');
    // The table is tested before rc. A load that leaves no table gives TCIX_ERR_INVALID_PARAM
    // whatever its own error was; that error is passed on only when a table exists in spite of it.
    if (hba->TgtTbl == nullptr) return TCIX_ERR_INVALID_PARAM;
    if (rc != TCIX_OK) return rc;
  }
  HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
  // State 0 marks an unassigned slot, which counts as no entry. The listings depend on this: they
  // walk slot numbers and take TCIX_ERR_INVALID_PARAM to mean that nothing was there to show.
  if (e == nullptr || e->dev->DeviceState == 0) return TCIX_ERR_INVALID_PARAM;
  *entry = e;
  return TCIX_OK;
}

bool active(const HBATgtEntry_t& e) { return e.dev != nullptr && e.dev->DeviceState == kStateSessionActive; }

}  // namespace

extern "C" {

// Returns string literals, so the caller never frees the result. State 3 is the only one that also
// looks at the link: a dynamic entry reads "Not Saved", any other "No Session". A state of 7 or
// more gives the same text as a null record.
ZV_API const char* HBATGT_stateText(const DEVICEENTRYISCSI* d) {
  if (d == nullptr) return "Unknown.";
  switch (d->DeviceState) {
    case 0: return "Unassigned";
    case 1: return "No Connection";
    case 2: return "Discovering";
    case 3: return d->DDBLink == kLinkDynamic ? "Not Saved" : "No Session";
    case 4: return "Session Active";
    case 5: return "Logged out";
    case 6: return "Session Failed";
    default: return "Unknown.";
  }
}

// Answers 1 only when every test passes: an id below the port's persistent limit, an entry with
// one of the two accepted links, a name that is not empty and, if needLuns is set, at least one
// LUN counted.
ZV_API int HBATGT_IsTargetBootable(int instance, int tgtId, int needLuns) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || tgtId < 0 || tgtId >= tcix::tgt_persistent_limit(instance)) return 0;
  const HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
  if (e == nullptr) return 0;
  if (e->dev->DDBLink != kLinkFirstTwo && e->dev->DDBLink != kLinkPersistent) return 0;
  if (e->dev->EntryInfo.iSCSIName[0] == '\0') return 0;
  // The count is nonzero only while LUN data is held in the entry. HBATGT_dispTgt sets it back to
  // 0 after a temporary load, so a caller passing needLuns must have the LUNs loaded beforehand.
  if (needLuns != 0 && e->NumberOfLuns == 0) return 0;
  return 1;
}

// With verbose other than 1 the target's own lines are left out but the entry is still looked up,
// so the listings can use the result to count targets quietly.
ZV_API int HBATGT_dispTgt(int instance, int tgtId, int verbose) {
  HBATgtEntry_t* e = nullptr;
  const int found = shown_entry(instance, tgtId, &e);
  if (found != TCIX_OK) return found;
  const DEVICEENTRYISCSI* d = e->dev;
  char addr[kAddrText] = {};
  address_text(d->EntryInfo.IPAddr, addr);
  const bool extra = hba_extra_display_for_targets() != 0;
  int result = TCIX_OK;
  if (verbose == 1) {
    TCIX_LOG(TCIX_LVL_INFO, "Target ID: %d  hba_no: %d   IP: %s    Port: %d TGT Instance #: %d\n",
             static_cast<int>(d->TargetID), instance, addr, d->DeviceInfo.portNumber, tgtId);
    TCIX_LOG(TCIX_LVL_INFO, "    ISCSI Name: %.*s\n", kNameChars, name_of(d));
    TCIX_LOG(TCIX_LVL_INFO, "    Alias: %.*s\n", kAliasChars, alias_of(d));
    TCIX_LOG(TCIX_LVL_TRACE, "  DDBLink: 0x%x\n", d->DDBLink);
    if (extra) {
      // Remembers whether the LUN table was absent, so that only a table loaded here is dropped
      // again and one loaded earlier by other code stays. A failed LUN load does not stop the
      // output; its error becomes the return value after the state line is printed.
      const bool loaded_here = e->LunTbl == nullptr;
      if (loaded_here) result = HBATGT_LoadTgtLunInfo(instance, tgtId, 0);
      const std::uint8_t* s = d->InitiatorSessID;
      TCIX_LOG(TCIX_LVL_INFO,
               "    State: %s (0x%x) DDBLink: 0x%x  SID: %02x%02x%02x%02x%02x%02x (bootable: %d luns: %d)\n",
               HBATGT_stateText(d), d->DeviceState, d->DDBLink, s[0], s[1], s[2], s[3], s[4], s[5],
               HBATGT_IsTargetBootable(instance, tgtId, 0), static_cast<int>(e->NumberOfLuns));
      if (loaded_here) {
        // Freed only after the line above has printed the count. Pointer and count are reset
        // together: a stale pointer would look like a loaded table on the next call, and a stale
        // count would satisfy the needLuns test without LUN data.
        tcix::tgt_free(e->LunTbl);
        e->LunTbl = nullptr;
        e->NumberOfLuns = 0;
      }
    } else {
      TCIX_LOG(TCIX_LVL_INFO, "    State: %s\n", HBATGT_stateText(d));
    }
  }
  // Stands outside the verbose test, so this line appears in quiet calls too when the extra
  // display is on.
  if (extra && e->CurrentIPInfo != nullptr) {
    char cur[kAddrText] = {};
    IPaddToStr(e->CurrentIPInfo->Addr.IPAddress, cur, 4);
    TCIX_LOG(TCIX_LVL_INFO, "    CurrentIPInfo->Addr.IPAddress=%s \n", cur);
  }
  return result;
}

ZV_API int HBATGT_displayTgts(void) {
  const int inst = HBA_getCurrentInstance();
  if (HBA_getHBA(inst) == nullptr) return TCIX_ERR_BAD_INSTANCE;
  int shown = 0;
  for (int id = 0; id < kTgtSlots; ++id)
    if (HBATGT_dispTgt(inst, id, 1) != TCIX_ERR_INVALID_PARAM) ++shown;
  int rc = TCIX_OK;
  if (shown == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "No targets to display.\n");
    rc = TCIX_ERR_COUNT_REQUIRED;
  }
  // Runs for a filled and for an empty listing alike, before the result is returned.
  tcix::tgt_pause(true);
  return rc;
}

// Returns TCIX_OK when at least one target qualified, else TCIX_ERR_COUNT_REQUIRED. A slot without
// a port ends the same way as a port without targets, which lets HBATGT_dispAllInstPersistTgts
// walk all slots without checking them first.
ZV_API int HBATGT_genDispPersistTgts(int instance, int verbose, int activeOnly) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  // A table that could not be read is no port without targets.
  if (hba != nullptr)
    if (const int rc = tcix::tgt_table_read(hba); rc != TCIX_OK) return rc;
  int shown = 0;
  if (hba != nullptr) {
    const int limit = tcix::tgt_persistent_limit(instance);
    for (int id = 0; id < limit; ++id) {
      const HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
      // Dynamic entries can also sit below the persistent limit, so the range alone does not
      // decide; each entry's kind is tested as well.
      if (e == nullptr || tcix::tgt_dynamic(*e)) continue;
      if (activeOnly != 0 && !active(*e)) continue;
      if (HBATGT_dispTgt(instance, id, verbose) != TCIX_ERR_INVALID_PARAM) ++shown;
    }
  }
  if (shown != 0) return TCIX_OK;
  if (verbose == 1) TCIX_LOG(TCIX_LVL_INFO, "No persistent targets to display for hba instance %d.\n", instance);
  return TCIX_ERR_COUNT_REQUIRED;
}

ZV_API int HBATGT_dispAllInstPersistTgts(void) {
  // Every port is listed; one whose table could not be read fails the walk.
  int rc = TCIX_OK;
  // TCIX_ERR_COUNT_REQUIRED, from a port with nothing to list, leaves rc alone. The walk goes on
  // after a failure, so later ports are still shown.
  for (int i = 0; i < kHbaTableSlots; ++i)
    if (HBATGT_genDispPersistTgts(i, 1, 0) == TCIX_ERR_EXTENDED) rc = TCIX_ERR_EXTENDED;
  return rc;
}

ZV_API int HBATGT_genDispOnePersistTgt(int instance, int verbose, int tgtId) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba != nullptr)
    if (const int rc = tcix::tgt_table_read(hba); rc != TCIX_OK) return rc;
  // The limit is checked before the lookup, so an id in the dynamic range ends as not found, with
  // the same message as an empty slot or a dynamic entry.
  const HBATgtEntry_t* e = hba != nullptr && tgtId < tcix::tgt_persistent_limit(instance) ? tcix::tgt_entry(hba, tgtId)
                                                                                          : nullptr;
  if (e != nullptr && !tcix::tgt_dynamic(*e) && HBATGT_dispTgt(instance, tgtId, verbose) != TCIX_ERR_INVALID_PARAM)
    return TCIX_OK;
  if (verbose == 1) TCIX_LOG(TCIX_LVL_INFO, "No persistent targets to display for hba instance %d.\n", instance);
  return TCIX_ERR_COUNT_REQUIRED;
}

ZV_API int HBATGT_displayDynamicTgts(int instance, int activeOnly) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba != nullptr)
    if (const int rc = tcix::tgt_table_read(hba); rc != TCIX_OK) return rc;
  int shown = 0;
  if (hba != nullptr) {
    const bool g2 = hba_isK7X(instance) == 1;
    // On a K7X port persistent and dynamic entries are told apart over the whole table. On other
    // ports this pass stops at kGen1PersistentSlots and the second loop starts there, so no slot
    // is printed twice.
    const int scan = g2 ? kTgtSlots : kGen1PersistentSlots;
    for (int id = 0; id < scan; ++id) {
      const HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
      if (e == nullptr || !tcix::tgt_dynamic(*e)) continue;
      if (activeOnly != 0 && !active(*e)) continue;
      if (HBATGT_dispTgt(instance, id, 1) != TCIX_ERR_INVALID_PARAM) ++shown;
    }
    // First-generation ports keep their firmware-only entries above the persistent range.
    if (!g2)
      for (int id = kGen1PersistentSlots; id < kTgtSlots; ++id)
        if (HBATGT_dispTgt(instance, id, 1) != TCIX_ERR_INVALID_PARAM) ++shown;
  }
  if (shown != 0) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_INFO, "No dynamic targets to display.\n");
  return TCIX_ERR_COUNT_REQUIRED;
}

// A tgtId of -1 walks the whole table; any other value looks at that one entry.
ZV_API int HBATGT_genDispPersistBootableTgts(int instance, int verbose, int activeOnly, int tgtId) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  int shown = 0;
  if (hba != nullptr) {
    if (tgtId == -1) {
      for (int id = 0; id < kTgtSlots; ++id) {
        if (HBATGT_IsTargetBootable(instance, id, 0) == 0) continue;
        // Indexing the table directly relies on the bootable test before it, which has already
        // found an entry at this id.
        if (activeOnly != 0 && !active(hba->TgtTbl[id])) continue;
        if (HBATGT_dispTgt(instance, id, verbose) != TCIX_ERR_INVALID_PARAM) ++shown;
      }
    } else {
      const HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
      if (e != nullptr && (activeOnly == 0 || active(*e)) &&
          HBATGT_dispTgt(instance, tgtId, verbose) != TCIX_ERR_INVALID_PARAM)
        ++shown;
    }
  }
  if (shown != 0) return TCIX_OK;
  if (verbose == 1)
    TCIX_LOG(TCIX_LVL_INFO,
             "No persistent targets, that can be set as boot target, to display for hba instance %d.\n", instance);
  return TCIX_ERR_COUNT_REQUIRED;
}

// The short form for numbered lists: number is only printed in front, while tgtId picks the entry.
// Unlike HBATGT_dispTgt it loads no LUN data, though it may load the target table.
ZV_API int HBATGT_dispPersistDiscoTgt(int instance, int tgtId, int number) {
  HBATgtEntry_t* e = nullptr;
  const int found = shown_entry(instance, tgtId, &e);
  if (found != TCIX_OK) return found;
  const DEVICEENTRYISCSI* d = e->dev;
  char addr[kAddrText] = {};
  address_text(d->EntryInfo.IPAddr, addr);
  const std::uint8_t* s = d->InitiatorSessID;
  TCIX_LOG(TCIX_LVL_INFO, "%d. Target ID: %d  hba_no: %d   IP: %s    Port: %d\n", number,
           static_cast<int>(d->TargetID), instance, addr, d->DeviceInfo.portNumber);
  TCIX_LOG(TCIX_LVL_INFO, "    ISCSI Name: %.*s\n", kNameChars, name_of(d));
  TCIX_LOG(TCIX_LVL_INFO, "    Alias: %.*s     ISID: %02x%02x%02x%02x%02x%02x\n", kAliasChars, alias_of(d), s[0], s[1],
           s[2], s[3], s[4], s[5]);
  TCIX_LOG(TCIX_LVL_INFO, "    State: %s\n", HBATGT_stateText(d));
  return TCIX_OK;
}

// Works entirely from the record passed in, so a discovered target can be shown before it has a
// slot in the port's table.
ZV_API int HBATGT_dispDiscoTgt(int instance, DISCTARGETISCSI target, int number) {
  char addr[kAddrText] = {};
  address_text(target.IPAddr, addr);
  TCIX_LOG(TCIX_LVL_INFO, "%d. hba_no: %d   IP: %s\n    Port: %d  Target Portal Group ID: %d\n", number, instance,
           addr, target.portNumber, target.TargetPortalGroupID);
  TCIX_LOG(TCIX_LVL_INFO, "    ISCSI Name: %.*s\n", static_cast<int>(sizeof target.iSCSIName), target.iSCSIName);
  return TCIX_OK;
}

namespace {

// Shared by the two functions below, whose records differ in type but both carry an ISCSIIPADDR.
int send_target_line(int instance, int index, const ISCSIIPADDR& ip) {
  char addr[kAddrText] = {};
  address_text(ip, addr);
  TCIX_LOG(TCIX_LVL_INFO, "%d. hba_no: %d   IP: %s \n", index, instance, addr);
  return TCIX_OK;
}

}  // namespace

ZV_API int HBATGT_dispPersistSendTgt(int instance, int index, const DEVICEENTRYISCSI* dev) {
  if (dev == nullptr) return TCIX_ERR_INVALID_PARAM;
  return send_target_line(instance, index, dev->EntryInfo.IPAddr);
}

ZV_API int HBATGT_dispSendTgt(int instance, int index, const sendTarget_t* target) {
  if (target == nullptr) return TCIX_ERR_INVALID_PARAM;
  return send_target_line(instance, index, target->IPAddr);
}

ZV_API int HBATGT_DispTgtsFromSrc(int instance, int tgtId, char source, int withParams) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  // source matters only when no table is in memory; an existing table is used as it is, wherever
  // it came from. To see the contents of a given source, the old table must be dropped first, as
  // HBATGT_display_target_invo_v2 does.
  if (hba->TgtTbl == nullptr && (HBA_LoadDDBs(instance, source) != TCIX_OK || hba->TgtTbl == nullptr))
    return TCIX_ERR_INVALID_PARAM;
  HBATgtEntry_t* e = tcix::tgt_entry(hba, tgtId);
  if (e == nullptr || e->dev->DeviceState == 0) return TCIX_ERR_INVALID_PARAM;
  HBATGT_dispTgt(instance, tgtId, 1);
  if (withParams != 0) {
    extern paramEntry_t TgtParam[];
    char value[kValueText];
    // The parameter table has no count; a row with id -1 ends it.
    for (paramEntry_t* row = TgtParam; row->id != -1; ++row) {
      // Cleared for each row, so a parameter that yields no text prints as empty instead of
      // repeating the previous row's value.
      value[0] = '\0';
      // Row 59 is read from the table entry, all other rows from its device record. The pointer is
      // untyped, so the compiler will not notice a row given the wrong one.
      HBA_getCharVal(row, row->id == 59 ? static_cast<void*>(e) : static_cast<void*>(e->dev), value);
      TCIX_LOG(TCIX_LVL_INFO, "%-35s :  %s%s\n", row->name, value, (row->type & kParamReadOnly) != 0 ? "(*)" : "");
    }
  }
  return TCIX_OK;
}

ZV_API int HBATGT_display_target_invo_v2(int instance, char source) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  HBA_setCurrentInstance(instance);
  // Drops the table so that the load below really reads from source. Clearing takes the table
  // itself and so must come before the free. Changes held only in the old table are lost.
  if (hba->TgtTbl != nullptr) {
    HBA_clearTgtTbl(hba->TgtTbl);
    tcix::tgt_free(hba->TgtTbl);
    hba->TgtTbl = nullptr;
  }
  // A table that could not be read is no empty table.
  const int loaded = HBA_LoadDDBs(instance, source);
  if (loaded != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d The targets could not be read (0x%x).\n", instance, static_cast<unsigned>(loaded));
    return tcix::tgt_load_failure(loaded);
  }
  int shown = 0;
  for (int id = 0; id < kTgtSlots; ++id)
    if (HBATGT_DispTgtsFromSrc(instance, id, source, 0) != TCIX_ERR_INVALID_PARAM) ++shown;
  // An empty port is still a success here, unlike in the persistent and dynamic listings, which
  // return TCIX_ERR_COUNT_REQUIRED.
  if (shown == 0) TCIX_LOG(TCIX_LVL_INFO, "No targets to display on this hba.\n");
  return TCIX_OK;
}

ZV_API int HBATGT_List_all_tgts(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  for (int id = 0; id < kTgtSlots; ++id) {
    const HBATgtEntry_t* e = tcix::tgt_entry(hba, id);
    if (e == nullptr) continue;
    // Prints both the slot number and the TargetID stored in the record, since the two are
    // separate values.
    std::printf("--------------- tgtID = %ld  (%ld)-------------\n", static_cast<long>(id),
                static_cast<long>(e->dev->TargetID));
    HBATGT_dispTgt(instance, id, 1);
    if (e->dev->DDBLink == kLinkDynamic)
      std::printf("dynamic = %d\n", 1);
    else
      std::printf("binded = %d\n", 0);
    std::printf("link = %s\n", e->dev->DeviceState == kStateSessionActive ? "session active" : "Non-active session");
  }
  std::fflush(stdout);
  return TCIX_OK;
}

ZV_API int isIPv4Address(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  int code = 0;
  // The parser must both accept the text and leave its error code at 0; either one alone is not
  // enough.
  return ipv6addr_IsIPv4Address(text, &code) != 0 && code == 0 ? 1 : 0;
}

ZV_API int isIPv6Address(const char* text) {
  if (text == nullptr) return 0;
  int error = 0;
  // Receives the parsed address because the call takes a place for it; only the verdict is used.
  std::uint8_t bytes[16] = {};
  return ipv6addr_IsIPv6Address(text, &error, bytes) != 0 && error == 0 ? 1 : 0;
}

ZV_API void displayIPv6add_v2(const std::uint8_t* address, int newline) {
  if (address == nullptr) return;
  char text[kAddrText] = {};
  ipv6addr_build_ipv6_str_compact(address, 0, text);
  TCIX_LOG(TCIX_LVL_TRACE, "%s%s", text, newline == 1 ? "\n" : "");
}

// Builds the link-local address in buffer, which must hold 16 bytes and keeps the result for the
// caller. Example: interface ID 02 11 22 ff fe 33 44 55 gives fe80::211:22ff:fe33:4455.
ZV_API void displayLLAddress_v2(const INITFWISCSI* image, std::uint8_t* buffer) {
  if (image == nullptr || buffer == nullptr) return;
  // Zeroing first supplies bytes 2 to 7, which lie between the FE80 prefix and the interface ID
  // and are not written again.
  std::memset(buffer, 0, 16);
  buffer[0] = 0xFE;
  buffer[1] = 0x80;
  std::memcpy(buffer + 8, image->IPv6InterfaceID, 8);
  displayIPv6add_v2(buffer, 1);
}

}  // extern "C"
