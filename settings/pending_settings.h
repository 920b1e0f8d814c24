#pragma once
// Services the NVRAM settings use whose own units come later.
#include <cstdint>

struct SDMDevice;

extern "C" {

// The port's iSCSI boot mode (0 or 0xFF: none): 0, or 121 when it cannot be
// read (the mode untouched).
int GetiSCSIBootConfigInfo(SDMDevice* device, std::uint8_t* mode);

}  // extern "C"
