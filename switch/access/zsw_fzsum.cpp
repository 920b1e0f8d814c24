// Zoning over the utility messages of the older platform. Every read and
// change is one or more fixed-size requests of command 48; the reply has the
// request's layout and carries a zoning status byte.
#include "zsw_fzsum.h"

#include <cstdlib>
#include <cstring>

#include "zsw_fzs.h"
#include "zsw_lib.h"
#include "zsw_trace.h"

namespace {

// The timeout and retry count go into each exchange of this file through umZoningExchange, so
// changing them affects reads and edits alike.
constexpr std::uint32_t kUmZoningTimeoutMs = 5000;
constexpr int kUmZoningRetries = 2;
// Size of one entry in the flat name lists, terminator included. Zoneset names are stored and
// searched with it too, so the zoneset and zone name types must keep the same size, or the casts
// of these lists to name arrays would step wrongly.
constexpr int kNameSlot = sizeof(ZSW_FZS_ZONE_NAME_T);

// Each value goes into sub_cmd in big-endian order, and it alone tells apart requests that share
// one structure, such as activate and delete. Commit and discard act on changes staged for the
// active zoneset.
constexpr std::uint32_t kSubGetZonesets = 0x303, kSubGetZoneList = 0x304, kSubGetMembers = 0x305,
                        kSubGetActive = 0x306, kSubAddZoneset = 0x307, kSubAddZones = 0x308,
                        kSubRemoveZones = 0x309, kSubAddMembers = 0x310, kSubRemoveMembers = 0x311,
                        kSubActivate = 0x312, kSubDeactivate = 0x313, kSubDeleteZoneset = 0x314,
                        kSubDeleteZoning = 0x316, kSubCommit = 0x327, kSubDiscard = 0x32A,
                        kSubSetDefaultZoning = 0x32C, kSubGetDefaultZoning = 0x32D;

// The fixed limits of this platform plus one batch: a list longer than that
// is a switch that never ends it.
constexpr int kMaxZonesetNames = 4 + 6, kMaxZoneNames = 256 + 5, kMaxMembers = 2000 + 34;

// Writes the bytes one by one, highest first, so the result does not depend on the host's byte
// order. The sub-command 0x327 becomes 00 00 03 27.
void umPutBe32(ZSW_BE32& field, std::uint32_t v) {
  field.b[0] = static_cast<std::uint8_t>(v >> 24);
  field.b[1] = static_cast<std::uint8_t>(v >> 16);
  field.b[2] = static_cast<std::uint8_t>(v >> 8);
  field.b[3] = static_cast<std::uint8_t>(v);
}

// The record carries a length instead of a terminator. A name longer than the field is cut to the
// field size, and the bytes after a shorter one are left as they were, which is zero here because
// the callers start from a zero-initialised request.
void umPutName(ZoneName& record, const char* name) {
  const std::size_t n = strnlen(name, sizeof record.name);
  record.length = static_cast<std::uint8_t>(n);
  std::memcpy(record.name, name, n);
}

// One exchange: the request's header and sub-command, a zeroed reply, 5000 ms
// and two retries; exchangeTrace names a failed exchange.
template <typename Req, typename Ret>
ZSW_RESULT_T umZoningExchange(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub, Req& req, Ret& reply,
                              const char* exchangeTrace = "connExchangeMsgs failed") {
  // Callers fill their payload before this runs, so zsw_umInitMsgHdr has to leave everything
  // behind the header alone. A failure to get the address or to build the header returns without a
  // trace and without sending; the trace below covers the exchange itself.
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = zsw_connGetFCAddr(connection, &fcAddr);
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(&req, sizeof req, &fcAddr, ZSW_UM_CMD_CONFIG);
  if (rc != ZSW_SUCCESS) return rc;
  umPutBe32(req.sub_cmd, sub);
  // Cleared so that fields the switch does not fill read as zero. The list readers depend on this
  // for their counts and end flags.
  std::memset(&reply, 0, sizeof reply);
  rc = zsw_connExchangeMsgs(connection, &req, sizeof req, &reply, sizeof reply, kUmZoningTimeoutMs, kUmZoningRetries);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, fn, exchangeTrace);
  return rc;
}

// An exchange that succeeds only means that a reply came back; whether the switch accepted the
// request is in the status byte. This turns that byte into a result code, which callers compare
// with codes such as ZSW_ERR_NO_ACTIVE_ZONESET, so the code must be passed on unchanged.
ZSW_RESULT_T umStatus(const char* fn, std::uint8_t status) {
  const ZSW_RESULT_T rc = zsw_umCnvZoneStatusToZSW(status);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, fn, "zsw_umCnvZoneStatusToZSW returned Error");
  return rc;
}

// One request naming a zoneset (create, activate, deactivate, delete).
ZSW_RESULT_T umZonesetRequest(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub, const char* zoneset,
                              const char* exchangeTrace = "connExchangeMsgs failed") {
  // The add-zoneset layout serves all four operations because each needs just the name; sub
  // decides what happens to the zoneset. The status is looked at only after a successful exchange,
  // since otherwise the reply holds no answer.
  ZSW_EZONE_ADD_ZONESET_REQ_T req{};
  ZSW_EZONE_ADD_ZONESET_RET_T reply{};
  umPutName(req.zoneSetName, zoneset);
  const ZSW_RESULT_T rc = umZoningExchange(connection, fn, sub, req, reply, exchangeTrace);
  return rc != ZSW_SUCCESS ? rc : umStatus(fn, reply.status);
}

// Commit and discard carry no payload of their own. Neither names a zoneset, because the staged
// changes belong to whichever one is active.
ZSW_RESULT_T umStagedRequest(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub) {
  ZSW_EZONE_COMMIT_STAGED_ZONING_REQ_T req{};
  ZSW_EZONE_COMMIT_STAGED_ZONING_RET_T reply{};
  const ZSW_RESULT_T rc = umZoningExchange(connection, fn, sub, req, reply);
  return rc != ZSW_SUCCESS ? rc : umStatus(fn, reply.status);
}

