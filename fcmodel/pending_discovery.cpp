// Stand-ins for the discovery steps of a new device until they are built;
// their owner replaces this file. The device initialisation does not act on
// their results.
#include "fcmodel/pending_discovery.h"

namespace {

// What the device-management API answers for a feature it lacks.
constexpr int kNotSupported = static_cast<int>(SDMGT_COMMAND_NOT_SUPPORTED);

}  // namespace

extern "C" {

// TODO(pending): the target summary of the target discovery.
int RetrieveTargetSummaryForDevice(SDMDevice*) { return kNotSupported; }

// TODO(pending): the port summary of the target discovery.
int RetrievePortSummaryForDevice(SDMDevice*) { return kNotSupported; }

// TODO(pending): the persistent targets of the target discovery.
int RetrieveTargetPersistForDevice(SDMDevice*) { return kNotSupported; }

// TODO(pending): the LUN enable bytes of the failover data.
int RetrieveLunDataForTargets(SDMDevice*) { return kNotSupported; }

// TODO(pending): the target failover data.
int RetrieveTargetDataForTargets(SDMDevice*) { return kNotSupported; }

// TODO(pending): the failover paths of the LUNs.
int RetrievePathInfoForTargets(SDMDevice*) { return kNotSupported; }

}  // extern "C"
