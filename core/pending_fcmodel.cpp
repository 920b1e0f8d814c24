// Stand-ins for device-model services until they are built; their owners
// replace these.
#include "core/pending_fcmodel.h"

namespace {

// Status of the device-management API for a feature this platform lacks.
constexpr std::uint32_t kNotSupported = 0x20000066;

}  // namespace

extern "C" {

// TODO(pending): failover capability of the device model.
std::uint32_t ISDFoGetFoCapability(std::uint32_t, std::uint32_t*) { return kNotSupported; }

// TODO(pending): failover API version of the device model.
std::uint32_t ISDFoGetApiVersion(char*, std::uint32_t) { return kNotSupported; }

// TODO(pending): failover driver version of the device model.
std::uint32_t ISDFoGetFoDriverVersion(std::uint32_t, FODRIVERVERSION*) { return kNotSupported; }

// TODO(pending): failover system parameters of the device model.
std::uint32_t ISDFoGetSysParams(std::uint32_t, FOPARAMS*, std::uint16_t) { return kNotSupported; }

// TODO(pending): failover system parameters of the device model.
std::uint32_t ISDFoSetSysParams(std::uint32_t, FOPARAMS*, std::uint16_t) { return kNotSupported; }

// TODO(pending): failover paths of the device model.
std::uint32_t ISDFoGetPaths(std::uint32_t, FOGETPATHS*, FOPATHSINFO*, std::uint16_t) { return kNotSupported; }

// TODO(pending): the HBA feature store of the device model.
std::uint32_t SDGetHbaSupportedFeatureList(std::uint32_t, FEATURE_GET_LIST*) { return kNotSupported; }

// TODO(pending): the target beacon keeper of the target discovery.
int CoreHandleTargetBeacon(void) { return static_cast<int>(kNotSupported); }

}  // extern "C"
