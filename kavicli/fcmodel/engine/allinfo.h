#pragma once
// The all-information report: for one port or every port, the host, the
// adapter list and then every report the engine has about the port, in one
// text; in XML mode one document from the XML report output.
#include <cstdint>

struct SDMDevice;

extern "C" {

// 0; 8 when the engine's device list is empty; a section's code when a
// section of a port could not be read (AllInfoForThisOneDevice).
int DisplayAllInformation(void);
// 0; 8 when no port has that name; a section's code as above.
int DisplayAllInformationByDevWWPN(const std::uint8_t* wwpn);
// 0; 8 when no port has that instance; a section's code as above.
int DisplayAllInformationByDevNum(int instance);
// device null: every port that is not an FCoE engine port, the last failing
// port's result. For one device the port report's result, 1 (nothing
// printed) for an FCoE engine port.
int AllInfo(SDMDevice* device);
// 0, or the code of the first section that could not be read: 81 the
// parameters or the boot settings, the VPD's code, 101 the driver settings,
// 114 the persistent binding data, the transceiver's code. A section the
// port or its driver does not serve says so and fails nothing.
int AllInfoForThisOneDevice(SDMDevice* device);
void AllInfoForThisFCoEDevice(SDMDevice* device);

}  // extern "C"

namespace zvfcmodel {

// 1 when the port's driver is of all three kinds at once (ioctl, sysfs and
// VMware); the binding, selective-LUN and driver-settings sections are left
// out then.
bool all_driver_kinds(const SDMDevice* device);

// Whether the port's driver serves no driver feature settings, binding or
// selective LUNs: a driver of any of those kinds, for which the command line
// refuses those commands (120).
bool driver_refuses_features(const SDMDevice* device);

// The line the report shows in place of a section the driver refuses.
inline constexpr const char* kDriverRefuses = "This feature is not supported with current driver!";

}  // namespace zvfcmodel
