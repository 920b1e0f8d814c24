#pragma once
// What the FCoE engine's menus share: showing a menu until a listed item is
// chosen, the continue prompt, and label buffers freed with their menu.
#include <cstdint>
#include <vector>

#include "menus/buildmenu.h"

struct SDMDevice;

namespace zvfcoe {

// Shows menu (with the port heading, or the engine-port heading when
// enginePort is not negative) until an item 0..count-1 is chosen; "Error:
// Invalid selection!" for anything else. At the end of input the choice
// prompt answers 0.
int choose(SDMDevice* device, MenuInfo* menu, int enginePort = -1);
// "\n\tPress <Enter> to continue: " and the wait.
void wait_for_enter();
// Whether standard input has ended: loops that ask again stop there.
bool input_ended();

}  // namespace zvfcoe