// One zone into or out of a zoneset.
ZSW_RESULT_T umChgZoneBatch(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub, const char* zone,
                            const char* zoneset) {
  // The request can carry a list of zones, but one is sent at a time. Sequence number 0 together
  // with the end mark makes that single entry a complete list, so the switch has no further batch
  // to wait for. Whether the zoneset may be edited is for the caller to check.
  ZSW_EZONE_CHG_ZONELIST_REQ_T req{};
  ZSW_EZONE_CHG_ZONELIST_RET_T reply{};
  umPutName(req.zoneSetName, zoneset);
  umPutName(req.zones[0], zone);
  umPutBe32(req.numZones, 1);
  req.seqNum = 0;
  req.endOfZones = 1;
  const ZSW_RESULT_T rc = umZoningExchange(connection, fn, sub, req, reply);
  return rc != ZSW_SUCCESS ? rc : umStatus(fn, reply.status);
}

// The members of one batch into the request; a type the switch cannot take
// as a change is refused before anything is sent.
ZSW_RESULT_T umChgMemberBatch(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub, const char* zone,
                              const ZSW_FZS_ZONEMEMBER_TYPE_T* types, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids,
                              int n, int seq, bool last) {
  // The caller keeps n at 34 or below, the batch size umSendMembers uses. The request starts
  // zeroed, so identifier bytes that a member type does not use go out as zero.
  ZSW_EZONE_CHG_MEMBERLIST_REQ_T req{};
  ZSW_EZONE_CHG_MEMBERLIST_RET_T reply{};
  umPutName(req.zoneName, zone);
  for (int i = 0; i < n; ++i) {
    ZoneMember& m = req.members[i];
    const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id = ids[i];
    m.type = static_cast<std::uint8_t>(types[i]);
    switch (types[i]) {
      // The identifier layout differs by type and must mirror zsw_umMemberFromRecord. Domain 5
      // with port 300 (0x012C) is written as 01 2C 05: port high byte, port low byte, domain. A
      // port address starts at byte 1 and leaves byte 0 zero.
      case ZSW_ZMT_NODEPORTNAME: std::memcpy(m.id, id.NodePortName, 8); break;
      case ZSW_ZMT_DOMAIN_PORT:
        // The port field holds 16 bits; wider numbers are refused before any batch goes.
        m.id[0] = static_cast<std::uint8_t>(id.DomainPortID.PortNo >> 8);
        m.id[1] = static_cast<std::uint8_t>(id.DomainPortID.PortNo);
        m.id[2] = id.DomainPortID.DomainId;
        break;
      case ZSW_ZMT_NODEPORTID:
        m.id[1] = id.NodePortID.domain;
        m.id[2] = id.NodePortID.area;
        m.id[3] = id.NodePortID.port;
        break;
      // Node names end up here as well: zsw_umMemberFromRecord can read them, but they cannot be
      // sent as a change. The return comes before the exchange, so this batch does not go out.
      default: return ZSW_ERR_INVALID_MEMBER_TYPE;
    }
  }
  umPutBe32(req.numMembers, static_cast<std::uint32_t>(n));
  req.seqNum = static_cast<std::uint8_t>(seq);
  // The sequence number and the end mark tie the batches of one change together, so exactly the
  // final batch must carry the mark.
  req.endOfMembers = last ? 1 : 0;
  const ZSW_RESULT_T rc = umZoningExchange(connection, fn, sub, req, reply, "connExchangeMsgs (activate) failed");
  return rc != ZSW_SUCCESS ? rc : umStatus(fn, reply.status);
}

ZSW_RESULT_T umTakeNames(const ZSW_EZONE_ZONESET_ENTRY_T* entries, int claimed, int capacity, char** list, int* count,
                         int* filled) {
  // The count comes from the switch and is capped at the number of entries the reply can hold, so
  // a claim of 200 in a zoneset batch reads 6 entries and not memory behind the reply.
  const int n = claimed < capacity ? claimed : capacity;
  for (int i = 0; i < n; ++i) {
    char name[kNameSlot];
    zsw_umNameFromRecord(entries[i].name, name);
    // Each name is added as a slot of kNameSlot bytes, which is what lets the finished list be
    // cast to an array of names. On a failure the names added so far stay in the list, and
    // umGetNames releases them.
    const ZSW_RESULT_T rc = zsw_libAddStringToList(name, kNameSlot, list, count);
    if (rc != ZSW_SUCCESS) return rc;
  }
  *filled = n;
  return ZSW_SUCCESS;
}

