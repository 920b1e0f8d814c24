// The FCoE engine's parameter menus. Editors only record the user's values
// in the keyword table; the save applies them with the same checks as the
// command line.
#include "fcoe/parammenus.h"

#include <cstdio>
#include <cstring>

#include "cli/convergedparams.h"
#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "fcoe/menukit.h"
#include "fcoe/params.h"

namespace {

constexpr const char* kUnit = "common/src/alderparamsmenu";

// The keyword's value when given, else the record's field.
int current(const char* keyword, int field) {
  // -1 is the table's "not given" answer, so a value picked earlier in the same visit wins over
  // the one read from the engine. An editor opened twice therefore shows the user's last pick, not
  // the stored parameter.
  const int given = GetUserInputForAlderParams(keyword);
  return given != -1 ? given : field;
}

// Only the keyword table and the flag change here; the params record keeps its old value until the
// save.
void take(const char* keyword, int value) {
  AddUserAlderParamConfig(keyword, value);
  gAlderConfigUpdate = 1;
}

// A list editor: entries of {label, value}; the entry of the current value
// marked. -8 after a choice or going back, -3 for item 0; chosen gets the
// value picked, or -1.
struct Choice {
  const char* label;
  int value;
};

// The menu has n + 2 entries: item 0 goes to the main menu, 1 to n are the choices and n + 1 goes
// back. With two choices, picks 1 and 2 set chosen and pick 3 leaves it at -1. Callers must test
// chosen and not the return value, because a choice and going back both return -8.
int list_editor(SDMDevice* device, int enginePort, const char* title, const Choice* choices, int n, int now,
                int* chosen, bool (*marked)(int value, int now) = nullptr) {
  *chosen = -1;
  const int count = n + 2;
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count));
  // One 128-byte slot per menu entry. The items keep pointers into this block, so it has to live
  // until the menu has been shown and the pick read.
  auto* labels = static_cast<char*>(CoreZMalloc(128 * count));
  if (items == nullptr || labels == nullptr) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", kUnit, __LINE__);
    CoreFree(items);
    CoreFree(labels);
    // chosen is still -1 on this path, so the calling editor records nothing. The code returned
    // depends on which of the two allocations failed.
    return items == nullptr ? TCFX_FAILURE : TCFX_RETURN_TO_MAIN_MENU;
  }
  items[0] = {"Return to Main Menu", MENU_HandleBackToMainMenu, 0};
  for (int i = 0; i < n; ++i) {
    char* label = labels + 128 * (i + 1);
    // A marked callback replaces the equality test, which lets one entry count as current for
    // several values.
    const bool mark = marked != nullptr ? marked(choices[i].value, now) : choices[i].value == now;
    std::snprintf(label, 128, "%s%s", choices[i].label, mark ? " (Current)" : "");
    items[i + 1] = {label, nullptr, choices[i].value};
  }
  items[n + 1] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0};
  MenuInfo menu{};
  MENU_Init(&menu, count, title, items);
  const int pick = zvfcoe::choose(device, &menu, enginePort);
  int rc = TCFX_RETURN_TO_CURR_MENU;
  if (pick == 0)
    rc = TCFX_RETURN_TO_MAIN_MENU;
  else if (pick <= n)
    *chosen = static_cast<int>(items[pick].value);
  // The picked value was copied into chosen above, since items is released here.
  CoreFree(labels);
  CoreFree(items);
  return rc;
}

// A number editor: asks until a value in 0..max is typed (Enter keeps the
// current one).
struct NumberEditor {
  const char* keyword;
  std::int32_t AlderParams::*field;
  const char* prompt;
  int length;
  int max;
  const char* message;
};

// Shared by the COS, retry count and timeout editors, which differ only in the NumberEditor they
// pass. The length given is one more than the digits of the maximum: 2 for 7, 4 for 255 and 6 for
// 65535.
int number_editor(AlderParams* params, const NumberEditor& e) {
  const int now = current(e.keyword, params != nullptr ? params->*(e.field) : 0);
  for (;;) {
    std::printf("%s [%d]: ", e.prompt, now);
    std::fflush(stdout);
    std::int32_t value = now;
    // The range test covers the default as well as typed numbers. An accepted value is recorded as
    // given even when it equals the current one; whether that counts as a change is decided at the
    // save.
    if (TCFX_GetDefaultMenuUserInput(&value, now, e.length) == 0 && value >= 0 && value <= e.max) {
      take(e.keyword, value);
      return TCFX_RETURN_TO_CURR_MENU;
    }
    std::printf("%s", e.message);
    // Once input has ended each further prompt would fail the same way, so the loop leaves without
    // recording a value.
    if (zvfcoe::input_ended()) return TCFX_RETURN_TO_CURR_MENU;
  }
}

