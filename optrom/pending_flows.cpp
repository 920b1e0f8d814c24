// Stand-ins of the Dorrit flows and the queries of the Dorrit update until
// their units are built: each answers "not supported with this adapter"
// (19), never success. The flows report
// the refusal themselves, as a flow reports its own outcome.
#include <string>

#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "optrom/flowsupport.h"
#include "optrom/reports.h"
#include "optrom/request.h"

namespace {

using namespace zv::optrom;

int refuse(const char* who, SDMDevice* device) {
  TCLILogMessage(100, "%s: not supported yet", who);
  if (device != nullptr)
    port_failure_report(device, format("Flash update is not supported with this HBA (Instance %lu - %s)!",
                                       static_cast<unsigned long>(device->DeviceNumber), model_of(device).c_str()));
  return kNotSupported;
}

}  // namespace

extern "C" {

// TODO(pending): the Dorrit update sequences.
int DorritFlashUpdate(SDMDevice* device, const char*, std::uint16_t) { return refuse("DorritFlashUpdate", device); }
// TODO(pending): the Dorrit online update and activation.
int DorritOnlineFlashUpdate(SDMDevice* device, const char*, std::uint16_t) {
  return refuse("DorritOnlineFlashUpdate", device);
}
// TODO(pending): the Dorrit image-status regions' active set.
int GetAdapterFlashActiveRegionInfo(SDMDevice*, std::uint32_t, std::uint8_t*, std::uint8_t*) {
  return kNotSupported;
}
// TODO(pending): the Dorrit flash-update capability query.
int CheckFlashUpdateCapabilities(SDMDevice*, std::uint32_t*) { return kNotSupported; }

}  // extern "C"