// Name lists: start index from 0 by what each batch filled, until endOfData
// or an empty batch.
template <typename Req, typename Fill, typename Take>
ZSW_RESULT_T umGetNames(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub, int limit, Fill fill,
                        Take take, int* count, char** names) {
  // The list is built in local variables and reaches the caller only on success, so a failure in a
  // later batch leaves count and names untouched.
  char* list = nullptr;
  int n = 0;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  int start = 0;
  for (;;) {
    Req req{};
    Req reply{};
    // Request and reply are the same type, declared anew for every batch, so nothing from the
    // previous answer leaks into the next request.
    fill(req, static_cast<std::uint8_t>(start));
    rc = umZoningExchange(connection, fn, sub, req, reply);
    if (rc == ZSW_SUCCESS) rc = umStatus(fn, reply.status);
    int filled = 0;
    if (rc == ZSW_SUCCESS) rc = take(reply, &list, &n, &filled);
    // The end flag is tested before the limit, so a list that ends with this batch is accepted
    // whatever its length. The empty-batch test is needed because start would not move and the
    // same request would repeat forever.
    if (rc != ZSW_SUCCESS || reply.endOfData != 0 || filled == 0) break;
    // With the zoneset limit of 10 and full batches of 6, the first batch gives 6 and the loop
    // goes on; the second gives 12 and, without an end flag, the read fails.
    if (n > limit) {
      zsw__trace(ZSW_TRACE_ERRS, fn, "List does not end");
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    // Advances by the entries really taken, not by the batch size asked for, so a short batch
    // without an end flag skips no name.
    start += filled;
  }
  // An empty list is a success with count 0 and a null list; callers must go by the count before
  // they touch the names.
  if (rc != ZSW_SUCCESS || n == 0) {
    zsw_libFreeMemory(list);
    list = nullptr;
    n = 0;
  }
  if (rc == ZSW_SUCCESS) {
    *count = n;
    *names = list;
  }
  return rc;
}

// The search returns an index, where 0 is a valid hit, hence the comparison with zero and not a
// plain truth test.
bool inNameList(const char* name, const char* list, int count) {
  return zsw_libFindStringInList(name, kNameSlot, list, count) >= 0;
}

// The compare rule of the zoning objects on a switch member and an object
// member: two port-address members compare by their address only.
bool umSameMember(ZSW_FZS_ZONEMEMBER_T member, ZSW_FZS_ZONEMEMBER_TYPE_T type,
                  const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id) {
  ZSW_FZS_ZONEMEMBER_TYPE_T t{};
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T i{};
  // A member whose attributes cannot be read counts as different, as does one of another type. The
  // types must match first, because the type decides which part of the identifier is valid.
  if (zsw_MemberGetAttr(member, &t, &i) != ZSW_SUCCESS || t != type) return false;
  switch (t) {
    case ZSW_ZMT_NODEPORTNAME: return std::memcmp(i.NodePortName, id.NodePortName, 8) == 0;
    case ZSW_ZMT_NODENAME: return std::memcmp(i.NodeName, id.NodeName, 8) == 0;
    case ZSW_ZMT_DOMAIN_PORT:
      return i.DomainPortID.DomainId == id.DomainPortID.DomainId && i.DomainPortID.PortNo == id.DomainPortID.PortNo;
    case ZSW_ZMT_NODEPORTID: return std::memcmp(&i.NodePortID, &id.NodePortID, 3) == 0;
    default: return std::memcmp(&i, &id, sizeof i) == 0;
  }
}

// Two parallel arrays, where types[i] belongs to ids[i], owned by the object. They are released
// with std::free, so they must come from malloc or realloc, as those of reserve() and
// zsw_umGetZoneMemberList do. Pass it by reference: a copy would share the pointers and both
// destructors would free them.
struct MemberList {
  int count = 0;
  ZSW_FZS_ZONEMEMBER_TYPE_T* types = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids = nullptr;
  ~MemberList() {
    std::free(types);
    std::free(ids);
  }
  // Only after reserve() with room for it.
  void push(ZSW_FZS_ZONEMEMBER_TYPE_T t, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id) {
    types[count] = t;
    ids[count] = id;
    ++count;
  }
  // At least one element is requested, because malloc may return null for size zero and an empty
  // list would then look like a memory error. Call it once on an empty object, since it overwrites
  // the pointers. If one of the two allocations fails, the destructor still releases the other.
  bool reserve(int n) {
    types = static_cast<ZSW_FZS_ZONEMEMBER_TYPE_T*>(std::malloc(sizeof *types * (n > 0 ? n : 1)));
    ids = static_cast<ZSW_FZS_ZONEMEMBER_IDENTIFIER_T*>(std::malloc(sizeof *ids * (n > 0 ? n : 1)));
    return types != nullptr && ids != nullptr;
  }
};

// Members through one edit request kind, in batches of 34.
ZSW_RESULT_T umSendMembers(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub, const char* zone, int count,
                           const ZSW_FZS_ZONEMEMBER_TYPE_T* types, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids) {
  // A port number the 16-bit field cannot hold would name another port:
  // refused before the first batch, so no part of the change is sent.
  for (int i = 0; i < count; ++i)
    if (types[i] == ZSW_ZMT_DOMAIN_PORT && (ids[i].DomainPortID.PortNo < 0 || ids[i].DomainPortID.PortNo > 0xFFFF)) {
      zsw__trace(ZSW_TRACE_ERRS, fn, "Port number out of range");
      return ZSW_ERR_INVALID_VALUE;
    }
  // For 70 members the batches start at 0, 34 and 68 with 34, 34 and 2 members and sequence
  // numbers 0, 1 and 2; only the third satisfies from + n >= count and is marked last. With
  // exactly 68 the second batch is already the last, so no empty batch follows.
  for (int from = 0, seq = 0; from < count; from += 34, ++seq) {
    const int n = count - from < 34 ? count - from : 34;
    const ZSW_RESULT_T rc =
        umChgMemberBatch(connection, fn, sub, zone, types + from, ids + from, n, seq, from + n >= count);
    // The first failed batch ends the loop, so nothing after it is sent and the switch does not
    // get the end mark for this change.
    if (rc != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, fn, "zsw_umChgMemberBatch failed");
      return rc;
    }
  }
  return ZSW_SUCCESS;
}

// What both member edits check first: a zone of the active zoneset is not
// edited here, and the zone's members are read for the checks.
ZSW_RESULT_T umMemberEditChecks(ZSW_CONNECTION_T* connection, const char* fn, const char* zone, MemberList& current) {
  // The test runs on every member edit and costs its own requests: the active zoneset's name, then
  // its zones. It comes before the member read, so an edit that is refused anyway does not fetch
  // the members.
  bool active = false;
  ZSW_RESULT_T rc = zsw_umIsZoneActive(connection, zone, &active);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, fn, "zsw_umIsZoneActive failed");
    return rc;
  }
  if (active) {
    zsw__trace(ZSW_TRACE_ERRS, fn, "Cannot edit ACTIVE zone on Torvik1");
    return ZSW_ERR_CANNOT_EDIT_ACTIVE_ZN;
  }
  // Reads straight into the caller's list, which owns the arrays from then on. If the read fails
  // it sets none of the three, so the list must be passed in empty.
  return zsw_umGetZoneMemberList(connection, zone, &current.count, &current.types, &current.ids);
}

}  // namespace

// ---- Decoders ------------------------------------------------------------------------

void zsw_umNameFromRecord(const ZoneName& record, char* out) {
  // The length byte comes from the switch and is capped at the field size. The terminator is
  // written behind the copied bytes, so out needs room for a full field plus one.
  const std::size_t n = record.length < sizeof record.name ? record.length : sizeof record.name;
  std::memcpy(out, record.name, n);
  out[n] = '\0';
}

