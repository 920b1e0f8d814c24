/*
 * Fixes the byte layout of the records that gateway queries hand out and declares the calls that
 * fill or use them. A query takes a switch handle and a slot number and returns a count and one
 * block of records, while the add and remove calls name an entry by initiator name or target
 * identity. The identity records tie the lists together: a presented target maps to a target
 * identity, and a LUN mask joins one initiator identity, one target identity and a LUN number. The
 * records are packed to single bytes, so field order and widths are part of the interface.
 */
#pragma once
// Public records and entry points of the iSCSI gateway blades: the
// initiators they know, the Fibre Channel targets and LUNs they see, the
// targets they present and the LUN masks between them.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"

// The fixed 32-bit base keeps this enum four bytes wide inside the packed records; the other enums
// here do the same.
typedef enum zsw_initiator_type_e : std::int32_t {
  ZSW_ITYPE_UNKNOWN = 0,
  ZSW_ITYPE_ISCSI = 1,
  ZSW_ITYPE_OTHER = 255,
} ZSW_INITIATOR_TYPE_T;

typedef enum zsw_initiator_status_e : std::int32_t {
  ZSW_ISTATUS_UNKNOWN = 0,
  ZSW_ISTATUS_NOTAVAILABLE = 1,
  ZSW_ISTATUS_LOGGEDIN = 2,
  ZSW_ISTATUS_LOGGEDOUT = 3,
  ZSW_ISTATUS_RECOVERY = 4,
  ZSW_ISTATUS_OTHER = 255,
} ZSW_INITIATOR_STATUS_T;

typedef enum zsw_initiator_ostype_e : std::int32_t {
  ZSW_IOSTYPE_UNKNOWN = 0,
  ZSW_IOSTYPE_WINDOWS = 1,
  ZSW_IOSTYPE_OTHER = 255,
} ZSW_INITIATOR_OSTYPE_T;

typedef enum zsw_target_type_e : std::int32_t {
  ZSW_TARGETTYPE_UNKNOWN = 0,
  ZSW_TARGETTYPE_ISCSI = 1,
  ZSW_TARGETTYPE_FC = 2,
  ZSW_TARGETTYPE_OTHER = 255,
} ZSW_TARGET_TYPE_T;

typedef enum zsw_target_state_e : std::int32_t {
  ZSW_TARGETSTATE_UNKNOWN = 0,
  ZSW_TARGETSTATE_ONLINE = 1,
  ZSW_TARGETSTATE_OFFLINE = 2,
  ZSW_TARGETSTATE_OTHER = 255,
} ZSW_TARGET_STATE_T;

typedef enum zsw_lun_state_e : std::int32_t {
  ZSW_LUNSTATE_UNKNOWN = 0,
  ZSW_LUNSTATE_ONLINE = 1,
  ZSW_LUNSTATE_OFFLINE = 2,
  ZSW_LUNSTATE_OTHER = 255,
} ZSW_LUN_STATE_T;

// One byte more than the 8, 16 and 4 characters of the SCSI inquiry fields, which leaves room for
// a terminator.
typedef char ZSW_LUN_VENDORID_T[9];
typedef char ZSW_LUN_PRODUCTID_T[17];
typedef char ZSW_LUN_REVISION_T[5];
// Holds up to 100 characters and a terminator.
typedef char ZSW_INITIATOR_SECRET_T[101];

#pragma pack(push, 1)
// Check Type before reading Details, since the union has an arm for iSCSI initiators only.
typedef struct zsw_initiator_s {
  ZSW_INITIATOR_TYPE_T Type;
  ZSW_INITIATOR_STATUS_T Status;
  ZSW_INITIATOR_OSTYPE_T OSType;
  std::int32_t Portal;
  union {
    struct {
      ZSW_STRING_T Name;
      ZSW_STRING_T Alias;
      ZSW_STRING_T IPAddress;
      ZSW_BOOLEAN_T ChapEnabled;
    } iSCSI;
  } Details;
} ZSW_INITIATOR_T;

typedef struct zsw_lun_s {
  std::int32_t Number;
  ZSW_LUN_VENDORID_T VendorID;
  ZSW_LUN_PRODUCTID_T ProductID;
  ZSW_LUN_REVISION_T Revision;
  std::int32_t Size;
  ZSW_LUN_STATE_T State;
  std::int32_t Portal;
} ZSW_LUN_T;

// LunCount is the number of records that Luns points to. With packing, Luns starts at offset 35,
// so take its value through the record and not through a pointer to the field.
typedef struct zsw_target_s {
  ZSW_TARGET_TYPE_T Type;
  ZSW_TARGET_STATE_T State;
  std::int32_t Portal;
  union {
    struct {
      ZSW_WWN_T NodeName;
      ZSW_WWN_T PortName;
      ZSW_FCADDR_T PortID;
    } FC;
  } Details;
  std::int32_t LunCount;
  ZSW_LUN_T* Luns;  // into the same block as the targets; its size follows the build
} ZSW_TARGET_T;

