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

namespace zvsettings::pending {

// The converged port's DCE statistics menu; "not available" until then.
int cna_diagnostics_menu(SDMDevice* device);
// The FCoE engine port's utility menu: the chosen code of its table, "not
// available" until then.
int alder_utility_menu(SDMDevice* device);
// The engine utility of that code for the port.
int alder_utility(int code, SDMDevice* device);

}  // namespace zvsettings::pending