// Reverse of the encoding in umChgMemberBatch: bytes 01 2C 05 of a domain and port member give
// port (1 << 8) | 44 = 300 and domain 5. For an unknown type it returns false with id cleared and
// type unset, so callers must not use the entry.
bool zsw_umMemberFromRecord(const ZoneMember& record, ZSW_FZS_ZONEMEMBER_TYPE_T* type,
                            ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* id) {
  // Clearing the whole identifier matters beyond tidiness: zsw_umCompareZoneMembers compares port
  // and node names over the full size, and leftover bytes would make equal names differ.
  std::memset(id, 0, sizeof *id);
  switch (record.type) {
    case ZSW_ZMT_NODEPORTNAME:
    case ZSW_ZMT_NODENAME: std::memcpy(id, record.id, 8); break;
    case ZSW_ZMT_DOMAIN_PORT:
      id->DomainPortID.DomainId = record.id[2];
      id->DomainPortID.PortNo = (record.id[0] << 8) | record.id[1];
      break;
    case ZSW_ZMT_NODEPORTID:
      id->NodePortID.domain = record.id[1];
      id->NodePortID.area = record.id[2];
      id->NodePortID.port = record.id[3];
      break;
    default: return false;
  }
  *type = static_cast<ZSW_FZS_ZONEMEMBER_TYPE_T>(record.type);
  return true;
}

ZSW_RESULT_T zsw_umTakeZonesetBatch(const ZSW_EZONE_GET_ZONESETS_RET_T& reply, char** list, int* count, int* filled) {
  return umTakeNames(reply.zoneSets, reply.numZoneSets, 6, list, count, filled);
}

ZSW_RESULT_T zsw_umTakeZoneBatch(const ZSW_EZONE_GET_ZONELIST_RET_T& reply, char** list, int* count, int* filled) {
  // Lets one reader serve both replies. The assertion checks the size only, so a change to either
  // entry type must also keep the name at the same place.
  static_assert(sizeof(ZSW_EZONE_ZONE_ENTRY_T) == sizeof(ZSW_EZONE_ZONESET_ENTRY_T));
  return umTakeNames(reinterpret_cast<const ZSW_EZONE_ZONESET_ENTRY_T*>(reply.zones), reply.numZones, 5, list, count,
                     filled);
}

// ---- Reads -----------------------------------------------------------------------------

ZSW_RESULT_T zsw_umGetZonesetList(ZSW_CONNECTION_T* connection, int* count, ZSW_FZS_ZONESET_NAME_T** names) {
  char* list = nullptr;
  // The trace name given here is that of a batch read, so traces from this list appear under it
  // and not under the name of this function.
  const ZSW_RESULT_T rc = umGetNames<ZSW_EZONE_GET_ZONESETS_REQ_T>(
      connection, "zsw_umGetZonesetBatch", kSubGetZonesets, kMaxZonesetNames,
      [](ZSW_EZONE_GET_ZONESETS_REQ_T& req, std::uint8_t start) {
        req.startingZoneSetIndex = start;
        req.numZoneSets = 6;
      },
      zsw_umTakeZonesetBatch, count, &list);
  if (rc == ZSW_SUCCESS) *names = reinterpret_cast<ZSW_FZS_ZONESET_NAME_T*>(list);
  return rc;
}

ZSW_RESULT_T zsw_umGetZonesetZoneList(ZSW_CONNECTION_T* connection, const char* zoneset, int* count,
                                      ZSW_FZS_ZONE_NAME_T** names) {
  char* list = nullptr;
  const ZSW_RESULT_T rc = umGetNames<ZSW_EZONE_GET_ZONELIST_REQ_T>(
      connection, "zsw_umGetZoneBatch", kSubGetZoneList, kMaxZoneNames,
      [zoneset](ZSW_EZONE_GET_ZONELIST_REQ_T& req, std::uint8_t start) {
        // The zoneset name is repeated in every batch, because each request is built from scratch
        // and the start index counts within that zoneset.
        umPutName(req.zoneSetName, zoneset);
        req.startingZoneIndex = start;
        req.numZones = 5;
      },
      zsw_umTakeZoneBatch, count, &list);
  if (rc == ZSW_SUCCESS) *names = reinterpret_cast<ZSW_FZS_ZONE_NAME_T*>(list);
  return rc;
}

