#pragma once
// The primary FCF VLAN of a converged adapter's FCoE function: its ID and
// the flag that lets the user select it, both kept in the port's NVRAM.
#include <cstddef>
#include <cstdint>

#include "zv/export.h"

struct SDMDevice;

extern "C" {

// The primary FCF VLAN request written to a port's NVRAM.
typedef struct FCFVLANOption {
  std::int32_t SelectionEnable;
  std::int32_t VLANIDDiscovery;
  std::uint16_t PrimaryFCFVLANID;
  std::uint8_t Reserved[54];
} FCFVLANOption;

// 0; 8 no port or NVRAM unreadable; 61 unsupported adapter; 115 no memory.
int getFCFPrimVLANConfig(SDMDevice* device, std::uint32_t* vlanId, std::uint8_t* selectionEnable);
int DisplayFCFPrimaryVLanIdSettings(SDMDevice* device, int header, int footer);
// Applies the command line's FCF VLAN table to the port's NVRAM.
int SetFCFPrimaryVLanIdSettings(SDMDevice* device);
ZV_EXPORT int isVLANIDSelectableEnabled(SDMDevice* device);
// 0; 8 no port or unsupported; 60 a value other than 0 or 1; 81 NVRAM
// unreadable; 82 write failed; 115 no memory.
ZV_EXPORT int setVLANIDSelectableEnable(SDMDevice* device, std::uint8_t enable);
ZV_EXPORT int setFCoEVLANID(SDMDevice* device, std::uint32_t vlanId);

}  // extern "C"

static_assert(sizeof(FCFVLANOption) == 64, "FCFVLANOption");
static_assert(offsetof(FCFVLANOption, PrimaryFCFVLANID) == 8, "FCFVLANOption.PrimaryFCFVLANID");

namespace zvportset {

// How the setter builds its request from the NVRAM image and the option
// table; the command line's builder unless a test installs another. Returns
// the previous one (null puts the built-in one back).
using FcfRequestFill = int (*)(const std::uint8_t* image, FCFVLANOption* option);
FcfRequestFill set_fcf_request_fill(FcfRequestFill fill);

}  // namespace zvportset
