// Zoning objects: members, zones and zonesets behind opaque handles. Each
// record starts with the key of its kind, so a handle of another kind, or a
// freed one (its key is cleared before release), is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zsw_fzs.h"
#include "zsw_lib.h"
#include "zsw_trace.h"

// Builds zoning data in memory as three kinds of heap records: members, zones that list members,
// and zonesets that list zones. A zone can be in several zonesets, so the two point at each other:
// adding or removing a zone updates both the zoneset's zone list and the zone's owner list.
// Destroying a zoneset also releases the zones it leaves without an owner. A member has no link
// back to its zone; the zone that lists it releases it. No lock is taken here, so callers must not
// change linked objects from two threads at once.
const char zsw_ValidZoneChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$^-_";

namespace {

// The keys are non-zero, so a record fresh from calloc or one with a cleared key matches none of
// them. A new kind of object needs a value of its own, or its handles would pass for another kind.
constexpr std::uint32_t kMemberKey = 1, kZoneKey = 2, kZonesetKey = 3;
// Counted without the terminator; a buffer filled by copyName needs one byte more, 65 in all.
constexpr std::size_t kNameMax = 64;

// Key has to stay the first field in this and the other two records, because isValidObject reads
// the first four bytes behind a handle.
struct Member {
  std::uint32_t Key;
  ZSW_FZS_ZONEMEMBER_TYPE_T Type;
  ZSW_FZS_ZONEMEMBER_IDENTIFIER_T Identifier;
};

// The zone owns the members on MemberList and frees them. OwnerList holds the zonesets that list
// this zone, and its count serves as a reference count when a zoneset is destroyed.
struct Zone {
  std::uint32_t Key;
  ZSW_FZS_ZONE_NAME_T Name;
  ZSW_FZS_ZONE_TYPE_T Type;
  ZSW_PTRLIST_T* MemberList;
  ZSW_PTRLIST_T* OwnerList;
};

// The zones on ZoneList may be shared with other zonesets. Each entry needs a matching entry for
// this zoneset in the zone's OwnerList.
struct Zoneset {
  std::uint32_t Key;
  ZSW_FZS_ZONESET_NAME_T Name;
  ZSW_PTRLIST_T* ZoneList;
};

// These three lookups give nullptr both for a null handle and for a key of another kind, so
// callers test one result for both cases.
Member* member(void* h) { return isValidObject(h, kMemberKey) ? static_cast<Member*>(h) : nullptr; }
Zone* zone(void* h) { return isValidObject(h, kZoneKey) ? static_cast<Zone*>(h) : nullptr; }
Zoneset* zoneset(void* h) { return isValidObject(h, kZonesetKey) ? static_cast<Zoneset*>(h) : nullptr; }

// A handle passed where its address is expected: the first word there is
// the record's key (a handle, being an aligned address, never reads so).
bool keyInPlace(void* const* p, std::uint32_t key) {
  // A variable that holds a null handle reads as 0 here and matches no key; the lookup that
  // follows in the destroy calls then refuses it.
  std::uint32_t first = 0;
  std::memcpy(&first, p, sizeof first);
  return first == key;
}

// The scan stops after 65 bytes, so an overlong text is not read to its end: 64 characters give 64
// and pass, 65 or more give 65 and are too long.
bool nameTooLong(const char* name) { return strnlen(name, kNameMax + 1) > kNameMax; }

// Writes up to 65 bytes to out. The callers refuse longer names beforehand, so the cut at 64
// characters shortens no name they pass.
void copyName(char* out, const char* name) {
  const std::size_t n = strnlen(name, kNameMax);
  std::memcpy(out, name, n);
  out[n] = '\0';
}

// Find rule: whole identifiers, except domain and port for domain-port members.
bool findMatch(const Member* m, ZSW_FZS_ZONEMEMBER_TYPE_T type, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id) {
  if (m->Type != type) return false;
  switch (type) {
    case ZSW_ZMT_UNKNOWN:
    case ZSW_ZMT_NODEPORTNAME:
    case ZSW_ZMT_NODEPORTID:
    // Bytes of the identifier that the type does not use are compared too, so a caller should
    // clear the identifier before filling it, or an equal member is not found.
    case ZSW_ZMT_NODENAME: return std::memcmp(&m->Identifier, &id, sizeof id) == 0;
    case ZSW_ZMT_DOMAIN_PORT:
      return m->Identifier.DomainPortID.DomainId == id.DomainPortID.DomainId &&
             m->Identifier.DomainPortID.PortNo == id.DomainPortID.PortNo;
  }
  return false;
}

// Does not look for the member on any zone's list; the caller must have taken it off, or be
// releasing the whole zone.
void freeMember(Member* m) {
  m->Key = 0;
  std::free(m);
}

// Expects that no zoneset lists the zone any more, since the owners are not visited. The members
// go first because the list that holds their pointers is destroyed next.
void freeZone(Zone* z) {
  for (int i = 0; i < z->MemberList->count; ++i) freeMember(static_cast<Member*>(z->MemberList->items[i]));
  zsw_PtrListDestroy(z->MemberList, 0);
  zsw_PtrListDestroy(z->OwnerList, 0);
  z->Key = 0;
  std::free(z);
}

// Only eight zero bytes or eight 0xFF bytes are out of range; a single differing byte is enough to
// pass.
bool isPortNameOutOfRange(const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id) {
  static const std::uint8_t zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  static const std::uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return std::memcmp(id.NodePortName, zeros, 8) == 0 || std::memcmp(id.NodePortName, ones, 8) == 0;
}

}  // namespace

