/*
 * Fixes the binary contract with the driver library: fixed-width scalars, byte-packed records
 * whose sizes are checked at compile time, and a single macro table of entry points. The table is
 * expanded with different X macros, here once into function pointer types and once into slot
 * numbers, and in ildapi.h into wrapper prototypes. A row therefore changes the type, the slot and
 * the wrapper together. Row order is significant, since it alone decides the slot numbers.
 */
#pragma once
// The low-level iSCSI driver library's call interface as this system binds
// it: its scalar types, the records that cross it, and the type of each of
// its 61 entry points in table order. The simulating library of the tests
// implements the same declarations. Pointers are the lane's own (4 bytes in
// the deliverable); every record is packed and pinned.
#include <cstddef>
#include <cstdint>

typedef std::int8_t ILD_INT8;
typedef std::uint8_t ILD_UINT8;
typedef std::uint8_t ILD_BOOLEAN;
typedef std::int16_t ILD_INT16;
typedef std::uint16_t ILD_UINT16;
typedef std::int32_t ILD_INT32;
typedef std::uint32_t ILD_UINT32;
typedef std::int64_t ILD_INT64;
typedef std::uint64_t ILD_UINT64;
// A four-byte integer at either pointer width, not a pointer. ILDMGT_HANDLE and ILD_UINT32 are the
// same underlying type, so exchanging a handle with an index or an options argument compiles
// silently.
typedef std::uint32_t ILD_HANDLE;
typedef std::uint32_t ILDMGT_HANDLE;
// The one scalar here whose size follows the build. None of the records below holds one, so their
// layouts stay the same in 32-bit and 64-bit builds.
typedef void* ILD_PVOID;
typedef std::int32_t ILD_STATUS;

#pragma pack(push, 1)
// DriverFeatureMaskActive decides whether the support words count at all, so a clear bit in
// DriverSupported1 means a refusal only while the masks are active. The ILD_FEATURE_ constants are
// bits of DriverSupported1, not of the commanded words.
struct ILD_API_FEATURES {
  ILD_UINT32 DriverFeatureMaskActive;
  ILD_UINT32 CommandedFeatures1;
  ILD_UINT32 CommandedFeatures2;
  ILD_UINT32 DriverSupported1;
  ILD_UINT32 DriverSupported2;
};

// The size is 8 + 80 + 16 = 104 bytes. The reserved areas are part of the layout and have to stay
// even if nothing reads them.
struct ILD_INIT_PARAMS {
  ILD_UINT32 Reserved1[2];
  // Room for 79 characters and a terminator. This is less than the 256 bytes of
  // g_installDirectory, so a copy from there must be bounded by this field's size and not by the
  // source's.
  char InstallPath[80];
  ILD_UINT8 Reserved2[16];
};

// The text fields are fixed arrays inside the record, so it can be copied as one block with no
// separate ownership of strings. The declaration does not say whether text that fills a field is
// still terminated, so bound each read by the field's size.
struct ILD_DEVICE_INFO {
  ILD_UINT8 MacAddress[6];
  char SerialNumber[16];
  char Model[32];
  // Brings PhysicalPath to offset 60: 6 + 16 + 32 + 6.
  ILD_UINT8 Reserved1[6];
  char PhysicalPath[256];
  char OSDeviceName[32];
  ILD_UINT8 DriverInstance;
  ILD_UINT8 Stale;
  // With the two single bytes before it, this fills the four bytes from 348 to 351 and puts
  // DriverVersion at 352. Packing is on, so the compiler would not add this gap by itself.
  ILD_UINT8 Reserved2[2];
  ILD_UINT32 DriverVersion;
  ILD_UINT8 Reserved3[32];
};

// Twelve four-byte words, 3 + 2 + 7, giving the 48 bytes checked below. A newly named field has to
// be taken out of Reserved rather than added after it.
struct ILD_FW_STATE_PROPS {
  ILD_UINT32 State;
  ILD_UINT32 dhcpState;
  ILD_UINT32 linkstatus;
  ILD_UINT32 Carried[2];
  ILD_UINT32 Reserved[7];
};
#pragma pack(pop)