// Carries both world wide names and no port address, unlike the target record itself.
typedef struct zsw_target_id_s {
  ZSW_TARGET_TYPE_T Type;
  union {
    struct {
      ZSW_WWN_T NodeName;
      ZSW_WWN_T PortName;
    } FC;
  } Value;
} ZSW_TARGET_ID_T;

typedef struct zsw_inititator_id_s {
  ZSW_INITIATOR_TYPE_T Type;
  union {
    struct {
      ZSW_STRING_T Name;
    } iSCSI;
  } Value;
} ZSW_INITIATOR_ID_T;

typedef struct zsw_presented_target_s {
  ZSW_TARGET_TYPE_T Type;
  std::int32_t Portal;
  union {
    struct {
      ZSW_STRING_T Name;
      ZSW_STRING_T IPAddress;
      ZSW_BOOLEAN_T ChapEnabled;
    } iSCSI;
  } Details;
  // The identity of the target behind this presented one, in the same form that a LUN mask uses.
  ZSW_TARGET_ID_T MapToIdentity;
} ZSW_PRESENTED_TARGET_T;

typedef struct zsw_lunmask_s {
  ZSW_INITIATOR_ID_T InitiatorID;
  ZSW_TARGET_ID_T TargetID;
  std::int32_t LunNumber;
  ZSW_LUN_VENDORID_T LunVendor;
} ZSW_LUNMASK_T;
#pragma pack(pop)
// 16 bytes of header, three 256-byte texts and a 4-byte flag make 788. These checks stop the build
// when a changed field would shift the layout for existing callers.
static_assert(sizeof(ZSW_INITIATOR_T) == 788 && offsetof(ZSW_INITIATOR_T, Details) == 16);
static_assert(sizeof(ZSW_LUN_T) == 47 && offsetof(ZSW_LUN_T, Size) == 35);
// Only offsets are checked here, because the size of the pointer at the end depends on the build:
// 39 bytes in all with 32-bit pointers, 43 with 64-bit ones.
static_assert(offsetof(ZSW_TARGET_T, LunCount) == 31 && offsetof(ZSW_TARGET_T, Luns) == 35);
static_assert(sizeof(ZSW_TARGET_ID_T) == 20 && sizeof(ZSW_INITIATOR_ID_T) == 260);
static_assert(sizeof(ZSW_PRESENTED_TARGET_T) == 544 && offsetof(ZSW_PRESENTED_TARGET_T, MapToIdentity) == 524);
// The two identities take 260 + 20 bytes, so the LUN number starts at 280; with its 4 bytes and
// the 9-byte vendor text the record ends at 293.
static_assert(sizeof(ZSW_LUNMASK_T) == 293 && offsetof(ZSW_LUNMASK_T, LunNumber) == 280);

extern "C" {
// Lists are one block each, released with zsw_libFreeMemory (the targets'
// LUN records live in the targets' block).
ZV_EXPORT ZSW_RESULT_T zsw_gwGetInitiators(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pCount,
                                           ZSW_INITIATOR_T** ppInitiators);
ZV_EXPORT ZSW_RESULT_T zsw_gwAddISCSIInitiator(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* name,
                                               ZSW_INITIATOR_OSTYPE_T osType, ZSW_BOOLEAN_T chapEnabled,
                                               const char* secret);
ZV_EXPORT ZSW_RESULT_T zsw_gwRemoveISCSIInitiator(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* name);
ZV_EXPORT ZSW_RESULT_T zsw_gwGetTargets(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pCount,
                                        ZSW_TARGET_T** ppTargets);
ZV_EXPORT ZSW_RESULT_T zsw_gwGetPresentedTargets(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pCount,
                                                 ZSW_PRESENTED_TARGET_T** ppTargets);
ZV_EXPORT ZSW_RESULT_T zsw_gwGetLunMaskEntries(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pCount,
                                               ZSW_LUNMASK_T** ppMasks);
ZV_EXPORT ZSW_RESULT_T zsw_gwAddISCSILunMask(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* initiatorName,
                                             const ZSW_TARGET_ID_T* pTargetIdentifier, int lunNumber);
ZV_EXPORT ZSW_RESULT_T zsw_gwRemoveISCSILunMask(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* initiatorName,
                                                const ZSW_TARGET_ID_T* pTargetIdentifier, int lunNumber);
}

// The count texts of the gateway tables (initiators, targets, LUN totals,
// masks): a whole number 0 .. 4096, else -1.
int zsw_gwReadCount(const char* text);