// Builds the zone list from the zonesets, so a zone that belongs to none of them does not appear.
// Zones can be shared: with one zoneset holding z1 and z2 and another holding z2 and z3, the
// result is z1, z2, z3. Any failed read drops the whole list.
ZSW_RESULT_T zsw_umGetZoneList(ZSW_CONNECTION_T* connection, int* count, ZSW_FZS_ZONE_NAME_T** names) {
  int setCount = 0;
  ZSW_FZS_ZONESET_NAME_T* sets = nullptr;
  ZSW_RESULT_T rc = zsw_umGetZonesetList(connection, &setCount, &sets);
  char* all = nullptr;
  int n = 0;
  for (int i = 0; rc == ZSW_SUCCESS && i < setCount; ++i) {
    int zoneCount = 0;
    ZSW_FZS_ZONE_NAME_T* zones = nullptr;
    rc = zsw_umGetZonesetZoneList(connection, sets[i], &zoneCount, &zones);
    for (int j = 0; rc == ZSW_SUCCESS && j < zoneCount; ++j)
      if (!inNameList(zones[j], all, n)) rc = zsw_libAddStringToList(zones[j], kNameSlot, &all, &n);
    // Runs on each turn, also after a failure, because the names worth keeping have already been
    // copied into the collected list.
    zsw_libFreeMemory(zones);
  }
  zsw_libFreeMemory(sets);
  if (rc != ZSW_SUCCESS || n == 0) {
    zsw_libFreeMemory(all);
    return rc;
  }
  *count = n;
  *names = reinterpret_cast<ZSW_FZS_ZONE_NAME_T*>(all);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_umGetZoneMemberList(ZSW_CONNECTION_T* connection, const char* zone, int* count,
                                     ZSW_FZS_ZONEMEMBER_TYPE_T** types, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T** ids) {
  static constexpr char kFn[] = "zsw_umGetMemberBatch";
  ZSW_FZS_ZONEMEMBER_TYPE_T* outTypes = nullptr;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* outIds = nullptr;
  int n = 0;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  // Reads in batches of up to 34, the same scheme as umGetNames but with two arrays to grow. For
  // 70 members the requests start at 0, 34 and 68. Here start and n advance together, so n is also
  // the place of the next decoded member.
  for (int start = 0;;) {
    ZSW_EZONE_GET_MEMBERLIST_REQ_T req{};
    ZSW_EZONE_GET_MEMBERLIST_RET_T reply{};
    umPutName(req.zoneName, zone);
    // The start index has 16 bits, high byte first. Index 306, the tenth full batch, is sent as 01
    // 32.
    req.startingMemberIndex.b[0] = static_cast<std::uint8_t>(start >> 8);
    req.startingMemberIndex.b[1] = static_cast<std::uint8_t>(start);
    req.numMembers = 34;
    rc = umZoningExchange(connection, kFn, kSubGetMembers, req, reply);
    if (rc == ZSW_SUCCESS) rc = umStatus(kFn, reply.status);
    if (rc != ZSW_SUCCESS) break;
    const int filled = reply.numMembers < 34 ? reply.numMembers : 34;
    if (filled > 0) {
      auto* t = static_cast<ZSW_FZS_ZONEMEMBER_TYPE_T*>(std::realloc(outTypes, sizeof *outTypes * (n + filled)));
      // Each pointer is stored as soon as its own realloc succeeds. The old block is gone by then,
      // so if the other realloc fails, the cleanup below must free the new one.
      if (t != nullptr) outTypes = t;
      auto* d = static_cast<ZSW_FZS_ZONEMEMBER_IDENTIFIER_T*>(std::realloc(outIds, sizeof *outIds * (n + filled)));
      if (d != nullptr) outIds = d;
      if (t == nullptr || d == nullptr) {
        rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
        break;
      }
    }
    for (int i = 0; i < filled && rc == ZSW_SUCCESS; ++i, ++n)
      if (!zsw_umMemberFromRecord(reply.members[i], &outTypes[n], &outIds[n])) {
        zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid member type");
        // One undecodable member fails the entire read. Leaving it out would hand zsw_umUpdateZone
        // and zsw_umGetZoneset an incomplete zone.
        rc = ZSW_ERR_FAILED;
      }
    // Past endOfData: an empty batch, or more members than a zone holds,
    // is a switch that never ends the list.
    if (rc != ZSW_SUCCESS || reply.endOfData != 0 || filled == 0) break;
    if (n > kMaxMembers) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "List does not end");
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    start += filled;
  }
  if (rc != ZSW_SUCCESS || n == 0) {
    std::free(outTypes);
    std::free(outIds);
    // A zone without members is a success with count 0; types and ids are not written, so callers
    // must start them as null if they free them later, as MemberList does.
    if (rc == ZSW_SUCCESS) *count = 0;
    return rc;
  }
  *count = n;
  *types = outTypes;
  *ids = outIds;
  return ZSW_SUCCESS;
}

// name must have room for a full name and its terminator, and it is written only on success.
// Several callers treat ZSW_ERR_NO_ACTIVE_ZONESET as a normal state, so it must stay
// distinguishable from other errors.
ZSW_RESULT_T zsw_umGetActiveZonesetName(ZSW_CONNECTION_T* connection, char* name) {
  static constexpr char kFn[] = "zsw_umGetActiveZonesetName";
  ZSW_EZONE_GET_ACTIVE_REQ_T req{};
  ZSW_EZONE_GET_ACTIVE_RET_T reply{};
  ZSW_RESULT_T rc = umZoningExchange(connection, kFn, kSubGetActive, req, reply);
  if (rc == ZSW_SUCCESS) rc = umStatus(kFn, reply.status);
  if (rc == ZSW_SUCCESS) zsw_umNameFromRecord(reply.zoneSetName, name);
  return rc;
}

ZSW_RESULT_T zsw_umIsZoneActive(ZSW_CONNECTION_T* connection, const char* zone, bool* active) {
  *active = false;
  ZSW_FZS_ZONESET_NAME_T name{};
  ZSW_RESULT_T rc = zsw_umGetActiveZonesetName(connection, name);
  // Without an active zoneset no zone can be active, so this is an answer and not an error.
  // Passing it on would block every member edit on a switch with zoning switched off.
  if (rc == ZSW_ERR_NO_ACTIVE_ZONESET) return ZSW_SUCCESS;
  if (rc != ZSW_SUCCESS) return rc;
  int count = 0;
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  rc = zsw_umGetZonesetZoneList(connection, name, &count, &zones);
  if (rc == ZSW_SUCCESS) *active = inNameList(zone, reinterpret_cast<const char*>(zones), count);
  zsw_libFreeMemory(zones);
  return rc;
}

// Existence is the real question here: the zone is looked up in the zones of all zonesets, and a
// zone that belongs to none is reported as not found.
ZSW_RESULT_T zsw_umGetZoneType(ZSW_CONNECTION_T* connection, const char* zone, ZSW_FZS_ZONE_TYPE_T* type) {
  int count = 0;
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  ZSW_RESULT_T rc = zsw_umGetZoneList(connection, &count, &zones);
  if (rc == ZSW_SUCCESS) {
    // The platform knows only soft zones.
    if (inNameList(zone, reinterpret_cast<const char*>(zones), count))
      *type = ZSW_ZT_SOFT;
    else
      rc = ZSW_ERR_ZONE_NOT_FOUND;
  }
  zsw_libFreeMemory(zones);
  return rc;
}

