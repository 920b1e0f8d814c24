#pragma once
// The per-port host FEC and BB-credit recovery settings of the 16 and 32 Gb
// chips inside a copy of the FC board configuration region (186), found
// through the adapter's firmware-area template.
#include <cstdint>

struct SDMDevice;

extern "C" {

struct AdapterFECInfo;
struct AdapterBBCreditsInfo;

// CmdType 1 writes the record's per-port settings into region and restores
// both checksums; any other value reads them into the record and leaves
// region as it was. 0, 8, 364 (no record), 194, 1, 2, 13, 15, 35, 115.
int AccessAdapterFECSettings(SDMDevice* device, AdapterFECInfo* info, std::uint8_t* region, std::uint32_t size,
                             std::uint32_t regionCode);
// Reads the Dorrit ports' BB_SC_N enable and value into the record; never
// changes region, whatever CmdType says. Same statuses.
int AccessAdapterBBCRSettings(SDMDevice* device, AdapterBBCreditsInfo* info, std::uint8_t* region,
                              std::uint32_t size, std::uint32_t regionCode);

}  // extern "C"
