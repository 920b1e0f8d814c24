#pragma once
// The iSCSI layer's part in the unified API's lifecycle and its state: the
// inventory builder, the tear-down, the record check, the trace switch and
// the event poll, and what the iSCSI command-line libraries read from this
// library (the integrated-mode and pause flags, their files' directory).
// Free of the device library's headers, so the lifecycle can include it.
#include <atomic>
#include <cstdint>

#include "uapi/zuapi_records.h"
#include "zv/export.h"

// The port count the event poll last knew, and whether a chip reset is
// running; the poll reads both while a reset may run on another thread.
extern std::atomic<std::int32_t> gPreviousHBACount;
extern std::atomic<std::uint8_t> gChipResetInProgress;

struct CHIPINFO;
struct HBAISCSIPORTAL;

extern "C" {

int BuildAdapterInfoForISCSI(ZUAPI_AdapterEntryList* list);
int ISCSI_Cleanup(void);
void iSCSIEnableLogging(void);
// 0 when every mirror has its device or command-line record's size, else 1.
int CheckiSCSIStructureSizes(void);
void iSCSI_CorePollForAEN(void);
// (device handle, event records, count, more-events flag, driver port count,
// context): the form of the device API's event callback; always 0.
int iSCSIAENCallback(std::uint32_t device, void* events, std::uint32_t count, std::int32_t more,
                     std::int32_t portCount, void* context);

// The six bytes as "XX:XX:XX:XX:XX:XX" in a static buffer the next call
// overwrites; callers copy.
const char* MACAddressToString(const std::uint8_t* mac);

// Flags and the directory the iSCSI command-line libraries read.
ZV_EXPORT void setIcliON(void);
ZV_EXPORT void setIcliOFF(void);
ZV_EXPORT int isIcliON(void);
ZV_EXPORT void setIcliPauseON(void);
ZV_EXPORT void setIcliPauseOFF(void);
ZV_EXPORT int isIcliPauseON(void);
ZV_EXPORT const char* get_itcli_path(void);
ZV_EXPORT extern std::int32_t __eoeiim__;

// The port lookup of every iSCSI operation: the inventory entry's MAC
// address, then the command-line port of that address.
const char* GetMACAddressFromDeviceInstance(std::uint32_t instance);
struct hbaEntry_t* FindHbaEntryFromDeviceInst(std::uint32_t instance);
int FindHbaInstanceFromDeviceInst(std::uint32_t instance);
// (device handle) 0, or 25 when the reset failed.
int ISCSI_ChipReset(std::uint32_t device);

}  // extern "C"

namespace iscsi {

// The directory get_itcli_path answers: the installation directory the
// lifecycle set; empty: the built-in one.
void set_itcli_dir(const char* dir);

// Fills a new adapter entry from a port's chip and portal records (the
// Fibre Channel and NIC builders have their own of this name).
void PopulateAdapterEntryInfo(ZUAPI_AdapterEntry* adapter, const CHIPINFO* chip, const HBAISCSIPORTAL* portal);

}  // namespace iscsi