ZSW_RESULT_T zsw_umGetZoneset(ZSW_CONNECTION_T* connection, const char* name, ZSW_FZS_ZONESET_T* out) {
  static constexpr char kFn[] = "zsw_umGetZoneset";
  ZSW_FZS_ZONESET_NAME_T setName{};
  if (name == nullptr) {
    const ZSW_RESULT_T rc = zsw_umGetActiveZonesetName(connection, setName);
    if (rc != ZSW_SUCCESS) return rc;
  } else {
    // A name that does not fit is cut to kNameSlot - 1 characters, leaving room for the
    // terminator. The copy is then used both for the object and for the reads, so the two cannot
    // differ.
    zsw_charcpy(setName, kNameSlot, name, static_cast<int>(strnlen(name, kNameSlot - 1)));
  }
  ZSW_FZS_ZONESET_T zoneset = zsw_ZonesetCreate(setName);
  if (zoneset == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "ZonesetCreate Failed");
    return ZSW_ERR_FAILED;
  }
  int zoneCount = 0;
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  ZSW_RESULT_T rc = zsw_umGetZonesetZoneList(connection, setName, &zoneCount, &zones);
  for (int i = 0; rc == ZSW_SUCCESS && i < zoneCount; ++i) {
    ZSW_FZS_ZONE_T zone = zsw_ZoneCreate(zones[i]);
    if (zone == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "ZoneCreate Failed");
      rc = ZSW_ERR_FAILED;
      break;
    }
    static_cast<void>(zsw_ZoneSetType(zone, ZSW_ZT_SOFT));
    if ((rc = zsw_ZonesetAddZone(zoneset, zone)) != ZSW_SUCCESS) {
      // Until the zoneset has accepted it, the zone belongs to this function and must be destroyed
      // here. Afterwards it goes with the zoneset, which is why later failures destroy only the
      // zoneset.
      zsw_ZoneDestroy(&zone);
      break;
    }
    // Declared inside the loop so that each zone's arrays are freed before the next zone is read,
    // also when the loop ends on an error.
    MemberList members;
    rc = zsw_umGetZoneMemberList(connection, zones[i], &members.count, &members.types, &members.ids);
    // A member the zone cannot take fails the read: a shortened zone written
    // back would delete the missing members on the switch.
    for (int j = 0; rc == ZSW_SUCCESS && j < members.count; ++j) {
      ZSW_FZS_ZONEMEMBER_T member = zsw_MemberCreate(members.types[j], members.ids[j]);
      if (member == nullptr)
        rc = ZSW_ERR_INVALID_VALUE;
      else if ((rc = zsw_ZoneAddMember(zone, member)) != ZSW_SUCCESS)
        zsw_MemberDestroy(&member);
    }
  }
  zsw_libFreeMemory(zones);
  if (rc != ZSW_SUCCESS) {
    // Takes the zones and members added so far with it, so the caller gets either the complete
    // zoneset or an error with out unchanged.
    zsw_ZonesetDestroy(&zoneset);
    return rc;
  }
  *out = zoneset;
  return ZSW_SUCCESS;
}

// ---- Changes ---------------------------------------------------------------------------

ZSW_RESULT_T zsw_umCreateZoneset(ZSW_CONNECTION_T* connection, const char* zoneset) {
  return umZonesetRequest(connection, "zsw_umCreateZoneset", kSubAddZoneset, zoneset);
}

ZSW_RESULT_T zsw_umCommitActiveZonesetChanges(ZSW_CONNECTION_T* connection) {
  return umStagedRequest(connection, "zsw_umCommitActiveZonesetChanges", kSubCommit);
}

ZSW_RESULT_T zsw_umCancelActiveZonesetChanges(ZSW_CONNECTION_T* connection) {
  return umStagedRequest(connection, "zsw_umCancelActiveZonesetChanges", kSubDiscard);
}

// Used to match a requested member against those on the switch. Port and node names are compared
// over the whole identifier, so bytes the name does not use must be equal on both sides as well.
// Types above ZSW_ZMT_NODENAME match nothing, not even themselves.
bool zsw_umCompareZoneMembers(ZSW_FZS_ZONEMEMBER_TYPE_T typeA, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& a,
                              ZSW_FZS_ZONEMEMBER_TYPE_T typeB, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& b) {
  if (typeA != typeB || typeA > ZSW_ZMT_NODENAME) return false;
  switch (typeA) {
    case ZSW_ZMT_DOMAIN_PORT:
      return a.DomainPortID.DomainId == b.DomainPortID.DomainId && a.DomainPortID.PortNo == b.DomainPortID.PortNo;
    case ZSW_ZMT_NODEPORTID: return std::memcmp(&a.NodePortID, &b.NodePortID, 3) == 0;
    default: return std::memcmp(&a, &b, sizeof a) == 0;
  }
}

ZSW_RESULT_T zsw_umAddZoneMembers(ZSW_CONNECTION_T* connection, const char* zone, int count,
                                  const ZSW_FZS_ZONEMEMBER_TYPE_T* types, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids) {
  static constexpr char kFn[] = "zsw_umAddZoneMembers";
  // Returns before any request, so an empty change succeeds even for an active zone.
  // zsw_umUpdateZone relies on this when a zone has nothing to add or remove.
  if (count <= 0) return ZSW_SUCCESS;
  MemberList current;
  ZSW_RESULT_T rc = umMemberEditChecks(connection, kFn, zone, current);
  if (rc != ZSW_SUCCESS) return rc;
  // The whole list is checked before anything is sent: one member already in the zone refuses all
  // of them, and the zone stays as it was.
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < current.count; ++j)
      if (zsw_umCompareZoneMembers(types[i], ids[i], current.types[j], current.ids[j]))
        return ZSW_ERR_MEMBER_ALREADY_EXISTS;
  return umSendMembers(connection, kFn, kSubAddMembers, zone, count, types, ids);
}

ZSW_RESULT_T zsw_umRemoveZoneMembers(ZSW_CONNECTION_T* connection, const char* zone, int count,
                                     const ZSW_FZS_ZONEMEMBER_TYPE_T* types,
                                     const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids) {
  static constexpr char kFn[] = "zsw_umRemoveZoneMembers";
  if (count <= 0) return ZSW_SUCCESS;
  MemberList current;
  ZSW_RESULT_T rc = umMemberEditChecks(connection, kFn, zone, current);
  if (rc != ZSW_SUCCESS) return rc;
  // Every member must be present before the first removal goes out. If two of three are found, the
  // call returns ZSW_ERR_MEMBER_NOT_FOUND and removes neither.
  for (int i = 0; i < count; ++i) {
    bool found = false;
    for (int j = 0; j < current.count && !found; ++j)
      found = zsw_umCompareZoneMembers(types[i], ids[i], current.types[j], current.ids[j]);
    if (!found) return ZSW_ERR_MEMBER_NOT_FOUND;
  }
  return umSendMembers(connection, kFn, kSubRemoveMembers, zone, count, types, ids);
}