// These checks turn a layout change into a build failure instead of misread fields at run time. A
// size check alone misses two equal-sized fields being exchanged, which is why selected offsets
// are pinned too.
static_assert(sizeof(ILD_API_FEATURES) == 20);
static_assert(offsetof(ILD_API_FEATURES, DriverSupported1) == 12);
static_assert(sizeof(ILD_INIT_PARAMS) == 104);
static_assert(offsetof(ILD_INIT_PARAMS, InstallPath) == 8);
// The total is 356 bytes up to the end of DriverVersion plus 32 reserved bytes, 388 in all.
static_assert(sizeof(ILD_DEVICE_INFO) == 388);
static_assert(offsetof(ILD_DEVICE_INFO, SerialNumber) == 6);
static_assert(offsetof(ILD_DEVICE_INFO, Model) == 22);
static_assert(offsetof(ILD_DEVICE_INFO, PhysicalPath) == 60);
static_assert(offsetof(ILD_DEVICE_INFO, OSDeviceName) == 316);
static_assert(offsetof(ILD_DEVICE_INFO, DriverInstance) == 348);
static_assert(offsetof(ILD_DEVICE_INFO, Stale) == 349);
static_assert(offsetof(ILD_DEVICE_INFO, DriverVersion) == 352);
static_assert(sizeof(ILD_FW_STATE_PROPS) == 48);

// The entry points, in table order: X(name, return, parameters).
#define ILD_ENTRY_POINTS(X)                                                                                      \
  X(ILDInit, (ILD_INIT_PARAMS * params))                                                                          \
  X(ILDCleanUp, (ILD_UINT32 value))                                                                               \
  X(ILDOpenDeviceiSCSI, (ILD_UINT32 instance, ILD_UINT32 * handle, ILD_DEVICE_INFO * info))                       \
  X(ILDCloseDeviceiSCSI, (ILD_UINT32 device))                                                                     \
  X(ILDGetAPIFeatures, (ILD_API_FEATURES * features))                                                             \
  X(ILDSetAPIFeatures, (ILD_API_FEATURES * features))                                                             \
  X(ILDGetVersion, (char* text, ILD_UINT32 size))                                                                 \
  X(ILDGetRawFlashData, (ILD_HANDLE h, ILD_UINT32 options, ILD_UINT32 address, ILD_UINT32 length,                 \
                         ILD_UINT32 * returned, ILD_PVOID buffer))                                                \
  X(ILDSetRawFlashData, (ILD_HANDLE h, ILD_UINT32 options, ILD_UINT32 address, ILD_UINT32 length, ILD_PVOID data)) \
  X(ILDGet4xxxNVRamData, (ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 offset, ILD_UINT32 count,                     \
                          ILD_UINT32 * returned, ILD_PVOID buffer))                                               \
  X(ILDSet4xxxNVRamData, (ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 offset, ILD_UINT32 count, ILD_PVOID data))    \
  X(ILDHBAReset, (ILD_HANDLE h, ILD_PVOID request))                                                               \
  X(ILDGetISCSIHBANode, (ILD_HANDLE h, ILD_PVOID buffer))                                                         \
  X(ILDHBAGetSysInfo, (ILD_HANDLE h, ILD_PVOID buffer))                                                           \
  X(ILDGetFWSysInfo, (ILD_HANDLE h, ILD_PVOID buffer))                                                            \
  X(ILDGetFWState, (ILD_HANDLE h, ILD_FW_STATE_PROPS * state))                                                    \
  X(ILDGetFWDetailInfo, (ILD_HANDLE h, ILD_PVOID buffer))                                                         \
  X(ILDGetISCSIHBAPortal, (ILD_HANDLE h, ILD_PVOID buffer))                                                       \
  X(ILDGetDriverInfo, (ILD_HANDLE h, ILD_PVOID buffer))                                                           \
  X(ILDGetChipInfo, (ILD_HANDLE h, ILD_PVOID buffer))                                                             \
  X(ILDGetIPState, (ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer))                                            \
  X(ILDGetDCBXInfo, (ILD_HANDLE h, ILD_UINT32 value))                                                             \
  X(ILDGetStatistics, (ILD_HANDLE h, ILD_PVOID buffer))                                                           \
  X(ILDGetRamInitFW, (ILD_HANDLE h, ILD_PVOID buffer))                                                            \
  X(ILDDisableACB, (ILD_HANDLE h, ILD_UINT32 options))                                                            \
  X(ILDSetACB, (ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb))                                                 \
  X(ILDGetACB, (ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb))                                                 \
  X(ILDGetRamDDB, (ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer))                                             \
  X(ILDSetRamDDB, (ILD_HANDLE h, ILD_UINT32 target, ILD_PVOID request))                                           \
  X(ILDGetPersistDDB, (ILD_HANDLE h, ILD_UINT32 target, ILD_UINT32 selector, ILD_PVOID buffer))                   \
  X(ILDSetPersistDDB, (ILD_HANDLE h, ILD_UINT32 target, ILD_UINT32 flag, ILD_PVOID request))                      \
  X(ILDSetDDBBootTgt, (ILD_HANDLE h, ILD_UINT32 value))                                                           \
  X(ILDDeleteDDB, (ILD_UINT32 device, ILD_PVOID request))                                                         \
  X(ILDGetTargetList, (ILD_HANDLE h, ILD_PVOID buffer))                                                           \
  X(ILDGetDefaultDDB, (ILD_HANDLE h, ILD_PVOID buffer))                                                           \
  X(ILDSetInteractiveSendTarget, (ILD_HANDLE h, ILD_PVOID request, ILD_UINT32 out_length, ILD_UINT32 * returned,  \
                                  ILD_UINT32 * status, ILD_PVOID out))                                            \
  X(ILDLogOutDDB, (ILD_HANDLE h, ILD_PVOID request))                                                              \
  X(ILDGetCurrentDDBIP, (ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer))                                       \
  X(ILDGetISCSIHBADiscPortal, (ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer))                                 \
  X(ILDGetISCSIDiscNode, (ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer))                                      \
  X(ILDSendSCSIPassThru, (ILD_HANDLE h, ILD_PVOID request, ILD_UINT32 request_size, ILD_PVOID data_in,           \
                          ILD_UINT32 data_in_length, ILD_UINT32 * returned))                                      \
  X(ILDRefreshCHAP, (ILD_HANDLE h))                                                                               \
  X(ILDDiagPing, (ILD_HANDLE h, ILD_PVOID request))                                                               \
  X(ILDDiagTest, (ILD_HANDLE h, ILD_PVOID request))                                                               \
  X(ILDGetCoreDump, (ILD_HANDLE h, ILD_PVOID request))                                                            \
  X(ILDGetMiniDumpConfig, (ILD_HANDLE h, ILD_PVOID config))                                                       \
  X(ILDSetMiniDumpConfig, (ILD_HANDLE h, ILD_PVOID config))                                                       \
  X(ILDCmdMiniDump, (ILD_HANDLE h, ILD_PVOID request))                                                            \
  X(ILDRestoreFactorDefaults, (ILD_HANDLE h, ILD_PVOID request))                                                  \
  X(ILDGetNeighborCache, (ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 size, ILD_PVOID buffer))                      \
  X(ILDGetDestinationCache, (ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 size, ILD_PVOID buffer))                   \
  X(ILDGetDefaultRouter, (ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 size, ILD_PVOID buffer))                      \
  X(ILDGetLocalPrefixList, (ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 size, ILD_PVOID buffer))                    \
  X(ILDGetConnErrorTable, (ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32 * count, ILD_PVOID buffer))                  \
  X(ILDGetARPTable, (ILD_HANDLE h, ILD_UINT32 first, ILD_UINT32 size, ILD_PVOID buffer))                          \
  X(ILDRegisterAEN, (ILD_HANDLE h, ILD_PVOID request))                                                            \
  X(ILDGetAEN, (ILD_HANDLE h, ILD_UINT32 size, ILD_PVOID buffer, ILD_UINT32 * returned))                          \
  X(ILDSetISNSServer, (ILD_HANDLE h, ILD_PVOID settings))                                                         \
  X(ILDGetISNSServer, (ILD_HANDLE h, ILD_PVOID settings))                                                         \
  X(ILDGetISNSTargetBuffer, (ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32 * returned, ILD_PVOID buffer))             \
  X(ILDGetISNSDiscoveredTargetsV1, (ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32 * returned, ILD_PVOID buffer))

