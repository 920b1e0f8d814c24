/*
 * Sets the exact byte layout of the zoning messages and declares the calls that read and change
 * zoning through them. Each message is the common header, a sub-command, an optional body and a
 * trailing sum. Request and reply often share one struct, so some fields matter in one direction
 * only. List messages carry a starting index, a count and an end flag, so a long list is read in
 * several exchanges, and the take functions gather the pieces. The change messages split long
 * lists in a similar way.
 */
#pragma once
// Zoning over the utility messages of the older platform: fixed-size
// requests of command 48 with a zoning sub-command, lists in batches, and a
// zoneset written by sending what differs from the switch's. Lists are heap
// blocks the caller releases with zsw_libFreeMemory; after a failure nothing
// is handed out.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_utmsg.h"

#pragma pack(push, 1)
// A zone or zoneset name as it travels.
typedef struct zsw_zone_name_s {
  // A name of 64 characters fills the array and leaves no room for a NUL, so name has to be read
  // through length and not as a C string.
  std::uint8_t length;
  std::uint8_t stagedForDeletion;
  std::uint8_t reserved[2];
  char name[64];
} ZoneName;
// type 1 port name, 2 domain and port, 3 port address, 4 node name.
typedef struct zsw_zone_member_s {
  std::uint8_t type;
  std::uint8_t reserved[3];
  // Eight bytes fit the longest forms, the port and node names. The shorter forms use only part of
  // them, so type has to be known before id can be read or compared.
  std::uint8_t id[8];
} ZoneMember;

typedef struct zsw_ezone_zoneset_entry_s {
  ZSW_BE32 numZones;
  ZoneName name;
} ZSW_EZONE_ZONESET_ENTRY_T;
typedef struct zsw_ezone_zone_entry_s {
  ZSW_BE32 numMembers;
  ZoneName name;
} ZSW_EZONE_ZONE_ENTRY_T;

typedef struct zsw_ezone_get_zonesets_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  // The index is one byte, so a batch cannot start beyond entry 255.
  std::uint8_t startingZoneSetIndex;
  // One byte can claim up to 255 entries while the array below holds six. A reply claiming 200
  // must not be walked past the sixth.
  std::uint8_t numZoneSets;
  std::uint8_t endOfData;
  std::uint8_t reserved;
  ZSW_EZONE_ZONESET_ENTRY_T zoneSets[6];
  // These three bytes put status at 459, the last byte of its four-byte word, and sum at 460.
  std::uint8_t reserved2[3];
  std::uint8_t status;
  ZSW_BE32 sum;
} ZSW_EZONE_GET_ZONESETS_REQ_T;
typedef ZSW_EZONE_GET_ZONESETS_REQ_T ZSW_EZONE_GET_ZONESETS_RET_T;

typedef struct zsw_ezone_get_zonelist_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZoneName zoneSetName;
  std::uint8_t startingZoneIndex;
  std::uint8_t numZones;
  std::uint8_t endOfData;
  std::uint8_t reserved;
  // The zoneset name in front takes 68 bytes, so five entries travel here instead of six. A sixth
  // would bring the message to 532 bytes, above the 508 of the largest messages in this group.
  ZSW_EZONE_ZONE_ENTRY_T zones[5];
  std::uint8_t reserved2[3];
  std::uint8_t status;
  ZSW_BE32 sum;
} ZSW_EZONE_GET_ZONELIST_REQ_T;
typedef ZSW_EZONE_GET_ZONELIST_REQ_T ZSW_EZONE_GET_ZONELIST_RET_T;

typedef struct zsw_ezone_get_memberlist_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZoneName zoneName;
  // Two bytes, unlike the one-byte index of the zoneset and zone lists, so member lists can run
  // past 255.
  ZSW_BE16 startingMemberIndex;
  std::uint8_t numMembers;
  // Status stands before the array here, at 91, and not next to the sum as in the other list
  // replies. Code shared between list readers cannot assume one position.
  std::uint8_t status;
  std::uint8_t endOfData;
  std::uint8_t reserved[3];
  ZoneMember members[34];
  ZSW_BE32 sum;
} ZSW_EZONE_GET_MEMBERLIST_REQ_T;
typedef ZSW_EZONE_GET_MEMBERLIST_REQ_T ZSW_EZONE_GET_MEMBERLIST_RET_T;

// Nothing but header, sub-command and sum. Several typedefs below reuse it for messages with no
// body, so adding a field here changes those as well.
typedef struct zsw_ezone_get_active_req_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZSW_BE32 sum;
} ZSW_EZONE_GET_ACTIVE_REQ_T;
// At 100 bytes the reply outgrows its 24-byte request, so the two need separate buffers.
typedef struct zsw_ezone_get_active_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZSW_BE32 numZones;
  ZoneName zoneSetName;
  std::uint8_t reserved[3];
  std::uint8_t status;
  ZSW_BE32 sum;
} ZSW_EZONE_GET_ACTIVE_RET_T;

