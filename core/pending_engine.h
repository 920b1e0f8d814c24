#pragma once
// What the core uses of the engine's device list and adapter-port list: the
// list itself, the adapter serial number of a port and two family tests.
// TODO(pending): declared by the engine device list and the adapter-port list
// once built; their owners replace these.
#include "fcmodel/devicedb.h"

extern "C" {

// The engine's own device list; never null.
SDMDeviceList* GetMyDeviceList(void);
// Writes "N/A", then the adapter's serial number, into serial (32 bytes).
int GetAdapterSerialNo(SDMDevice* device, char* serial);
int isK7XHBA(const SDMDevice* device);
int isBirchHBA(const SDMDevice* device);

}  // extern "C"