void mask_table() {
  // Each priority takes five characters, such as "3[x] ", so eight need 40 plus the terminator.
  // That fits in 64, so used never passes the end of the buffer.
  char marks[64] = "";
  std::size_t used = 0;
  for (int i = 0; i < 8; ++i)
    used += static_cast<std::size_t>(
        std::snprintf(marks + used, sizeof marks - used, GetAlderPriorityFlag(i) == 1 ? "%d[x] " : "%d[ ] ", i));
  std::printf("Priority Flow Control Mask\n");
  std::printf("=========================================\n");
  std::printf("%s\n", marks);
  std::printf("=========================================\n");
}

// A null key means the item is shown unconditionally. Otherwise the preference of that name
// decides, and a value of 0 or a missing preference hides the item.
struct ParamItem {
  const char* label;
  AlderParamHandler handler;
  const char* key;
};

// The order here is the order on screen. The priority mask editor has no entry because it is
// reached through Pause Type.
constexpr ParamItem kParamItems[] = {
    {"Port Type", AlderPortTypeMenu, nullptr},
    {"Pause Type", AlderPauseTypeMenu, nullptr},
    {"FCoE COS", AlderFCoECOSMenu, nullptr},
    {"Retry Count", AlderRetryCountMenu, "node.alder.params.retrycount.enable"},
    {"Firmware Update Timeout (100ms)", AlderFwUpdateTimeOutMenu, "node.alder.params.updatefwtimeout.enable"},
    {"Alder Timeout (100ms)", AlderTimeOutMenu, "node.alder.params.timeout.enable"},
    {"FCoE Config", AlderFCoEConfigMenu, "node.alder.params.fcoeconfig.enable"},
    {"FC Map", AlderFCMapMenu, "node.alder.params.fcmap.enable"},
    {"Save Changes", AlderApplyChangesMenu, nullptr},
};

// Shows items (handlers alongside) until item 0, the last item, or a
// handler leaves with -3 or -5.
int params_loop(SDMDevice* device, AlderParams* params, int enginePort, MenuInfo* menu,
                const AlderParamHandler* handlers, bool fcoeHeading) {
  // The last entry must be the way back: its index is compared before any handler is looked up, so
  // a handler placed there would not run.
  const int last = menu->count - 1;
  for (;;) {
    const int pick = zvfcoe::choose(device, menu, fcoeHeading ? enginePort : -1);
    if (pick == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (pick == last) return TCFX_RETURN_TO_PREV_MENU;
    // The -8 an editor returns after a choice falls through the test below and shows the menu
    // again, so several values can be collected before one save.
    const int rc = Menu_AlderHandleSelection(handlers, pick, device, params, enginePort);
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU) {
      // Reinitializes the keyword table when a handler asks to leave, so picks that were not saved
      // do not reach the next visit.
      InitializeAlderParamTable();
      return rc;
    }
  }
}

}  // namespace

