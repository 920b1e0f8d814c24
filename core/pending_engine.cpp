// Stand-ins for the engine's device list until it is built; its owner
// replaces this file.
#include "core/pending_engine.h"

extern "C" {

// TODO(pending): the engine device list; until it is built the list is empty
// unless a caller fills it.
SDMDeviceList* GetMyDeviceList(void) {
  static SDMDeviceList list{};
  return &list;
}

// TODO(pending): the port positions of the engine device list; until then
// every port answers as a port without an adapter-port entry does.
int GetPortIndex(const SDMDevice*) { return 1; }

}  // extern "C"
