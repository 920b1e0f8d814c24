#pragma once
// The all-information report: for one port or every port, the host, the
// adapter list and then every report the engine has about the port, in one
// text; in XML mode one document from the XML report output.
#include <cstdint>

struct SDMDevice;

extern "C" {

// 0; 8 when the engine's device list is empty.
int DisplayAllInformation(void);
// 0; 8 when no port has that name.
int DisplayAllInformationByDevWWPN(const std::uint8_t* wwpn);
// 0; 8 when no port has that instance.
int DisplayAllInformationByDevNum(int instance);
// device null: every port that is not an FCoE engine port. For one device the
// port report's result, 1 (nothing printed) for an FCoE engine port.
int AllInfo(SDMDevice* device);
int AllInfoForThisOneDevice(SDMDevice* device);
void AllInfoForThisFCoEDevice(SDMDevice* device);

}  // extern "C"

namespace zvfcmodel {

// 1 when the port's driver is of all three kinds at once (ioctl, sysfs and
// VMware); the binding, selective-LUN and driver-settings sections are left
// out then.
bool all_driver_kinds(const SDMDevice* device);

}  // namespace zvfcmodel