extern "C" {

// Raised by take and the FC Map editor, cleared when ConfigAlderParametersMenu opens, and
// overwritten by the save with its own comparison.
std::int32_t gAlderConfigUpdate = 0;

int Menu_AlderHandleSelection(const AlderParamHandler* handlers, int index, SDMDevice* device, AlderParams* params,
                              int enginePort) {
  // An entry without a handler, such as the navigation items, just keeps the current menu. The
  // array's length is not known here, so callers must pass an index inside it.
  if (handlers == nullptr || index < 0 || handlers[index] == nullptr) return TCFX_RETURN_TO_CURR_MENU;
  return handlers[index](device, params, enginePort);
}

int MENU_Alder_Parameters(SDMDevice* device) {
  const bool configurable = isAdapterSupported(device, nullptr) != 0;
  MenuItem items[4] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, TCFX_RETURN_TO_MAIN_MENU},
                       {"Display FCoE Parameters", nullptr, 1},
                       {"Configure FCoE Parameters", nullptr, 2},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, TCFX_RETURN_TO_SECOND_LEVEL_MENU}};
  // Without configure support the way back moves into slot 2 and the count drops to 3. Pick 2 then
  // returns -10 instead of 2.
  if (!configurable) items[2] = items[3];
  MenuInfo menu{};
  MENU_Init(&menu, configurable ? 4 : 3, "FCoE Parameters Menu", items);
  // The item's value is returned, not its position, so callers are unaffected by the shift above.
  return static_cast<int>(items[zvfcoe::choose(device, &menu)].value);
}

int AlderPortSelectionTypeMenu(SDMDevice* device, int numbering) {
  // Without numbering the two ports return 0 and 1, otherwise 1 and 2. The navigation codes are
  // negative and cannot be mistaken for a port.
  const int base = numbering != 0 ? 1 : 0;
  MenuItem items[4] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, TCFX_RETURN_TO_MAIN_MENU},
                       {"Port 0", nullptr, base},
                       {"Port 1", nullptr, base + 1},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, TCFX_RETURN_TO_SECOND_LEVEL_MENU}};
  MenuInfo menu{};
  MENU_Init(&menu, 4, "FCoE Port Selection Menu", items);
  return static_cast<int>(items[zvfcoe::choose(device, &menu)].value);
}

int ConfigAlderParametersMenu(SDMDevice* device, int enginePort) {
  int rc = 0;
  do {
    if (isAdapterSupported(device, nullptr) == 0) {
      std::printf("Current HBA is not supported!\n");
      return TCFX_RETURN_TO_PREV_MENU;
    }
    // The flag and the keyword table are reset before the menu is built, so its editors start from
    // the engine's values and not from picks made for another port.
    gAlderConfigUpdate = 0;
    InitializeAlderParamTable();
    // The handlers work on this one record through a pointer. It is filled afresh on each entry,
    // so reopening the menu after a save shows what the engine now reports.
    AlderParams params{};
    if (GetAlderParams(device, &params, enginePort) != 0) {
      std::printf("Unable to retrieve current FCoE Engine parameters of this HBA (Instance %ld)!\n",
                  static_cast<long>(device->DeviceNumber));
      zvfcoe::wait_for_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    rc = BuildAlderParametersMenu(device, &params, enginePort);
    // A menu that cannot be built would not be built the next time either.
    if (rc == TCFX_FAILURE && zvfcoe::input_ended()) rc = TCFX_RETURN_TO_MAIN_MENU;
  } while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_PREV_MENU);
  return rc;
}

int BuildAlderParametersMenu(SDMDevice* device, AlderParams* params, int enginePort) {
  // Room for each table item plus the two navigation entries: 1 + 9 + 1 = 11.
  constexpr int kMost = 1 + sizeof kParamItems / sizeof kParamItems[0] + 1;
  MenuItem items[kMost] = {};
  AlderParamHandler handlers[kMost] = {};
  int count = 0;
  items[count++] = {"Return to Main Menu", MENU_HandleBackToMainMenu, 0};
  for (const ParamItem& p : kParamItems) {
    if (p.key != nullptr && TCLIPreferenceGetKeyValue(p.key, 0) == 0) continue;
    // handlers and items share one index, and hidden items leave no gap. If Retry Count is
    // switched off, Firmware Update Timeout takes index 4 in both arrays.
    handlers[count] = p.handler;
    items[count] = {p.label, nullptr, count};
    ++count;
  }
  // This entry's handler stays null; params_loop recognizes it by being last.
  items[count] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, count};
  ++count;
  MenuInfo menu{};
  MENU_Init(&menu, count, "FCoE Parameters Menu", items);
  return params_loop(device, params, enginePort, &menu, handlers, true);
}

