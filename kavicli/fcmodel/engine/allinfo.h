#pragma once
// The all-information report: for one port or every port, the host, the
// adapter list and then every report the engine has about the port, in one
// text; in XML mode one document from the XML report output.
#include <cstdint>

struct SDMDevice;

extern "C" {

// 0; 8 when the engine's device list is empty; 81 when a port's parameters
// could not be read.
int DisplayAllInformation(void);
// 0; 8 when no port has that name; 81 as above.
int DisplayAllInformationByDevWWPN(const std::uint8_t* wwpn);
// 0; 8 when no port has that instance; 81 as above.
int DisplayAllInformationByDevNum(int instance);
// device null: every port that is not an FCoE engine port, the last failing
// port's result. For one device the port report's result, 1 (nothing
// printed) for an FCoE engine port.
int AllInfo(SDMDevice* device);
// 0, or 81 when the port's parameters could not be read.
int AllInfoForThisOneDevice(SDMDevice* device);
void AllInfoForThisFCoEDevice(SDMDevice* device);

}  // extern "C"

namespace zvfcmodel {

// 1 when the port's driver is of all three kinds at once (ioctl, sysfs and
// VMware); the binding, selective-LUN and driver-settings sections are left
// out then.
bool all_driver_kinds(const SDMDevice* device);

}  // namespace zvfcmodel
