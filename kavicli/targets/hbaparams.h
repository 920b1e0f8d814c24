#pragma once
// A port's operating parameters: the parameter record decoded from its NVRAM
// image, the user's keyword rows applied to such a record under each chip
// family's rules, and the text parameter report of one port or of all.
#include <cstdint>

#include "fcmodel/engine/drivertests.h"

struct SDMDevice;

extern "C" {

// Selector 0 decodes the initial image, 1 the current one. 0; 8 no port;
// 61 a KXC2431 port; else the status of the failed read, the record
// untouched. The error flags are not touched.
int GetHBAParamsInfo(SDMDevice* device, HBAParameters* params, HBAParamsStructErrorFlags* errorFlags, int selector);
// The value of the first keyword row named so (name or alias, any case), or
// -1.
int SearchUserNVRAMConfig(const char* name);
// Applies the given keyword rows to the record: 0, 8, 60, 65, 67 or 68. The
// caller writes the record only after 0.
int UpdateUserNVRAMConfig(SDMDevice* device, HBAParameters* params, std::int16_t count);

void PrintHBAParamsInfo(SDMDevice* device, HBAParameters* params, int selector);
// 0, or 81 when a port's parameters could not be read.
int DisplayAllHBAParamsInfo(void);
// 0, 8 no such port, 66 read failed.
int DisplayHBAParamsInfoByDevWWPN(const std::uint8_t* wwpn);
// 0, 8 no such port, 81 read failed.
int DisplayHBAParamsInfoByDevNum(int instance);

}  // extern "C"