// A fixed variant of the configure menu: it ignores the preferences and has no FC Map item. It
// neither reads the parameters nor resets the keyword table on entry, so params must already be
// filled.
int AlderParamsActionMenu(SDMDevice* device, AlderParams* params, int enginePort) {
  MenuItem items[10] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                        {"Port Type", nullptr, 1},
                        {"Pause Type", nullptr, 2},
                        {"FCoE COS", nullptr, 3},
                        {"FCoE Config", nullptr, 4},
                        {"Retry Count", nullptr, 5},
                        {"Firmware Update Timeout (100ms)", nullptr, 6},
                        {"Alder Timeout (100ms)", nullptr, 7},
                        {"Save Changes", nullptr, 8},
                        {"Abort Changes", MENU_HandleBackToPreviousMenu, 9}};
  // Must stay in step with items above, because the picked index selects from both arrays.
  const AlderParamHandler handlers[10] = {nullptr,
                                          AlderPortTypeMenu,
                                          AlderPauseTypeMenu,
                                          AlderFCoECOSMenu,
                                          AlderFCoEConfigMenu,
                                          AlderRetryCountMenu,
                                          AlderFwUpdateTimeOutMenu,
                                          AlderTimeOutMenu,
                                          AlderApplyChangesMenu,
                                          nullptr};
  MenuInfo menu{};
  MENU_Init(&menu, 10, "FCoE Parameters Menu", items);
  return params_loop(device, params, enginePort, &menu, handlers, true);
}

int AlderPortTypeMenu(SDMDevice* device, AlderParams* params, int enginePort) {
  static constexpr Choice kChoices[] = {{"Access", 0}, {"Trunk", 1}};
  // Without a record the fallback is -1, which matches neither choice, so no entry is marked as
  // current.
  const int now = current("AT", params != nullptr ? params->PortType : -1);
  int chosen = -1;
  const int rc = list_editor(device, enginePort, "FCoE Port Type Menu", kChoices, 2, now, &chosen);
  // 0 is a real choice (Access), so the test has to be against negative values and not against
  // zero.
  if (chosen >= 0) take("AT", chosen);
  return rc;
}

int AlderPauseTypeMenu(SDMDevice* device, AlderParams* params, int enginePort) {
  static constexpr Choice kChoices[] = {{"Standard Pause", 1}, {"Priority Flow Control", 2}};
  const int now = current("PT", params != nullptr ? params->PauseType : -1);
  int chosen = -1;
  int rc = list_editor(device, enginePort, "FCoE Pause Type Menu", kChoices, 2, now, &chosen);
  if (chosen < 0) return rc;
  // Recorded before the mask is asked, so the pause type stays pending whatever happens in the
  // mask editor.
  take("PT", chosen);
  // Priority flow control goes on to its mask.
  if (chosen == 2) rc = AlderPriorityPauseMaskMenu(device, params, enginePort);
  return rc;
}

int AlderFCoEConfigMenu(SDMDevice* device, AlderParams* params, int enginePort) {
  static constexpr Choice kBoth[] = {{"Pre-T11 Frame Format", 0}, {"T11 Rev 0 Frame Format", 1}};
  const int now = current("FC", params != nullptr ? params->FCoEConfig : -1);
  // A missing record counts as not enabled. The list is then cut to its first entry, so 0 is the
  // only value that can be recorded.
  const bool enabled = params != nullptr && params->FCoEConfigEnable != 0;
  int chosen = -1;
  // An engine without the configuration write offers the one format; it
  // stands for both current values.
  const int rc = enabled ? list_editor(device, enginePort, "FCoE FCOE Config Menu", kBoth, 2, now, &chosen)
                         : list_editor(device, enginePort, "FCoE FCOE Config Menu", kBoth, 1, now, &chosen,
                                       [](int, int n) { return n == 0 || n == 1; });
  if (chosen >= 0) take("FC", chosen);
  return rc;
}

int AlderFCoECOSMenu(SDMDevice*, AlderParams* params, int) {
  return number_editor(params, {"CS", &AlderParams::FCoECOS, "Enter FCoE COS value [0-7]", 2, 7,
                                "FCoE COS value must be 0-7\n"});
}

int AlderRetryCountMenu(SDMDevice*, AlderParams* params, int) {
  return number_editor(params, {"RC", &AlderParams::RetryCount, "Enter Retry Count value [0-255]", 4, 255,
                                "FCoE Retry Count value must be 0-255\n"});
}

