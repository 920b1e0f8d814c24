#pragma once
// What the engine knows about a port: the refresh of its link status flags,
// a converged port's MAC address, the summary list of adapters and ports,
// the general information report and the shorter adapter report.
#include <cstdint>
#include <string>

struct SDMDevice;

extern "C" {

// Reads the port property afresh, updates DeviceStatus and returns the port
// state; kStateUnknown (DeviceStatus kept) when the read fails, 2 without a
// port.
inline constexpr int kStateUnknown = 0;
int GetHBADevicePortStatus(SDMDevice* device);
// Bytes 64-69 of the current NVRAM image; 0, or 8 without a port.
int GetDeviceMacAddress(SDMDevice* device, std::uint8_t* mac);
// 0, or 8 when the port list is empty.
int DisplayZelvorDevices(void);
int PrintHBAGenInfos(SDMDevice* device);
int DisplayAllHBAGeneralInfo(void);
int DisplayHBAGeneralInfoByDevWWPN(const std::uint8_t* wwpn);
int DisplayHBAGeneralInfoByDevNum(int instance);
int PrintHBAInformation(SDMDevice* device);
int DisplayHBAGeneralInformation(int instance);

}  // extern "C"

namespace zvtargets {

// The speeds a port supports as the second XML format names them ("2 4 8
// Gbps"): those of the supported-speed mask where the driver reports one,
// else the port's own list, the text report's words for its chip; always
// speeds followed by "Gbps".
std::string supported_speed_list(const SDMDevice* device);

}  // namespace zvtargets
