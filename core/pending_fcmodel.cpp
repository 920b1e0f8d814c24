// Stand-ins for the device model's services until it is built; its owner
// replaces this file.
#include "core/pending_fcmodel.h"

namespace {

// Status of the device-management API for a feature this platform lacks.
constexpr std::uint32_t kNotSupported = 0x20000066;

}  // namespace

extern "C" {

// TODO(pending): the core device list is built by the device model from the
// Fibre Channel driver interface; until then it never holds an adapter.
SDMDeviceList* GetDeviceList(void) {
  static SDMDeviceList list = {0, nullptr, nullptr};
  return &list;
}

// TODO(pending): failover capability of the device model.
std::uint32_t ISDFoGetFoCapability(std::uint32_t, std::uint32_t*) { return kNotSupported; }

// TODO(pending): failover API version of the device model.
std::uint32_t ISDFoGetApiVersion(char*, std::uint32_t) { return kNotSupported; }

// TODO(pending): failover driver version of the device model.
std::uint32_t ISDFoGetFoDriverVersion(std::uint32_t, FODRIVERVERSION*) { return kNotSupported; }

}  // extern "C"