int AlderTimeOutMenu(SDMDevice*, AlderParams* params, int) {
  return number_editor(params, {"MT", &AlderParams::AlderTimeOut, "Enter Alder Timeout value [0-65535]", 6, 65535,
                                "FCoE Timeout value must be 0-65535\n"});
}

int AlderFwUpdateTimeOutMenu(SDMDevice*, AlderParams* params, int) {
  return number_editor(params, {"UT", &AlderParams::FirmwareUpdateTimeOut,
                                "Enter Firmware Update Timeout value [0-65535]", 6, 65535,
                                "FCoE Firmware Update Timeout value must be 0-65535\n"});
}

int AlderPriorityPauseMaskMenu(SDMDevice*, AlderParams* params, int) {
  for (;;) {
    const int now = current("PM", params != nullptr ? params->PriorityPauseMask : 0);
    // Loads the per-priority flags that the fallback string and mask_table read, so it must come
    // before both.
    setBitMask(now & 0xFF);
    char fallback[9] = "";
    // The string puts priority 7 first, so it reads as an ordinary binary number. With only
    // priority 3 set it is "00001000", which is 8. The table above the prompt runs the other way,
    // from priority 0.
    for (int i = 0; i < 8; ++i) fallback[i] = GetAlderPriorityFlag(7 - i) == 1 ? '1' : '0';
    mask_table();
    std::printf("Enter new Flow Control Mask in binary sequence [%s]: ", fallback);
    std::fflush(stdout);
    char text[65] = "";
    int rc = -1;
    do rc = TCFX_GetBinaryString(text, 64);
    while (rc == -1 && !zvfcoe::input_ended());
    // -2 takes the current mask, and so does -1, which gets this far only when input has ended.
    // The fallback then goes through the same conversion and checks as typed text.
    if (rc == -2 || rc == -1)
      std::snprintf(text, sizeof text, "%s", fallback);
    else
      std::printf("New Priority Flow Control(binary sequence): %s\n", text);
    const int mask = bin2dec(text);
    // Fewer than eight keys give no text: ask again.
    if (rc != 0 && rc != -2 && rc != -1) continue;
    // Up to 64 digits are accepted by the reader, so the size is checked here: 100000000 is 256
    // and is refused. Empty text is refused too, rather than being taken as mask 0.
    if (mask < 0 || mask > 0xFF || text[0] == '\0') {
      std::printf("Priority Flow Control value must be 0 - FF\n");
      if (zvfcoe::input_ended()) return TCFX_RETURN_TO_CURR_MENU;
      continue;
    }
    setBitMask(mask);
    mask_table();
    take("PM", mask);
    return TCFX_RETURN_TO_CURR_MENU;
  }
}

int AlderFCMapMenu(SDMDevice*, AlderParams* params, int) {
  std::uint8_t map[3] = {};
  // The three bytes do not fit the keyword table's single value, so "FM" only marks that a map was
  // given and the bytes themselves are in g_AlderFCMap. Without that mark the record's map is the
  // default, if there is a record.
  std::memcpy(map, GetUserInputForAlderParams("FM") != -1 || params == nullptr ? g_AlderFCMap : params->FCMap, 3);
  char fallback[16];
  std::snprintf(fallback, sizeof fallback, "%02X-%02X-%02X", map[0], map[1], map[2]);
  char prompt[256];
  std::snprintf(prompt, sizeof prompt, "Enter FC Map Address [%02X-%02X-%02X]: ", map[0], map[1], map[2]);
  for (;;) {
    char text[16] = "";
    const int rc = TCFX_GetDefaultString(text, 9, prompt);
    if (rc == -2) std::snprintf(text, sizeof text, "%s", fallback);
    std::uint8_t parsed[3] = {};
    // A -1 is rejected before the text is parsed. Nothing has been stored yet, so a bad address
    // leaves the earlier map and its mark untouched.
    if (rc == -1 || PortIDatoi(text, parsed) != 0) {
      std::printf("Invalid FC Map address!\n");
      if (zvfcoe::input_ended()) return TCFX_RETURN_TO_CURR_MENU;
      continue;
    }
    AddUserAlderParamConfig("FM", 1);
    // All zeros is the way to ask for the default: typing 00-00-00 stores 0E-FF-00.
    if (parsed[0] == 0 && parsed[1] == 0 && parsed[2] == 0) {
      parsed[0] = 0x0E;
      parsed[1] = 0xFF;
      parsed[2] = 0x00;
      std::printf("Reversed to default FC Map %02X-%02X-%02X\n", parsed[0], parsed[1], parsed[2]);
    }
    // Unlike the other editors, this one also changes the record at once, so the record and the
    // global hold the same map afterwards.
    if (params != nullptr) std::memcpy(params->FCMap, parsed, 3);
    std::memcpy(g_AlderFCMap, parsed, 3);
    gAlderConfigUpdate = 1;
    return TCFX_RETURN_TO_CURR_MENU;
  }
}

