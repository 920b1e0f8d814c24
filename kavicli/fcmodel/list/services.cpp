/*
 * Routes calls from the list code to functions of other units through replaceable pointers. Each
 * zvfcmodel function picks the installed call, or the built-in default when its pointer is null,
 * and hands the result back unchanged. The pointers are process-wide and unsynchronised, so
 * replace them while no other thread is calling.
 */
#include "fcmodel/list/services.h"

#include <utility>

#include "fabric/capabilities.h"
#include "fabric/qos_bandwidth.h"
#include "fabric/qos_model.h"
#include "fabric/vport_ops.h"
#include "targets/geninfo.h"
#include "optrom/vpd.h"

namespace {

// The QoS model's port-name rule.
int wwpn_check(const std::uint8_t* wwpn) { return ::IsWwpnValid(wwpn); }
// The virtual port operations' lookup of the driver's records.
VPORT_INFO* vport_lookup(std::uint32_t instance, std::uint32_t vPortId) {
  return ::FindVPortByVPortID(instance, vPortId);
}
// The QoS arithmetic's share of the port's line rate.
float percent_to_speed(std::uint16_t percent, std::uint32_t portSpeed) { return ::PercentageToSpeed(percent, portSpeed); }
// The capability checks' firmware floor.
int fec_firmware_check(const char* version) { return ::isFirmwareWithFECSupport(version); }
// The option-ROM subsystem's reader of the port's VPD.
int vpd_field_read(SDMDevice* device, const char* tag, char* buffer, int size) {
  return ::retrieveSpecificVpdField(device, tag, buffer, size);
}

// Null stands for the default, so no initialisation has to run before the first call.
zvfcmodel::WwpnCheck g_wwpnCheck = nullptr;
zvfcmodel::VPortLookup g_vportLookup = nullptr;
zvfcmodel::PercentToSpeed g_percentToSpeed = nullptr;
zvfcmodel::FirmwareCheck g_fecFirmwareCheck = nullptr;
zvfcmodel::PortStatusRead g_portStatusRead = nullptr;
zvfcmodel::VpdFieldRead g_vpdFieldRead = nullptr;

}  // namespace

namespace zvfcmodel {

// std::exchange stores the new call and returns the old one, possibly null. A test can keep that
// value and pass it back to the setter to restore the earlier state.
WwpnCheck set_wwpn_check(WwpnCheck call) { return std::exchange(g_wwpnCheck, call); }
VPortLookup set_vport_lookup(VPortLookup call) { return std::exchange(g_vportLookup, call); }
PercentToSpeed set_percent_to_speed(PercentToSpeed call) { return std::exchange(g_percentToSpeed, call); }
FirmwareCheck set_fec_firmware_check(FirmwareCheck call) { return std::exchange(g_fecFirmwareCheck, call); }
PortStatusRead set_port_status_read(PortStatusRead call) { return std::exchange(g_portStatusRead, call); }
VpdFieldRead set_vpd_field_read(VpdFieldRead call) { return std::exchange(g_vpdFieldRead, call); }

int IsWwpnValid(const std::uint8_t* wwpn) {
  // The choice is made on each call, so a replacement takes effect from the next call on.
  return (g_wwpnCheck != nullptr ? g_wwpnCheck : wwpn_check)(wwpn);
}

VPORT_INFO* FindVPortByVPortID(std::uint32_t instance, std::uint32_t vPortId) {
  return (g_vportLookup != nullptr ? g_vportLookup : vport_lookup)(instance, vPortId);
}

float PercentageToSpeed(std::uint16_t percent, std::uint32_t portSpeed) {
  return (g_percentToSpeed != nullptr ? g_percentToSpeed : percent_to_speed)(percent, portSpeed);
}

int isFirmwareWithFECSupport(const char* version) {
  return (g_fecFirmwareCheck != nullptr ? g_fecFirmwareCheck : fec_firmware_check)(version);
}

int GetHBADevicePortStatus(SDMDevice* device) {
  // The leading :: is essential: inside this namespace the plain name means this very function,
  // and the default would then call itself without end.
  return (g_portStatusRead != nullptr ? g_portStatusRead : ::GetHBADevicePortStatus)(device);
}

int retrieveSpecificVpdField(SDMDevice* device, const char* tag, char* buffer, int size) {
  return (g_vpdFieldRead != nullptr ? g_vpdFieldRead : vpd_field_read)(device, tag, buffer, size);
}

}  // namespace zvfcmodel
