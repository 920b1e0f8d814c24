#pragma once
// Services the NVRAM settings use whose own units come later.
#include <cstdint>

struct SDMDevice;

extern "C" {

struct AdapterFECInfo;

// Decodes (CmdType 0) or encodes (1) the host FEC bits of the ports the
// record selects in an FC board configuration region image.
int AccessAdapterFECSettings(SDMDevice* device, AdapterFECInfo* info, std::uint8_t* region, std::uint32_t size,
                             std::uint32_t regionCode);

}  // extern "C"
