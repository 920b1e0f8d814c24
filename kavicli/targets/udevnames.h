#pragma once
// Persistent LUN names: the request list of (target, LUN, name) entries, the
// names a LUN already has split into a list, and the display, add and
// delete of names through the driver.
#include <cstddef>
#include <cstdint>

#include "sdmapi.h"

struct SDMDevice;
struct SDMTarget;
struct SDMLun;

extern "C" {

typedef struct UdevTargetLunItem {
  char UdevName[85];
  std::uint32_t TargetID;
  std::uint32_t LunID;
  struct UdevTargetLunItem* next;
} UdevTargetLunItem;

typedef struct UdevNameItem {
  std::uint32_t TargetID;
  std::uint32_t LunID;
  char UdevName[81];  // a name the driver returns is cut to 80 characters
  struct UdevNameItem* next;
} UdevNameItem;

extern UdevTargetLunItem* g_udevtargetlunlist;
extern UdevNameItem* g_udevnamelist;

int CheckUdevOSSupport(void);
int IsSupportedUDevLunType(const SDMLun* lun);
int CreateUDevTargetLunList(std::uint16_t targetId, std::uint16_t lunId, const char* name);
void FreeUdevTargetLunItemList(void);
// Splits text in place at ';' and blanks; 0, 347 no name, 115.
int BuildUDevNameList(std::uint16_t targetId, std::uint16_t lunId, char* text);
void FreeUdevNameList(void);
void PrintUdevNameList(void);
int CheckDuplicateExistingUdevNames(const char* name);
UdevNameItem* GetUdevNameList(void);
// The LUN's names into buffer (at most 252 characters and the end).
int GetUdevLunName(SDMDevice* device, std::uint16_t targetId, std::uint16_t lunId, char* buffer);
int DisplayPersistentNamesForSpecificLun(SDMDevice* device, SDMTarget* target, SDMLun* lun);
int DisplayUDevPersistentLunName(SDMDevice* device);
int DisplayLinuxUDevLunNamePerHBA(SDMDevice* device);
int SetUDevPersistentLunName(SDMDevice* device);
int DeleteUDevPersistentLunName(SDMDevice* device, const char* name);
int SetLinuxLunUDevNamePerHBA(SDMDevice* device, std::uint16_t targetId, std::uint16_t lunId, const char* name);

}  // extern "C"

namespace zvtargets {

// The driver's three name calls, replaceable so tests reach the paths the
// platform never answers. get fills at most size bytes, terminated.
struct UdevNameCalls {
  SDMGT_STATUS (*get)(std::int32_t handle, std::uint16_t targetId, std::uint16_t lunId, char* buffer, std::size_t size);
  SDMGT_STATUS (*set)(std::int32_t handle, std::uint16_t targetId, std::uint16_t lunId, const char* name);
  SDMGT_STATUS (*remove)(std::int32_t handle, std::uint16_t targetId, std::uint16_t lunId, const char* name);
};
// Installs a table (null puts the driver's back); returns the previous.
UdevNameCalls set_udev_name_calls(const UdevNameCalls* calls);

}  // namespace zvtargets