// Create, activate, deactivate and delete: one zoneset by name.
typedef struct zsw_ezone_zoneset_s {
  ZSW_UTILMSG_HDR_T header;
  // The four operations share one layout, so this value alone tells a create from a delete.
  ZSW_BE32 sub_cmd;
  ZoneName zoneSetName;
  std::uint8_t reserved[3];
  std::uint8_t status;
  ZSW_BE32 sum;
} ZSW_EZONE_ADD_ZONESET_REQ_T;
typedef ZSW_EZONE_ADD_ZONESET_REQ_T ZSW_EZONE_ADD_ZONESET_RET_T;
typedef ZSW_EZONE_ADD_ZONESET_REQ_T ZSW_EZONE_ACTIVATE_ZS_REQ_T;
typedef ZSW_EZONE_ADD_ZONESET_REQ_T ZSW_EZONE_DEACTIVATE_ZS_REQ_T;
typedef ZSW_EZONE_ADD_ZONESET_REQ_T ZSW_EZONE_DEL_ZONESET_REQ_T;

typedef struct zsw_ezone_chg_zonelist_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZoneName zoneSetName;
  // These are bare names of 68 bytes, without the counts that list replies carry. Fourteen zones
  // need three messages, holding 6, 6 and 2.
  ZoneName zones[6];
  ZSW_BE32 numZones;
  std::uint8_t endOfZones;
  std::uint8_t status;
  std::uint8_t seqNum;
  std::uint8_t reserved;
  ZSW_BE32 sum;
} ZSW_EZONE_CHG_ZONELIST_REQ_T;
typedef ZSW_EZONE_CHG_ZONELIST_REQ_T ZSW_EZONE_CHG_ZONELIST_RET_T;

typedef struct zsw_ezone_chg_memberlist_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZoneName zoneName;
  // 34 members of 12 bytes take 408 bytes, the same as six zone names, so the count, end flag,
  // status and sequence number sit at the same offsets as in the zone list change. 35 members need
  // two messages.
  ZoneMember members[34];
  ZSW_BE32 numMembers;
  std::uint8_t endOfMembers;
  std::uint8_t status;
  std::uint8_t seqNum;
  std::uint8_t reserved;
  ZSW_BE32 sum;
} ZSW_EZONE_CHG_MEMBERLIST_REQ_T;
typedef ZSW_EZONE_CHG_MEMBERLIST_REQ_T ZSW_EZONE_CHG_MEMBERLIST_RET_T;

typedef struct zsw_ezone_delete_zoning_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t typeOfDelete;
  std::uint8_t reserved[2];
  std::uint8_t status;
  ZSW_BE32 sum;
} ZSW_EZONE_DELETE_ZONING_REQ_T;
typedef ZSW_EZONE_DELETE_ZONING_REQ_T ZSW_EZONE_DELETE_ZONING_RET_T;

typedef struct zsw_ezone_set_default_zoning_req_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t unzonedDevicesCommunicate;
  // Padding only: byte 23, which holds status in the delete and commit replies, means nothing
  // here.
  std::uint8_t reserved[3];
  ZSW_BE32 sum;
} ZSW_EZONE_SET_DEFAULT_ZONING_REQ_T;
// Sizes swap between the two operations: a set sends 28 bytes and receives 24, a get sends 24 and
// receives 28.
typedef ZSW_EZONE_GET_ACTIVE_REQ_T ZSW_EZONE_SET_DEFAULT_ZONING_RET_T;
typedef ZSW_EZONE_GET_ACTIVE_REQ_T ZSW_EZONE_GET_DEFAULT_ZONING_REQ_T;
typedef ZSW_EZONE_SET_DEFAULT_ZONING_REQ_T ZSW_EZONE_GET_DEFAULT_ZONING_RET_T;

typedef ZSW_EZONE_GET_ACTIVE_REQ_T ZSW_EZONE_COMMIT_STAGED_ZONING_REQ_T;
typedef struct zsw_ezone_commit_staged_zoning_ret_s {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t reserved[3];
  std::uint8_t status;
  ZSW_BE32 sum;
} ZSW_EZONE_COMMIT_STAGED_ZONING_RET_T;
#pragma pack(pop)