// Brings the switch's zone in line with the object by sending the differences only. With a and b
// on the switch and b and c in the object, a is removed, c is added and b is not touched.
ZSW_RESULT_T zsw_umUpdateZone(ZSW_CONNECTION_T* connection, ZSW_FZS_ZONE_T zone) {
  ZSW_FZS_ZONE_NAME_T name{};
  ZSW_RESULT_T rc = zsw_ZoneGetName(zone, name);
  if (rc != ZSW_SUCCESS) return rc;
  MemberList current;
  rc = zsw_umGetZoneMemberList(connection, name, &current.count, &current.types, &current.ids);
  if (rc != ZSW_SUCCESS) return rc;
  const int objectCount = zsw_ZoneGetMemberCount(zone);
  MemberList add, remove;
  // The sizes are upper limits: at most every object member is added and every switch member
  // removed, so push() below cannot run past the arrays.
  if (!add.reserve(objectCount) || !remove.reserve(current.count)) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // Switch members the object lacks (find rule) go; object members the
  // switch lacks (compare rule) come.
  for (int j = 0; j < current.count; ++j)
    if (zsw_ZoneFindMember(zone, current.types[j], current.ids[j]) == nullptr)
      remove.push(current.types[j], current.ids[j]);
  for (int i = 0; i < objectCount; ++i) {
    ZSW_FZS_ZONEMEMBER_T member = zsw_ZoneListMembers(zone, i);
    bool present = false;
    for (int j = 0; j < current.count && !present; ++j) present = umSameMember(member, current.types[j], current.ids[j]);
    ZSW_FZS_ZONEMEMBER_TYPE_T t{};
    ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
    if (!present && zsw_MemberGetAttr(member, &t, &id) == ZSW_SUCCESS) add.push(t, id);
  }
  // Adding comes first and removal follows only if it succeeded, so a refused addition does not
  // cost the zone its old members. Each of the two calls reads the zone again for its own checks.
  rc = zsw_umAddZoneMembers(connection, name, add.count, add.types, add.ids);
  if (rc == ZSW_SUCCESS) rc = zsw_umRemoveZoneMembers(connection, name, remove.count, remove.types, remove.ids);
  return rc;
}

ZSW_RESULT_T zsw_umAddZoneset(ZSW_CONNECTION_T* connection, ZSW_FZS_ZONESET_T zoneset) {
  static constexpr char kFn[] = "zsw_umAddZoneset";
  ZSW_FZS_ZONESET_NAME_T name{};
  ZSW_RESULT_T rc = zsw_ZonesetGetName(zoneset, name);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_FZS_ZONESET_NAME_T active{};
  rc = zsw_umGetActiveZonesetName(connection, active);
  if (rc != ZSW_SUCCESS && rc != ZSW_ERR_NO_ACTIVE_ZONESET) return rc;
  // rc still holds the result of the active-name read. Having no active zoneset is accepted above,
  // but then active holds no name and must not be compared.
  const bool isActive = rc == ZSW_SUCCESS && std::strcmp(active, name) == 0;
  // A new write of the active zoneset starts from its running state.
  if (isActive) {
    rc = zsw_umCancelActiveZonesetChanges(connection);
    if (rc != ZSW_SUCCESS) return rc;
  }
  ZSW_FZS_ZONESET_T onSwitch = nullptr;
  rc = zsw_umGetZoneset(connection, name, &onSwitch);
  if (rc == ZSW_ERR_ZONESET_NOT_FOUND) {
    rc = zsw_umCreateZoneset(connection, name);
    if (rc != ZSW_SUCCESS) return rc;
    // An empty local object stands for the zoneset just created on the switch, so the removal loop
    // finds nothing and every zone of the new zoneset is linked.
    onSwitch = zsw_ZonesetCreate(name);
    if (onSwitch == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "ZonesetCreate Failed");
      return ZSW_ERR_FAILED;
    }
  } else if (rc != ZSW_SUCCESS) {
    return rc;
  }
  // onSwitch is a snapshot and is not changed by the requests, so the index stays valid while
  // zones are removed. Removal runs before the additions, so the zoneset does not hold old and new
  // zones together in between.
  for (int i = 0; rc == ZSW_SUCCESS && i < zsw_ZonesetGetZoneCount(onSwitch); ++i) {
    ZSW_FZS_ZONE_NAME_T zoneName{};
    zsw_ZoneGetName(zsw_ZonesetListZones(onSwitch, i), zoneName);
    if (zsw_ZonesetFindZone(zoneset, zoneName) == nullptr)
      rc = umChgZoneBatch(connection, kFn, kSubRemoveZones, zoneName, name);
  }
  for (int i = 0; rc == ZSW_SUCCESS && i < zsw_ZonesetGetZoneCount(zoneset); ++i) {
    ZSW_FZS_ZONE_T zone = zsw_ZonesetListZones(zoneset, i);
    ZSW_FZS_ZONE_NAME_T zoneName{};
    zsw_ZoneGetName(zone, zoneName);
    if (zsw_ZonesetFindZone(onSwitch, zoneName) == nullptr)
      rc = umChgZoneBatch(connection, kFn, kSubAddZones, zoneName, name);
    // Runs for zones that were already there too, since a matching name says nothing about the
    // members. A new zone has to be linked first; its members are read and changed by zone name
    // afterwards.
    if (rc == ZSW_SUCCESS) rc = zsw_umUpdateZone(connection, zone);
  }
  zsw_ZonesetDestroy(&onSwitch);
  // The changes to the active zoneset are only staged: a failed write takes
  // back what it staged, so a later activation does not commit half of it.
  if (rc != ZSW_SUCCESS && isActive) static_cast<void>(zsw_umCancelActiveZonesetChanges(connection));
  return rc;
}

namespace {

// The single zone edits leave the active zoneset alone.
ZSW_RESULT_T umZoneEdit(ZSW_CONNECTION_T* connection, const char* fn, std::uint32_t sub, const char* zone,
                        const char* zoneset) {
  ZSW_FZS_ZONESET_NAME_T active{};
  const ZSW_RESULT_T rc = zsw_umGetActiveZonesetName(connection, active);
  if (rc != ZSW_SUCCESS && rc != ZSW_ERR_NO_ACTIVE_ZONESET) return rc;
  if (rc == ZSW_SUCCESS && std::strcmp(active, zoneset) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, fn, "Cannot edit ACTIVE zoneset on Torvik1");
    return ZSW_ERR_CANNOT_EDIT_ACTIVE_ZN;
  }
  return umChgZoneBatch(connection, fn, sub, zone, zoneset);
}

}  // namespace