// The null test has to come first, as the key is read through the pointer. A non-null object must
// have at least four readable bytes.
bool isValidObject(const void* object, std::uint32_t key) {
  return object != nullptr && *static_cast<const std::uint32_t*>(object) == key;
}

// A null name is a parameter error, while an empty, overlong or badly spelled one is
// ZSW_ERR_INVALID_NAME. Zoneset names are tested here too, so a change of the rule affects both
// kinds.
ZSW_RESULT_T zsw_ZoneTestName(const char* name) {
  if (name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const std::size_t length = strnlen(name, kNameMax + 1);
  if (length < 1 || length > kNameMax) {
    // The length is capped by strnlen, so a name of 200 characters is traced as 65.
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ZoneTestName", zsw_sprintf("Invalid Name Length: %d", static_cast<int>(length)));
    return ZSW_ERR_INVALID_NAME;
  }
  // strchr would also find the alphabet's own terminator, but the loop ends at length and so never
  // looks up a NUL.
  for (std::size_t i = 0; i < length; ++i) {
    if (std::strchr(zsw_ValidZoneChars, name[i]) == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ZoneTestName", zsw_sprintf("Invalid Name Char:  %c", name[i]));
      return ZSW_ERR_INVALID_NAME;
    }
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ZonesetTestName(const char* name) { return zsw_ZoneTestName(name); }

// Stores only the zone's side of the link; zsw_ZonesetAppendZone fills the zoneset's side. The
// keys are not tested here, so callers pass handles they have already resolved.
ZSW_RESULT_T zsw_ZoneAddOwner(ZSW_FZS_ZONE_T z, ZSW_FZS_ZONESET_T zs) {
  if (z == nullptr || zs == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return zsw_PtrListAddItem(static_cast<Zone*>(z)->OwnerList, zs) != 0 ? ZSW_SUCCESS : ZSW_ERR_FAILED;
}

// remaining may be null and is written only on success. zsw_ZonesetDestroy uses it to see whether
// the zone has just lost its last owner.
ZSW_RESULT_T zsw_ZoneDelOwner(ZSW_FZS_ZONE_T z, ZSW_FZS_ZONESET_T zs, int* remaining) {
  if (z == nullptr || zs == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Zone* zn = static_cast<Zone*>(z);
  if (zsw_PtrListRemoveItem(zn->OwnerList, zs) == 0) return ZSW_ERR_FAILED;
  if (remaining != nullptr) *remaining = zn->OwnerList->count;
  return ZSW_SUCCESS;
}

extern "C" {

// ---- Members -------------------------------------------------------------------------

ZSW_FZS_ZONEMEMBER_T zsw_MemberCreate(ZSW_FZS_ZONEMEMBER_TYPE_T memberType, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T identifier) {
  static constexpr char kFn[] = "zsw_MemberCreate";
  if (memberType == ZSW_ZMT_NODENAME) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Nodename Member not supported.");
    return nullptr;
  }
  if (memberType == ZSW_ZMT_NODEPORTNAME && isPortNameOutOfRange(identifier)) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "NodePortName value out of range");
    return nullptr;
  }
  auto* m = static_cast<Member*>(std::calloc(1, sizeof(Member)));
  if (m == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "calloc failed");
    return nullptr;
  }
  // The new member is on no zone yet. The caller has to release it with zsw_MemberDestroy unless
  // zsw_ZoneAddMember takes it over.
  m->Key = kMemberKey;
  m->Type = memberType;
  m->Identifier = identifier;
  return m;
}

// Meant for a member that is on no zone; a listed one goes through zsw_ZoneDeleteMember, which
// takes it off the list first. The caller's variable is cleared on success, so a second call with
// it is refused.
ZSW_RESULT_T zsw_MemberDestroy(ZSW_FZS_ZONEMEMBER_T* handle) {
  if (handle == nullptr || keyInPlace(handle, kMemberKey)) return ZSW_ERR_INVALID_PARAMETER;
  Member* m = member(*handle);
  if (m == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  freeMember(m);
  *handle = nullptr;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_MemberGetAttr(ZSW_FZS_ZONEMEMBER_T handle, ZSW_FZS_ZONEMEMBER_TYPE_T* memberType,
                               ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* identifier) {
  Member* m = member(handle);
  if (m == nullptr || memberType == nullptr || identifier == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *memberType = m->Type;
  *identifier = m->Identifier;
  return ZSW_SUCCESS;
}

// Changes the record in place, so a zone that lists the member shows the new values at once.
ZSW_RESULT_T zsw_MemberSetAttr(ZSW_FZS_ZONEMEMBER_T handle, ZSW_FZS_ZONEMEMBER_TYPE_T memberType,
                               ZSW_FZS_ZONEMEMBER_IDENTIFIER_T identifier) {
  Member* m = member(handle);
  if (m == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (memberType == ZSW_ZMT_NODENAME) return ZSW_ERR_INVALID_VALUE;
  m->Type = memberType;
  m->Identifier = identifier;
  return ZSW_SUCCESS;
}

// Zero means equal and any other value different; the sign gives no usable order. The keys are not
// tested, so each argument must be null or a real member.
int zsw_MemberCompare(ZSW_FZS_ZONEMEMBER_T member1, ZSW_FZS_ZONEMEMBER_T member2) {
  if (member1 == nullptr && member2 == nullptr) return 0;
  if (member1 == nullptr || member2 == nullptr) return 1;
  const auto* a = static_cast<const Member*>(member1);
  const auto* b = static_cast<const Member*>(member2);
  if (a->Type != b->Type) return 1;
  switch (a->Type) {
    case ZSW_ZMT_UNKNOWN: return std::memcmp(a, b, sizeof(Member));
    case ZSW_ZMT_NODEPORTNAME: return std::memcmp(a->Identifier.NodePortName, b->Identifier.NodePortName, 8);
    case ZSW_ZMT_NODENAME: return std::memcmp(a->Identifier.NodeName, b->Identifier.NodeName, 8);
    case ZSW_ZMT_DOMAIN_PORT:
      return a->Identifier.DomainPortID.DomainId == b->Identifier.DomainPortID.DomainId &&
                     a->Identifier.DomainPortID.PortNo == b->Identifier.DomainPortID.PortNo
                 ? 0
                 : 1;
    // Only the first three bytes count; whatever follows them in the identifier is ignored.
    case ZSW_ZMT_NODEPORTID: return std::memcmp(&a->Identifier.NodePortID, &b->Identifier.NodePortID, 3);
  }
  return 0;
}

// ---- Zones ---------------------------------------------------------------------------

ZSW_FZS_ZONE_T zsw_ZoneCreate(const char* name) {
  // Each failure gives nullptr and the cause appears only in the trace; a null name is not traced
  // at all. The name is checked before anything is allocated.
  static constexpr char kFn[] = "zsw_ZoneCreate";
  if (name == nullptr) return nullptr;
  if (nameTooLong(name)) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid value");
    return nullptr;
  }
  if (zsw_ZoneTestName(name) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid Name");
    return nullptr;
  }
  auto* z = static_cast<Zone*>(std::calloc(1, sizeof(Zone)));
  if (z == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "calloc failed");
    return nullptr;
  }
  if (zsw_PtrListCreate(&z->MemberList) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, " MemberList Create failed");
    std::free(z);
    return nullptr;
  }
  // A failure from here on has to undo the earlier steps by hand: the key is not set yet, so
  // zsw_ZoneDestroy would refuse the half-built zone.
  if (zsw_PtrListCreate(&z->OwnerList) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, " OwnerList Create failed");
    zsw_PtrListDestroy(z->MemberList, 0);
    std::free(z);
    return nullptr;
  }
  z->Key = kZoneKey;
  copyName(z->Name, name);
  z->Type = ZSW_ZT_SOFT;
  return z;
}

ZSW_FZS_ZONE_T zsw_ZoneCreateCopy(ZSW_FZS_ZONE_T originalZone, const char* name) {
  static constexpr char kFn[] = "zsw_ZoneCreateCopy";
  // Members are duplicated, not shared, so that each zone can free its own. The owner list is not
  // copied: the new zone starts outside all zonesets.
  Zone* source = zone(originalZone);
  if (source == nullptr || name == nullptr) return nullptr;
  if (nameTooLong(name)) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid value");
    return nullptr;
  }
  // zsw_ZonesetAddZone refuses a second zone of the same name, so a copy named like its source
  // could not join it there.
  if (std::strcmp(source->Name, name) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Duplicate Names");
    return nullptr;
  }
  ZSW_FZS_ZONE_T copy = zsw_ZoneCreate(name);
  if (copy == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "ZoneCreate failed");
    return nullptr;
  }
  static_cast<Zone*>(copy)->Type = source->Type;
  for (int i = 0; i < source->MemberList->count; ++i) {
    const auto* m = static_cast<const Member*>(source->MemberList->items[i]);
    ZSW_FZS_ZONEMEMBER_T fresh = zsw_MemberCreate(m->Type, m->Identifier);
    if (fresh == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "Member Create failed");
      zsw_ZoneDestroy(&copy);
      return nullptr;
    }
    if (zsw_ZoneAddMember(copy, fresh) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "ZoneAddMember failed");
      // fresh is not on the copy's list at this point, so destroying the copy would not release
      // it.
      zsw_MemberDestroy(&fresh);
      zsw_ZoneDestroy(&copy);
      return nullptr;
    }
  }
  return copy;
}