// The layouts must match what the switch expects, so an edit that shifts a field stops the build
// here instead of sending misplaced bytes.
static_assert(sizeof(ZoneName) == 68 && offsetof(ZoneName, name) == 4);
static_assert(sizeof(ZoneMember) == 12 && offsetof(ZoneMember, id) == 4);
static_assert(sizeof(ZSW_EZONE_GET_ZONESETS_REQ_T) == 464 && offsetof(ZSW_EZONE_GET_ZONESETS_REQ_T, zoneSets) == 24);
static_assert(offsetof(ZSW_EZONE_GET_ZONESETS_REQ_T, status) == 459);
static_assert(sizeof(ZSW_EZONE_GET_ZONELIST_REQ_T) == 460 && offsetof(ZSW_EZONE_GET_ZONELIST_REQ_T, zones) == 92);
static_assert(offsetof(ZSW_EZONE_GET_ZONELIST_REQ_T, startingZoneIndex) == 88 &&
              offsetof(ZSW_EZONE_GET_ZONELIST_REQ_T, status) == 455);
static_assert(sizeof(ZSW_EZONE_GET_MEMBERLIST_REQ_T) == 508 && offsetof(ZSW_EZONE_GET_MEMBERLIST_REQ_T, members) == 96);
static_assert(offsetof(ZSW_EZONE_GET_MEMBERLIST_REQ_T, status) == 91 &&
              offsetof(ZSW_EZONE_GET_MEMBERLIST_REQ_T, endOfData) == 92);
// 24 bytes less the sub-command and sum leaves 16 for the header. The offsets checked here all
// rest on that size.
static_assert(sizeof(ZSW_EZONE_GET_ACTIVE_REQ_T) == 24 && sizeof(ZSW_EZONE_GET_ACTIVE_RET_T) == 100);
static_assert(offsetof(ZSW_EZONE_GET_ACTIVE_RET_T, zoneSetName) == 24 && offsetof(ZSW_EZONE_GET_ACTIVE_RET_T, status) == 95);
static_assert(sizeof(ZSW_EZONE_ADD_ZONESET_REQ_T) == 96 && offsetof(ZSW_EZONE_ADD_ZONESET_REQ_T, status) == 91);
static_assert(sizeof(ZSW_EZONE_CHG_ZONELIST_REQ_T) == 508 && offsetof(ZSW_EZONE_CHG_ZONELIST_REQ_T, numZones) == 496);
static_assert(offsetof(ZSW_EZONE_CHG_ZONELIST_REQ_T, status) == 501 && offsetof(ZSW_EZONE_CHG_ZONELIST_REQ_T, seqNum) == 502);
static_assert(sizeof(ZSW_EZONE_CHG_MEMBERLIST_REQ_T) == 508 &&
              offsetof(ZSW_EZONE_CHG_MEMBERLIST_REQ_T, numMembers) == 496);
static_assert(offsetof(ZSW_EZONE_CHG_MEMBERLIST_REQ_T, status) == 501);
static_assert(sizeof(ZSW_EZONE_DELETE_ZONING_REQ_T) == 28 && offsetof(ZSW_EZONE_DELETE_ZONING_REQ_T, status) == 23);
static_assert(sizeof(ZSW_EZONE_SET_DEFAULT_ZONING_REQ_T) == 28 &&
              offsetof(ZSW_EZONE_SET_DEFAULT_ZONING_REQ_T, unzonedDevicesCommunicate) == 20);
static_assert(sizeof(ZSW_EZONE_SET_DEFAULT_ZONING_RET_T) == 24);
static_assert(sizeof(ZSW_EZONE_COMMIT_STAGED_ZONING_RET_T) == 28 &&
              offsetof(ZSW_EZONE_COMMIT_STAGED_ZONING_RET_T, status) == 23);

// Decoders of what a switch sends: a name is its first length characters
// (at most 64) and a NUL in out (65 characters); a member of type 1 to 4 is
// decoded (false for any other type).
void zsw_umNameFromRecord(const ZoneName& record, char* out);
// The result must be checked before type and id are used, since the type byte can hold values
// outside the four known kinds.
bool zsw_umMemberFromRecord(const ZoneMember& record, ZSW_FZS_ZONEMEMBER_TYPE_T* type,
                            ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* id);
// The names of one list batch appended to list (65-character slots): the
// count claimed is held to the batch array. *filled is how many came.
ZSW_RESULT_T zsw_umTakeZonesetBatch(const ZSW_EZONE_GET_ZONESETS_RET_T& reply, char** list, int* count, int* filled);
// count runs on across batches while filled covers this one alone: with 5 names held, a batch of 3
// gives 8 and 3. list is passed by address so the block can be replaced as it grows.
ZSW_RESULT_T zsw_umTakeZoneBatch(const ZSW_EZONE_GET_ZONELIST_RET_T& reply, char** list, int* count, int* filled);

