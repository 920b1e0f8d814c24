#pragma once
// Firmware dumps of Fibre Channel ports appended to a file the user names,
// from the driver's memory or from the file the driver left the dump in.
#include <cstdint>

#include "zv/export.h"

struct SDMDevice;

extern "C" {

// One port's dump appended to fileName: 0, a driver status, a negative
// file-read code, 1 when the file could not be written, 8 no port, 121 a
// chip without dumps, 115 no memory. form is the callers' binary or text
// choice, which writes the same bytes either way.
int GetAdapterFirmwareDump(SDMDevice* device, int form, const char* fileName);
// The port command: 0 saved, 121, 286 virtual port, 1000-1005 by the
// retrieval's outcome (1003 the file could not be written).
int GetAdapterPortFirmwareDump(SDMDevice* device, int form, const char* fileName);
int GetAdapterPortFirmwareDumpRaw(SDMDevice* device, const char* fileName);
// Every physical port of the device's adapter into one file; the first
// failing port's retrieval status, else 0.
ZV_EXPORT int GetAdapterFirmwareDumpAll(SDMDevice* device, int form, const char* fileName);
int ForceAdapterFirmwareDump(SDMDevice* device);

}  // extern "C"

namespace zvmonitor {

// The driver's size call and dump read the retrieval uses; replaceable so
// a test can hand in driver answers the simulated driver does not give.
struct DumpCalls {
  int (*size)(SDMDevice* device, char* text, int* size);
  int (*data)(SDMDevice* device, std::uint8_t* buffer, std::uint32_t length);
};
// Installs calls (null puts the core services back); returns the previous.
DumpCalls set_dump_calls(const DumpCalls* calls);

// The size call's buffer: the small dump or the driver's file name.
inline constexpr int kDumpProbeSize = 260;

}  // namespace zvmonitor
