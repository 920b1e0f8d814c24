#pragma once
// What the core and the device database use of device-model services that
// are not built yet: the building of the device list. The failover calls,
// the HBA feature store and the target beacon live in fcmodel/.
// TODO(pending): their owners replace these stand-ins with their own records
// and calls; the users read only the fields named here.
#include <cstddef>
#include <cstdint>

#include "fcmodel/discovery.h"
#include "fcmodel/failover.h"
#include "fcmodel/stores/features.h"

extern "C" {

int CoreInitializeDevices(void);
int CoreReinitializeDevices(int reason);

}  // extern "C"
