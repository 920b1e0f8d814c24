#pragma once
// What the engine knows about a port: the refresh of its link status flags,
// a converged port's MAC address, the summary list of adapters and ports,
// the general information report and the shorter adapter report.
#include <cstdint>
#include <string>

struct SDMDevice;

extern "C" {

// Reads the port property afresh, updates DeviceStatus and returns the port
// state; 2 (DeviceStatus kept) when the read fails.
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

// The "Supported Speed(s)" text of a port ("2 4 8 Gbps"), by its chip and,
// where the driver reports them, the speeds it lists: both report forms
// show this one text.
std::string supported_speeds(const SDMDevice* device);

}  // namespace zvtargets