// One pointer type per entry point (ILDInit_fn ...) and one slot number
// (kSlot_ILDInit ...).
#define ILD_DECLARE_TYPE(name, params) typedef ILD_STATUS(*name##_fn) params;
// X receives two arguments, the name and the parameter list; the return type is not in the table
// and is ILD_STATUS for each row. The list keeps its own parentheses so that its commas do not
// split it into several macro arguments. The row for ILDCleanUp becomes typedef
// ILD_STATUS(*ILDCleanUp_fn)(ILD_UINT32 value).
ILD_ENTRY_POINTS(ILD_DECLARE_TYPE)
#undef ILD_DECLARE_TYPE

namespace ildif {
#define ILD_DECLARE_SLOT(name, params) kSlot_##name,
// Numbering starts at 0 with ILDInit, so ILDCleanUp is 1, the last row is 60 and kSlotCount,
// placed after it, equals the number of rows. The enum is unscoped, so a slot converts to int and
// can index the pointer table directly. Inserting a row renumbers those after it, so code built
// against the old order must be rebuilt.
enum Slot : int { ILD_ENTRY_POINTS(ILD_DECLARE_SLOT) kSlotCount };
#undef ILD_DECLARE_SLOT
// Adding or removing a row stops the build here until the count is updated on purpose. Swapping
// two rows still gives 61 and passes, so order has to be checked by eye.
static_assert(kSlotCount == 61);
}  // namespace ildif

// The library's file name.
#define ILD_LIBRARY_NAME "libdrvapi.so"
