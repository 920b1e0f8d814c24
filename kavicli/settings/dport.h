#pragma once
// The D-Port option of the 16 and 32 Gb ports' NVRAM, for one port or every
// port of its adapter, and the NVRAM minimum link speed of the 32 Gb chip.
#include <cstdint>

struct SDMDevice;

extern "C" {

int DisplayAdapterDPortCfgInfo(SDMDevice* device, int allPorts, int header, int footer);
// 0; 7 chip; 18 firmware; 49 mezzanine; 60 value; 66 NVRAM unreadable; 82
// when any port's write failed (the other ports are still written).
int ConfigureAdapterDPortSettings(SDMDevice* device, std::uint8_t value, int allPorts);
// 0 with the speed byte (0 but on chip 25); -1 without a port.
int GetAdapterNvramMinLinkSpeed(SDMDevice* device, std::uint32_t* speed);
int IsFixedDataRate(SDMDevice* device);

}  // extern "C"
