#pragma once
// A port's boot-from-SAN settings: the boot device request list that the
// command line and the menus build, the boot fields of the parameter record
// read from and written to the port's NVRAM, the boot commands and views,
// and the test whether an adapter boots from the SAN (which decides whether
// an NVRAM write may reset the adapter).
#include <cstdint>

#include "fcmodel/engine/drivertests.h"
#include "zv/export.h"

struct SDMDevice;

extern "C" {

// One boot device request; an all-zero PortName clears that boot entry.
typedef struct SDMBootDevice {
  std::uint8_t NodeName[8];
  std::uint8_t PortName[8];
  std::int32_t TargetID;  // primary entry only
  std::int32_t LunID;
  std::int32_t Entry;       // 0 primary, 1-3 alternates
  std::int32_t ConfigMode;  // 1 a device the user chose, 0 a clear or a listed current entry
  struct SDMBootDevice* next;
} SDMBootDevice;

// The engine's one boot device list, freed after each boot command.
extern SDMBootDevice* g_SDMBootDeviceList;
// The engine's message of the last refused request.
extern char MsgStr[256];

// Appends a request: 0, or 115 without memory.
int AddBootDeviceToDeviceList(const std::uint8_t* nodeName, const std::uint8_t* portName, int targetId, int lunId,
                              int entry, int configMode);
void FreeSDMBootDeviceList(void);
int CountBootDeviceEntry(const SDMBootDevice* list);
void PrintBootDeviceList(const SDMBootDevice* list);

// Mode 0 reads the NVRAM into DeviceInitialNVRAM, 1 into DeviceCurrentNVRAM;
// the boot fields are filled even when the read fails. 0, 8, the read's
// status, or 0x20000064 for another mode (the record untouched).
int GetBootDeviceInfo(SDMDevice* device, HBAParameters* params, int mode);
// Writes the boot fields onto the NVRAM as the port holds it (read again
// under the adapter's write lock): 0, 8, 66 when that read failed, 82 when
// the lock could not be had or the write failed (nothing written), or 81
// when the write was made and reading it back failed. The port's working
// image changes only after a good write.
inline constexpr int kNvramUnreadable = 66;
int SetBootDeviceInfo(SDMDevice* device, HBAParameters* params);
// Applies the list to the record: 0, 8, or 118 (message in MsgStr) for a LUN
// the target does not have or one that does not fit the NVRAM.
int UpdateBootDeviceEntryList(SDMDevice* device, HBAParameters* params, const SDMBootDevice* list);
// One request against the record's settings: 0 it clears its entry, 1 it
// sets an entry that was empty, 2 it names the device the entry has, 3 it
// names another; -1 without a record or request, or for an entry past 3.
ZV_EXPORT int SearchBootDeviceEntries(const HBAParameters* params, const SDMBootDevice* entry);
// One request applied to the record, as in the list: 0, 8 or 118.
ZV_EXPORT int UpdateBootDeviceEntries(SDMDevice* device, HBAParameters* params, const SDMBootDevice* entry);
// Every target id is taken: 0.
ZV_EXPORT int CheckBootTargetID(SDMDevice* device, int targetId);

int SetAdapterBootDevices(SDMDevice* device);
int ClearBootDevices(SDMDevice* device);
int SetAutoBootDevices(SDMDevice* device);
int SetSelectableBootOption(SDMDevice* device);
int ViewSingleAdapterBootDevices(SDMDevice* device);
int ViewAllAdaptersAllBootDevices(void);

// For the target binding code: 8, 7, or the read's status.
int GetAdapterBootDeviceInfo(SDMDevice* device, HBAParameters* params);
// 1 when this port is set to boot from the SAN.
int GetFCBootConfigInfo(SDMDevice* device);
// 1 when any port of the adapter boots from the SAN (converged chips always).
int IsConfigureToBootFromSAN(SDMDevice* device);

}  // extern "C"
