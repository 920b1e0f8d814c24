#pragma once
// The interactive iiDMA menu: a port (or every port), then the basic form
// (one speed for every target) or the advanced one (a speed per chosen
// target, applied together), over the speeds the port's chip family offers.
#include <cstdint>

#include "menus/buildmenu.h"

struct SDMDevice;
struct SDMTarget;

extern "C" {

#define ZV_IIDMA_CONFIGURE_ITEMS 4
extern MenuItem HBA_iiDMA_ConfigureMenuContents[ZV_IIDMA_CONFIGURE_ITEMS];

int HBA_IIDMA_MENU_Init(void);
int HBA_IIDMA_MENU_Display(void);
// port null: every port.
int HBA_Display_Select_iiDMAOption(SDMDevice* device);
// 0 with the chosen code (0 when no current speed could be read), -3 main
// menu, -5 previous menu (code -1), -1 or -3 when memory runs out.
int iiDMASelectMenu(SDMDevice* device, SDMTarget* target, std::uint32_t* code);
int HBA_Configure_iiDMA_SelectedTargets(SDMDevice* device);

}  // extern "C"

namespace zvsettings {

// The target pickers of the iiDMA menus, which belong to the target menus:
// replaceable so tests script them.
// Each returns a menu result code, or 0 with the pick.
struct IidmaPickers {
  int (*targets_of_port)(SDMDevice* device, SDMTarget** target);
  int (*targets_of_all_ports)(SDMDevice** device, SDMTarget** target, int mode, const char* title);
};
const IidmaPickers& iidma_pickers();
// Installs a table (null puts the built-in one back); returns the previous.
IidmaPickers set_iidma_pickers(const IidmaPickers* pickers);

}  // namespace zvsettings