int AlderPortSelectionMenu(SDMDevice*, AlderParams*, int) {
  MenuItem items[4] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Port 0", nullptr, 0},
                       {"Port 1", nullptr, 1},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0}};
  MenuInfo menu{};
  MENU_Init(&menu, 4, "FCoE Port Selection Menu", items);
  for (;;) {
    MENU_Display_Simple(&menu);
    std::int32_t choice = 0;
    if (TCFX_GetMenuUserInput(&choice) != 0 || choice < 0 || choice > 3) {
      tcfxPrint("Error: Invalid selection!");
      continue;
    }
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    // The port number is the item's value, one less than the choice: choice 1 records 0 and choice
    // 2 records 1. Choice 3 goes back without recording.
    if (choice <= 2) take("PS", static_cast<int>(items[choice].value));
    return TCFX_RETURN_TO_CURR_MENU;
  }
}

int AlderApplyChangesMenu(SDMDevice* device, AlderParams* params, int) {
  // The comparison result replaces the flag the editors raised, so it alone decides whether
  // anything is written.
  gAlderConfigUpdate = IsAlderConfigChanged(device, params);
  if (gAlderConfigUpdate != 0) {
    // The user's values must be accepted before the engine is updated. The port written to comes
    // from params->PortSelection, not from the enginePort argument, which this handler ignores.
    if (UpdateUserAlderParamsConfig(device, params, ZV_USER_ALDER_ENTRIES) == 0) {
      if (UpdateAlderParams(device, params, params->PortSelection) != 0)
        std::printf("Failed to apply new Alder settings!");
      else
        std::printf("Alder Configuration updated successfully!");
    }
    gAlderConfigUpdate = 0;
  } else {
    std::printf("Save configuration aborted (No changes)!\n");
  }
  // Runs whether the save worked, failed or had nothing to do, so old picks are not offered again.
  InitializeAlderParamTable();
  zvfcoe::wait_for_enter();
  // -5 makes params_loop close the menu, so the parameters are read from the engine again before
  // the next edit.
  return TCFX_RETURN_TO_PREV_MENU;
}

int AlderParametersPortMenu(SDMDevice* device) {
  for (;;) {
    const int what = MENU_Alder_Parameters(device);
    if (what == TCFX_RETURN_TO_MAIN_MENU || what == TCFX_RETURN_TO_SECOND_LEVEL_MENU) return what;
    // The engine port is asked again after each display or configuration,
    // until the user goes back to the parameters menu or the main menu.
    for (;;) {
      // Numbering is off, so the result can be passed on directly as engine port 0 or 1.
      const int port = AlderPortSelectionTypeMenu(device, 0);
      if (port == TCFX_RETURN_TO_MAIN_MENU) return port;
      // Leaves only the inner loop, which brings back the display-or-configure choice.
      if (port == TCFX_RETURN_TO_SECOND_LEVEL_MENU || port == TCFX_RETURN_TO_CURR_MENU) break;
      if (what == 1) {
        DisplayAlderParameters(device, port);
        zvfcoe::wait_for_enter();
      } else if (ConfigAlderParametersMenu(device, port) == TCFX_RETURN_TO_MAIN_MENU) {
        return TCFX_RETURN_TO_MAIN_MENU;
      }
      // A -5 from the configure menu gets here and leads back to the port choice, but with input
      // ended that question could not be answered.
      if (zvfcoe::input_ended()) return TCFX_RETURN_TO_MAIN_MENU;
    }
  }
}

}  // extern "C"