ZSW_RESULT_T zsw_umAddZone(ZSW_CONNECTION_T* connection, const char* zone, const char* zoneset) {
  return umZoneEdit(connection, "zsw_umAddZone", kSubAddZones, zone, zoneset);
}

ZSW_RESULT_T zsw_umRemoveZone(ZSW_CONNECTION_T* connection, const char* zone, const char* zoneset) {
  return umZoneEdit(connection, "zsw_umRemoveZone", kSubRemoveZones, zone, zoneset);
}

// Same active check as umZoneEdit, made before the delete request. The zones inside are not looked
// at here; the request names the zoneset alone.
ZSW_RESULT_T zsw_umRemoveZoneset(ZSW_CONNECTION_T* connection, const char* zoneset) {
  static constexpr char kFn[] = "zsw_umRemoveZoneset";
  ZSW_FZS_ZONESET_NAME_T active{};
  const ZSW_RESULT_T rc = zsw_umGetActiveZonesetName(connection, active);
  if (rc != ZSW_SUCCESS && rc != ZSW_ERR_NO_ACTIVE_ZONESET) return rc;
  if (rc == ZSW_SUCCESS && std::strcmp(active, zoneset) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Cannot delete the ACTIVE zoneset on a Torvik1");
    return ZSW_ERR_CANNOT_EDIT_ACTIVE_ZN;
  }
  return umZonesetRequest(connection, kFn, kSubDeleteZoneset, zoneset);
}

ZSW_RESULT_T zsw_umActivateZoneset(ZSW_CONNECTION_T* connection, const char* zoneset) {
  static constexpr char kFn[] = "zsw_umActivateZoneset";
  if (zoneset == nullptr || zoneset[0] == '\0') return ZSW_ERR_INVALID_VALUE;
  ZSW_FZS_ZONESET_NAME_T active{};
  ZSW_RESULT_T rc = zsw_umGetActiveZonesetName(connection, active);
  if (rc != ZSW_SUCCESS && rc != ZSW_ERR_NO_ACTIVE_ZONESET) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "umGetActiveZonesetName failed");
    return rc;
  }
  // Activating the active zoneset puts its staged changes into effect.
  if (rc == ZSW_SUCCESS && std::strcmp(active, zoneset) == 0) return zsw_umCommitActiveZonesetChanges(connection);
  int count = 0;
  ZSW_FZS_ZONESET_NAME_T* sets = nullptr;
  rc = zsw_umGetZonesetList(connection, &count, &sets);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "umGetZonesetList failed");
    return rc;
  }
  // Looked up first so that an unknown name gives ZSW_ERR_ZONESET_NOT_FOUND without an activation
  // being sent. The result is kept in a variable because the list is released before it is tested.
  const bool known = inNameList(zoneset, reinterpret_cast<const char*>(sets), count);
  zsw_libFreeMemory(sets);
  if (!known) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid zoneset name");
    return ZSW_ERR_ZONESET_NOT_FOUND;
  }
  return umZonesetRequest(connection, kFn, kSubActivate, zoneset, "connExchangeMsgs (activate) failed");
}

// The request has to name the zoneset, so the active name is read first. With none active, that
// read's ZSW_ERR_NO_ACTIVE_ZONESET is returned and no request goes out, so a second deactivation
// is reported as an error.
ZSW_RESULT_T zsw_umDeactivateZoneset(ZSW_CONNECTION_T* connection) {
  static constexpr char kFn[] = "zsw_umDeactivateZoneset";
  ZSW_FZS_ZONESET_NAME_T active{};
  const ZSW_RESULT_T rc = zsw_umGetActiveZonesetName(connection, active);
  if (rc != ZSW_SUCCESS) return rc;
  return umZonesetRequest(connection, kFn, kSubDeactivate, active, "connExchangeMsgs (activate) failed");
}

ZSW_RESULT_T zsw_umClearZoneDB(ZSW_CONNECTION_T* connection) {
  static constexpr char kFn[] = "zsw_umClearZoneDB";
  ZSW_EZONE_DELETE_ZONING_REQ_T req{};
  ZSW_EZONE_DELETE_ZONING_RET_T reply{};
  req.typeOfDelete = 1;
  const ZSW_RESULT_T rc = umZoningExchange(connection, kFn, kSubDeleteZoning, req, reply);
  return rc != ZSW_SUCCESS ? rc : umStatus(kFn, reply.status);
}

ZSW_RESULT_T zsw_umGetDefaultZoneMode(ZSW_CONNECTION_T* connection, ZSW_DEF_ZONE_MODE_T* mode) {
  ZSW_EZONE_GET_DEFAULT_ZONING_REQ_T req{};
  ZSW_EZONE_GET_DEFAULT_ZONING_RET_T reply{};
  const ZSW_RESULT_T rc = umZoningExchange(connection, "zsw_umGetDefaultZoneMode", kSubGetDefaultZoning, req, reply);
  // Any nonzero value means that devices outside all zones may communicate. mode is left as it was
  // if the exchange fails.
  if (rc == ZSW_SUCCESS) *mode = reply.unzonedDevicesCommunicate != 0 ? ZSW_DZM_ALL : ZSW_DZM_NONE;
  return rc;
}

ZSW_RESULT_T zsw_umSetDefaultZoneMode(ZSW_CONNECTION_T* connection, ZSW_DEF_ZONE_MODE_T mode) {
  // Checked before sending, because the request has only a yes-or-no field and any other mode
  // would silently be sent as 0, the same as ZSW_DZM_NONE.
  if (mode != ZSW_DZM_ALL && mode != ZSW_DZM_NONE) return ZSW_ERR_INVALID_VALUE;
  ZSW_EZONE_SET_DEFAULT_ZONING_REQ_T req{};
  ZSW_EZONE_SET_DEFAULT_ZONING_RET_T reply{};
  req.unzonedDevicesCommunicate = mode == ZSW_DZM_ALL ? 1 : 0;
  return umZoningExchange(connection, "zsw_umSetDefaultZoneMode", kSubSetDefaultZoning, req, reply);
}
