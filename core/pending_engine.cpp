// Stand-ins for the engine's device list and adapter-port list until they are
// built; their owners replace this file.
#include "core/pending_engine.h"

#include <cstring>

extern "C" {

// TODO(pending): the engine device list; until it is built the list is empty
// unless a caller fills it.
SDMDeviceList* GetMyDeviceList(void) {
  static SDMDeviceList list{};
  return &list;
}

// TODO(pending): the adapter entries of the engine device list know the
// serial number; until then every port reads "N/A".
int GetAdapterSerialNo(SDMDevice*, char* serial) {
  if (serial != nullptr) std::strcpy(serial, "N/A");
  return -1;
}

// TODO(pending): the model predicates of the adapter-port list.
int isK7XHBA(const SDMDevice*) { return 0; }
int isBirchHBA(const SDMDevice*) { return 0; }

}  // extern "C"