ZSW_RESULT_T zsw_umGetZonesetList(ZSW_CONNECTION_T* connection, int* count, ZSW_FZS_ZONESET_NAME_T** names);
ZSW_RESULT_T zsw_umGetZonesetZoneList(ZSW_CONNECTION_T* connection, const char* zoneset, int* count,
                                      ZSW_FZS_ZONE_NAME_T** names);
ZSW_RESULT_T zsw_umGetZoneList(ZSW_CONNECTION_T* connection, int* count, ZSW_FZS_ZONE_NAME_T** names);
// The two arrays run in parallel, types[i] describing ids[i], and are separate blocks that both
// have to be released.
ZSW_RESULT_T zsw_umGetZoneMemberList(ZSW_CONNECTION_T* connection, const char* zone, int* count,
                                     ZSW_FZS_ZONEMEMBER_TYPE_T** types, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T** ids);
// No size is passed, so name must have room for 65 characters, the longest name and its NUL.
ZSW_RESULT_T zsw_umGetActiveZonesetName(ZSW_CONNECTION_T* connection, char* name);
// The answer is in active; the return value tells only whether it could be obtained.
ZSW_RESULT_T zsw_umIsZoneActive(ZSW_CONNECTION_T* connection, const char* zone, bool* active);
ZSW_RESULT_T zsw_umGetZoneType(ZSW_CONNECTION_T* connection, const char* zone, ZSW_FZS_ZONE_TYPE_T* type);
// Null name: the active zoneset.
ZSW_RESULT_T zsw_umGetZoneset(ZSW_CONNECTION_T* connection, const char* name, ZSW_FZS_ZONESET_T* out);
ZSW_RESULT_T zsw_umAddZoneset(ZSW_CONNECTION_T* connection, ZSW_FZS_ZONESET_T zoneset);
ZSW_RESULT_T zsw_umUpdateZone(ZSW_CONNECTION_T* connection, ZSW_FZS_ZONE_T zone);
ZSW_RESULT_T zsw_umCreateZoneset(ZSW_CONNECTION_T* connection, const char* zoneset);
// The commit request has no body, so staged changes cannot be picked out by name.
ZSW_RESULT_T zsw_umCommitActiveZonesetChanges(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_umCancelActiveZonesetChanges(ZSW_CONNECTION_T* connection);
// count applies to both arrays, which must be equally long.
ZSW_RESULT_T zsw_umAddZoneMembers(ZSW_CONNECTION_T* connection, const char* zone, int count,
                                  const ZSW_FZS_ZONEMEMBER_TYPE_T* types, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids);
ZSW_RESULT_T zsw_umRemoveZoneMembers(ZSW_CONNECTION_T* connection, const char* zone, int count,
                                     const ZSW_FZS_ZONEMEMBER_TYPE_T* types,
                                     const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids);
// Equality of the older platform: same type (at most 4); domain and port,
// the three address bytes, or all eight identifier bytes.
bool zsw_umCompareZoneMembers(ZSW_FZS_ZONEMEMBER_TYPE_T typeA, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& a,
                              ZSW_FZS_ZONEMEMBER_TYPE_T typeB, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& b);
// The zone comes first and the zoneset second. Both are plain strings, so the compiler will not
// notice a swap.
ZSW_RESULT_T zsw_umAddZone(ZSW_CONNECTION_T* connection, const char* zone, const char* zoneset);
ZSW_RESULT_T zsw_umRemoveZone(ZSW_CONNECTION_T* connection, const char* zone, const char* zoneset);
ZSW_RESULT_T zsw_umRemoveZoneset(ZSW_CONNECTION_T* connection, const char* zoneset);
ZSW_RESULT_T zsw_umActivateZoneset(ZSW_CONNECTION_T* connection, const char* zoneset);
// The message has a field for a zoneset name but the caller supplies none, as only the active
// zoneset can be meant.
ZSW_RESULT_T zsw_umDeactivateZoneset(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_umClearZoneDB(ZSW_CONNECTION_T* connection);
// Default zoning: what devices outside every zone may do (ALL or NONE);
// these replies carry no status.
ZSW_RESULT_T zsw_umGetDefaultZoneMode(ZSW_CONNECTION_T* connection, ZSW_DEF_ZONE_MODE_T* mode);
// As the reply gives no verdict, reading the mode back with zsw_umGetDefaultZoneMode is the way to
// confirm a change.
ZSW_RESULT_T zsw_umSetDefaultZoneMode(ZSW_CONNECTION_T* connection, ZSW_DEF_ZONE_MODE_T mode);
