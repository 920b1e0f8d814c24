#pragma once
// The engine device list: the engine's own ordered copy of the device
// database's ports (each physical port followed by its virtual ports, the
// ports of one adapter together, adapters in serial-number order), its build,
// free and refresh, and the list-wide services other parts call. Nodes are
// shallow copies: their target lists stay the device database's.
#include "fcmodel/devicedb.h"

extern "C" {

// Set once the engine's resources were released; never cleared.
extern int g_ResourcesDeallocated;

void InitMyDeviceList(void);
// Never null; valid until the next build or free.
SDMDeviceList* GetMyDeviceList(void);
int RemoveAllDevicesFromMyDeviceList(void);
int CloneFreeTCLIDeviceList(SDMDevice* first);
SDMDevice* FindDeviceInTCLIDeviceList(const SDMDevice* device);
int BuildTCLIDevices(void);
SDMDevice* BuildTCLIDeviceList(SDMDevice* first);
// A nonzero flag also frees the user's virtual-port options.
void FreeMyDeviceList(int freeUserVportOptions);
int TCLIReinitializeDevices(void);
int TCLIUpdateCoreDevices(void);
int UpdateHBADeviceNodeProperty(SDMDevice* device);
int ResyncAllAdaptersFlashVersion(void);

}  // extern "C"
