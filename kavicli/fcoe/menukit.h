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

// One optional or fixed entry of a built menu: shown when key is null or
// the preference is on; value is what choosing it returns.
struct Entry {
  const char* label;
  int value;
  const char* key;
};

// The preference read of the built menus: TCLIPreferenceGetKeyValue, or
// what a test puts in its place (null restores it); returns the previous.
using PreferenceRead = int (*)(const char* key, int mode);
PreferenceRead set_preference_read(PreferenceRead read);

// A menu of "NULL Menu Item", the shown entries, then "Return to Previous
// Menu", in an item array of its own. -1 when the array cannot be
// allocated (the malloc-failure line logged for unit); else 0 with the
// chosen entry's value in *chosen (-3 for item 0, back for the last).
int run_built(SDMDevice* device, const char* title, const Entry* entries, int n, int back, const char* unit,
              int* chosen, int* shown = nullptr);

}  // namespace zvfcoe