// Frees the zone together with its members, so member handles obtained from it must not be used
// afterwards.
ZSW_RESULT_T zsw_ZoneDestroy(ZSW_FZS_ZONE_T* handle) {
  if (handle == nullptr || keyInPlace(handle, kZoneKey)) return ZSW_ERR_INVALID_PARAMETER;
  Zone* z = zone(*handle);
  if (z == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // No zoneset keeps a handle to the zone: the last owner goes first.
  while (z->OwnerList->count > 0) {
    void* owner = z->OwnerList->items[z->OwnerList->count - 1];
    // A successful removal takes the pair off both lists and so shortens OwnerList. After a
    // failure the owner is dropped directly, so that the loop can still reach its end.
    if (zsw_ZonesetRemoveZone(owner, z) != ZSW_SUCCESS) zsw_PtrListRemoveItem(z->OwnerList, owner);
  }
  freeZone(z);
  *handle = nullptr;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ZoneGetName(ZSW_FZS_ZONE_T handle, ZSW_FZS_ZONE_NAME_T name) {
  Zone* z = zone(handle);
  if (z == nullptr || name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Copies the whole array, so the caller's buffer must be a full ZSW_FZS_ZONE_NAME_T however
  // short the name is.
  std::memcpy(name, z->Name, sizeof z->Name);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ZoneSetName(ZSW_FZS_ZONE_T handle, const char* name) {
  Zone* z = zone(handle);
  if (z == nullptr || name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (nameTooLong(name)) return ZSW_ERR_INVALID_VALUE;
  if (zsw_ZoneTestName(name) != ZSW_SUCCESS) return ZSW_ERR_INVALID_NAME;
  // Each owner is searched because the name has to be unique in all of them. The search also meets
  // the zone itself: a listed zone given its present name gets ZSW_ERR_ZONE_ALREADY_EXISTS, an
  // unlisted one accepts it.
  for (int i = 0; i < z->OwnerList->count; ++i) {
    if (zsw_ZonesetFindZone(z->OwnerList->items[i], name) != nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ZoneSetName", "Zoneset already contains zone with that name");
      return ZSW_ERR_ZONE_ALREADY_EXISTS;
    }
  }
  copyName(z->Name, name);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ZoneGetType(ZSW_FZS_ZONE_T handle, ZSW_FZS_ZONE_TYPE_T* type) {
  Zone* z = zone(handle);
  if (z == nullptr || type == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *type = z->Type;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ZoneSetType(ZSW_FZS_ZONE_T handle, ZSW_FZS_ZONE_TYPE_T type) {
  Zone* z = zone(handle);
  if (z == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Hard zones enforce by switch port: only domain-port members fit them.
  if (type != ZSW_ZT_SOFT) {
    for (int i = 0; i < z->MemberList->count; ++i)
      if (static_cast<const Member*>(z->MemberList->items[i])->Type != ZSW_ZMT_DOMAIN_PORT) return ZSW_ERR_INVALID_VALUE;
  }
  // Reached only after all members have passed, so a refused change leaves the zone as it was. An
  // empty zone takes any type.
  z->Type = type;
  return ZSW_SUCCESS;
}

// An invalid handle gives 0 and cannot be told from an empty zone.
int zsw_ZoneGetMemberCount(ZSW_FZS_ZONE_T handle) {
  Zone* z = zone(handle);
  return z == nullptr ? 0 : z->MemberList->count;
}

ZSW_RESULT_T zsw_ZoneAddMember(ZSW_FZS_ZONE_T handle, ZSW_FZS_ZONEMEMBER_T memberHandle) {
  Zone* z = zone(handle);
  Member* m = member(memberHandle);
  if (z == nullptr || m == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Duplicates are found by content, so a separate object with an equal identifier is refused too.
  // On success the zone owns the member; after an error it stays with the caller.
  if (zsw_ZoneFindMember(z, m->Type, m->Identifier) != nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ZoneAddMember", "Member already exists in zone");
    return ZSW_ERR_MEMBER_ALREADY_EXISTS;
  }
  if (zsw_PtrListAddItem(z->MemberList, m) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ZoneAddMember", "PtrListAddItem failed");
    return ZSW_ERR_FAILED;
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ZoneDeleteMember(ZSW_FZS_ZONE_T handle, ZSW_FZS_ZONEMEMBER_T* memberHandle) {
  Zone* z = zone(handle);
  if (z == nullptr || memberHandle == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Member* m = member(*memberHandle);
  if (m == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Looks for this very object, not for equal content. An equal member that is not on the list
  // gives ZSW_ERR_MEMBER_NOT_FOUND and is not freed.
  if (zsw_PtrListRemoveItem(z->MemberList, m) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ZoneDeleteMember", "PtrListRemoveItem failed");
    return ZSW_ERR_MEMBER_NOT_FOUND;
  }
  freeMember(m);
  *memberHandle = nullptr;
  return ZSW_SUCCESS;
}

ZSW_FZS_ZONEMEMBER_T zsw_ZoneFindMember(ZSW_FZS_ZONE_T handle, ZSW_FZS_ZONEMEMBER_TYPE_T memberType,
                                       ZSW_FZS_ZONEMEMBER_IDENTIFIER_T identifier) {
  Zone* z = zone(handle);
  if (z == nullptr) return nullptr;
  for (int i = 0; i < z->MemberList->count; ++i) {
    auto* m = static_cast<Member*>(z->MemberList->items[i]);
    if (findMatch(m, memberType, identifier)) return m;
  }
  return nullptr;
}

// Valid indexes run from 0 to the count less one. The handle still belongs to the zone, and after
// a removal the same index may name another member.
ZSW_FZS_ZONEMEMBER_T zsw_ZoneListMembers(ZSW_FZS_ZONE_T handle, int index) {
  Zone* z = zone(handle);
  if (z == nullptr) return nullptr;
  if (index < 0 || index >= z->MemberList->count) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ZoneListMembers", "Index out of range");
    return nullptr;
  }
  return z->MemberList->items[index];
}

// ---- Zonesets ------------------------------------------------------------------------

ZSW_FZS_ZONESET_T zsw_ZonesetCreate(const char* name) {
  static constexpr char kFn[] = "zsw_ZonesetCreate";
  if (name == nullptr) return nullptr;
  if (nameTooLong(name)) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid value");
    return nullptr;
  }
  if (zsw_ZonesetTestName(name) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid Name");
    return nullptr;
  }
  auto* zs = static_cast<Zoneset*>(std::calloc(1, sizeof(Zoneset)));
  if (zs == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "calloc failed");
    return nullptr;
  }
  if (zsw_PtrListCreate(&zs->ZoneList) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, " PtrList Create failed");
    std::free(zs);
    return nullptr;
  }
  // Key and name are set once nothing can fail any more, as in zsw_ZoneCreate.
  zs->Key = kZonesetKey;
  copyName(zs->Name, name);
  return zs;
}

ZSW_FZS_ZONESET_T zsw_ZonesetCreateCopy(ZSW_FZS_ZONESET_T originalZoneset, const char* name) {
  static constexpr char kFn[] = "zsw_ZonesetCreateCopy";
  // The zones are shared, not duplicated: each gains the copy as a further owner, so a later
  // change to a zone shows in both zonesets.
  Zoneset* source = zoneset(originalZoneset);
  if (source == nullptr || name == nullptr) return nullptr;
  if (nameTooLong(name)) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Invalid value");
    return nullptr;
  }
  if (std::strcmp(source->Name, name) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Duplicate Names");
    return nullptr;
  }
  ZSW_FZS_ZONESET_T copy = zsw_ZonesetCreate(name);
  if (copy == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "ZonesetCreate failed");
    return nullptr;
  }
  for (int i = 0; i < source->ZoneList->count; ++i) {
    if (zsw_ZonesetAddZone(copy, source->ZoneList->items[i]) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "zsw_ZonesetAddZone failed");
      // The zones added so far still have the source as an owner, so this drops the copy's links
      // and frees none of them.
      zsw_ZonesetDestroy(&copy);
      return nullptr;
    }
  }
  return copy;
}

ZSW_RESULT_T zsw_ZonesetDestroy(ZSW_FZS_ZONESET_T* handle) {
  if (handle == nullptr || keyInPlace(handle, kZonesetKey)) return ZSW_ERR_INVALID_PARAMETER;
  Zoneset* zs = zoneset(*handle);
  if (zs == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  for (int i = 0; i < zs->ZoneList->count; ++i) {
    auto* z = static_cast<Zone*>(zs->ZoneList->items[i]);
    int remaining = 1;
    // A zone owned by two zonesets leaves 1 when the first is destroyed and lives on; with the
    // second it leaves 0 and is freed, and handles to it end there. ZoneList itself does not
    // change in this loop, so the index stays right.
    if (zsw_ZoneDelOwner(z, zs, &remaining) == ZSW_SUCCESS && remaining == 0) freeZone(z);
  }
  zsw_PtrListDestroy(zs->ZoneList, 0);
  zs->Key = 0;
  std::free(zs);
  *handle = nullptr;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ZonesetGetName(ZSW_FZS_ZONESET_T handle, ZSW_FZS_ZONESET_NAME_T name) {
  Zoneset* zs = zoneset(handle);
  if (zs == nullptr || name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memcpy(name, zs->Name, sizeof zs->Name);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ZonesetSetName(ZSW_FZS_ZONESET_T handle, const char* name) {
  Zoneset* zs = zoneset(handle);
  if (zs == nullptr || name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (nameTooLong(name)) return ZSW_ERR_INVALID_VALUE;
  if (zsw_ZonesetTestName(name) != ZSW_SUCCESS) return ZSW_ERR_INVALID_NAME;
  copyName(zs->Name, name);
  return ZSW_SUCCESS;
}

int zsw_ZonesetGetZoneCount(ZSW_FZS_ZONESET_T handle) {
  Zoneset* zs = zoneset(handle);
  return zs == nullptr ? 0 : zs->ZoneList->count;
}

ZSW_RESULT_T zsw_ZonesetAddZone(ZSW_FZS_ZONESET_T handle, ZSW_FZS_ZONE_T zoneHandle) {
  Zoneset* zs = zoneset(handle);
  Zone* z = zone(zoneHandle);
  if (zs == nullptr || z == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Adding the same zone twice is refused here as well, because its own name is found.
  if (zsw_ZonesetFindZone(zs, z->Name) != nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ZonesetAddZone", "Zoneset already contains zone");
    return ZSW_ERR_ZONE_ALREADY_EXISTS;
  }
  return zsw_ZonesetAppendZone(handle, zoneHandle);
}

ZSW_RESULT_T zsw_ZonesetAppendZone(ZSW_FZS_ZONESET_T handle, ZSW_FZS_ZONE_T zoneHandle) {
  static constexpr char kFn[] = "zsw_ZonesetAddZone";
  Zoneset* zs = zoneset(handle);
  Zone* z = zone(zoneHandle);
  if (zs == nullptr || z == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_PtrListAddItem(zs->ZoneList, z) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "PtrListAddItem failed");
    return ZSW_ERR_FAILED;
  }
  // Both lists have to agree, so the zone is taken off again when its side of the link cannot be
  // stored.
  if (zsw_ZoneAddOwner(z, zs) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "ZoneAddOwner failed");
    zsw_PtrListRemoveItem(zs->ZoneList, z);
    return ZSW_ERR_FAILED;
  }
  return ZSW_SUCCESS;
}

// The zone lives on even if this was its last owner, unlike in zsw_ZonesetDestroy; the caller must
// then destroy it or add it to another zoneset.
ZSW_RESULT_T zsw_ZonesetRemoveZone(ZSW_FZS_ZONESET_T handle, ZSW_FZS_ZONE_T zoneHandle) {
  static constexpr char kFn[] = "zsw_ZonesetRemoveZone";
  Zoneset* zs = zoneset(handle);
  Zone* z = zone(zoneHandle);
  if (zs == nullptr || z == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_PtrListRemoveItem(zs->ZoneList, z) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "PtrListRemoveItem failed");
    return ZSW_ERR_MEMBER_NOT_FOUND;
  }
  if (zsw_ZoneDelOwner(z, zs, nullptr) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "ZoneDelOwner failed");
    return ZSW_ERR_FAILED;
  }
  return ZSW_SUCCESS;
}

// The match is exact, including case, and the first zone in list order wins. The result still
// belongs to the library, not to the caller.
ZSW_FZS_ZONE_T zsw_ZonesetFindZone(ZSW_FZS_ZONESET_T handle, const char* name) {
  Zoneset* zs = zoneset(handle);
  if (zs == nullptr || name == nullptr || nameTooLong(name)) return nullptr;
  for (int i = 0; i < zs->ZoneList->count; ++i) {
    auto* z = static_cast<Zone*>(zs->ZoneList->items[i]);
    if (std::strcmp(z->Name, name) == 0) return z;
  }
  return nullptr;
}

// Works like zsw_ZoneListMembers: the zone is not copied and gains no owner by being returned.
ZSW_FZS_ZONE_T zsw_ZonesetListZones(ZSW_FZS_ZONESET_T handle, int index) {
  Zoneset* zs = zoneset(handle);
  if (zs == nullptr) return nullptr;
  if (index < 0 || index >= zs->ZoneList->count) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ZonesetListZones", "Index out of range");
    return nullptr;
  }
  return zs->ZoneList->items[index];
}

}  // extern "C"
