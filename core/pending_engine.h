#pragma once
// What the core and the adapter-port list use of the engine's device list:
// the list itself and a port's position on its adapter. The adapter serial
// number and the family tests come from the adapter-port list.
// TODO(pending): declared by the engine device list once built; its owner
// replaces these.
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"

extern "C" {

// The engine's own device list; never null.
SDMDeviceList* GetMyDeviceList(void);
// The port's position on its adapter (1 for the first port).
int GetPortIndex(const SDMDevice* device);

}  // extern "C"
