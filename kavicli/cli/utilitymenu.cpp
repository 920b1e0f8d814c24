// The Utilities menu of the interactive shell, built from the adapters
// present each time it is shown, and the utility routines no menu calls.
#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "cli/shell.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/flashmenus.h"
#include "menus/menuutil.h"
#include "menus/nvrammenus.h"

namespace {

// Works out which utility entries suit the adapters found, shows them as a numbered menu and runs
// the chosen handler. choose turns chip types into rows for both users: BuildUtilityMenu, which
// feeds it from the device list, and utility_entries, which hands the same rows out without a
// console. A handler steers the menu by its status: the return-to-main and return-to-previous
// codes end it and are passed up by HBA_UTILITY_MENU_Display, while other codes show it again.
constexpr const char* kSourceName = "common/src/utilitymenu";
constexpr int kLabel = 128;
// Twelve entries plus the two fixed end rows. choose writes without a bounds check, so a new Entry
// needs this raised too.
constexpr int kMostEntries = 14;

struct Row {
  const char* label;
  MenuHandler handler;
};

// The entries in menu order, between "NULL Menu Item" and "Return to
// Previous Menu".
enum Entry {
  kUpdateFlash,
  kSaveFlash,
  kUpdateEdc,
  kUpdateParams,
  kSaveParams,
  kTemplates,
  kUpdatePreload,
  kSavePreload,
  kUpdateSerdes,
  kSaveSerdes,
  kUpdateMpi,
  kSaveMpi,
  kEntries
};

// Indexed by Entry, so the rows must keep the enum's order; a swapped pair would show a handler
// under the other one's condition.
constexpr Row kRows[kEntries] = {
    {"Update Flash", HBA_UPDATE_BIOS_FCODE_MENU_Display},
    {"Save Flash", HBA_SAVE_BIOS_FCODE_MENU_Display},
    {"Update Vitesse EDC Firmware", HBA_UPDATE_EDC_FW_MENU_Display},
    {"Update HBA Parameters", HBA_UPDATE_NVRAM_MENU_Display},
    {"Save HBA Parameters", HBA_SAVE_NVRAM_MENU_Display},
    {"HBA Parameters Templates", HBA_UPDATE_PARAMETERS_TEMPLATES_MENU_Display},
    {"Update Firmware Preload Table", HBA_UPDATE_FWAREA_MENU_Display},
    {"Save Firmware Preload Table", HBA_SAVE_FWAREA_MENU_Display},
    {"Update Firmware Serdes Table", HBA_UPDATE_SERDES_PARAMS_MENU_Display},
    {"Save Firmware Serdes Table", HBA_SAVE_SERDES_PARAMS_MENU_Display},
    {"Update MPI Config Table", HBA_UPDATE_MPI_CONFIG_MENU_Display},
    {"Save MPI Config Table", HBA_SAVE_MPI_CONFIG_MENU_Display},
};

// The whole menu, "NULL Menu Item" first and "Return to Previous Menu" last;
// the number of rows. edc: a port with an updatable EDC chip is present.
int choose(const int* types, int count, bool edc, Row* out) {
  // The loop only switches flags on, so the result is the union over the adapters, whatever their
  // order or duplicates. One adapter of type 15 without EDC gives 3 unconditional entries, 4 for
  // preload and serdes, 2 for MPI and the 2 end rows, 11 in all; with no adapters and no EDC, 5
  // rows remain.
  bool on[kEntries] = {};
  on[kUpdateFlash] = on[kUpdateParams] = on[kSaveParams] = true;
  on[kUpdateEdc] = edc;
  auto preload_serdes = [&] { on[kUpdatePreload] = on[kSavePreload] = on[kUpdateSerdes] = on[kSaveSerdes] = true; };
  for (int i = 0; i < count; ++i) {
    const int t = types[i];
    if (t >= 1 && t <= 11) {
      on[kSaveFlash] = on[kTemplates] = true;
    } else if (t == 12) {
      on[kSaveFlash] = on[kTemplates] = true;
      preload_serdes();
    } else if (t == 15) {
      preload_serdes();
      on[kUpdateMpi] = on[kSaveMpi] = true;
    } else if (t == 21 || t == 24) {
      preload_serdes();
    }
  }
  int n = 0;
  out[n++] = {"NULL Menu Item", nullptr};
  for (int e = 0; e < kEntries; ++e)
    if (on[e]) out[n++] = kRows[e];
  out[n++] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu};
  return n;
}

}  // namespace

extern "C" {

int HBA_UTILITY_MENU_Init(void) { return 0; }

int HBA_UTILITY_MENU_Display(void) {
  TCLIMenuLogMessage(100, "HBA_UTILITY_MENU_Display: <entry>\n");
  int rc = 0;
  do rc = BuildUtilityMenu();
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_PREV_MENU);
  TCLIMenuLogMessage(100, "HBA_UTILITY_MENU_Display: <exit> %d\n", rc);
  return rc;
}

// The rows are chosen once per call, so they stay fixed while handlers run and return; a change of
// adapters shows at the next call.
int BuildUtilityMenu(void) {
  int types[64];
  int found = 0;
  bool edc = false;
  const SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    // Tested ahead of the cap below, so a port past the 64th can still enable the EDC entry.
    // Virtual ports do not count for it, though their chip type is recorded.
    edc = edc || (isVirtualPortHBA(d) == 0 && isVitesseEDCUpdateSupported(d) > 0);
    if (found == 64) continue;
    types[found] = CoreGetKXCType(d);
    TCLIMenuLogMessage(100, "BuildUtilityMenu: kxcType=%d", types[found]);
    ++found;
  }
  Row rows[kMostEntries];
  const int size = choose(types, found, edc, rows);

  // Sized by the record, not by its 32-bit size: the 64-bit lanes run it too.
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * size));
  if (items == nullptr) {
    TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", kSourceName, __LINE__);
    return -1;
  }
  for (int i = 0; i < size; ++i) {
    auto* label = static_cast<char*>(CoreZMalloc(kLabel));
    if (label == nullptr) {
      // Only rows 0 to i - 1 have labels yet; they go before the array, which holds the only
      // pointers to them.
      for (int k = 0; k < i; ++k) CoreFree(const_cast<char*>(items[k].label));
      CoreFree(items);
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    std::snprintf(label, kLabel, "%s", rows[i].label);
    items[i].label = label;
    items[i].handler = rows[i].handler;
    items[i].value = i;
    TCLIMenuLogMessage(100, "Added: %d %s %d\n", i, label, i);
  }

  MenuInfo menu{};
  MENU_Init(&menu, size, "Utilities Menu", items);
  int rc = 0;
  for (;;) {
    MENU_Display_Simple(&menu);
    std::int32_t choice = -1;
    const int read = zvmenus::read_choice(&choice);
    // With 11 rows, 0 to 10 pass and 11 is refused. This must come before items is indexed.
    if (read == -1 || choice < 0 || choice >= size) {
      zvmenus::invalid_selection();
      continue;
    }
    // The last row's number varies with the adapters, so it is derived from size. The status is
    // set here without calling that row's handler.
    if (choice == size - 1) {
      rc = TCFX_RETURN_TO_PREV_MENU;
      break;
    }
    // Row 0 has a null handler and must be caught before the call below.
    if (choice == 0) {
      rc = TCFX_RETURN_TO_MAIN_MENU;
      break;
    }
    rc = items[choice].handler(nullptr);
    TCLIMenuLogMessage(100, "status=%d", rc);
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU) break;
  }
  for (int i = 0; i < size; ++i) {
    TCLIMenuLogMessage(100, "Freeing allocated memory.\n");
    CoreFree(const_cast<char*>(items[i].label));
  }
  CoreFree(items);
  TCLIMenuLogMessage(100, "BuildUtilityMenu: <exit> %d\n", rc);
  return rc;
}

int HBA_UTILITY_UpdateDriver(void) { return TCFX_RETURN_TO_SECOND_LEVEL_MENU; }

int MenuSetSolarisExtendedLogging(void) {
  char path[512];
  for (;;) {
    std::printf("Device path should be of the form: /devices/<pci path info>:devctl\n");
    std::printf("\n\tDevice path: ");
    std::fflush(stdout);
    std::memset(path, 0, sizeof path);
    if (TCFX_GetStandardUserInput(path, sizeof path) == 0 && path[0] != '\0') break;
    // Nobody left to answer: give up rather than ask forever.
    if (zvmenus::input_ended()) return 0;
  }
  std::int32_t mode = 1;
  for (;;) {
    std::printf("Extended Logging Mode [0-1] [%d]: ", 1);
    std::fflush(stdout);
    if (TCFX_GetDefaultMenuUserInput(&mode, 1, 2) == 0 && (mode == 0 || mode == 1)) break;
    std::printf("Invalid input (%d)!\n", mode);
    if (zvmenus::input_ended()) return 0;
  }
  TCLIMenuLogMessage(100, "MenuSetSolarisExtendedLogging: path=%s mode=%d\n", path, mode);
  std::printf("\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
  return 0;
}

int HBA_UPDATE_WINDRIVER_MENU_Init(void) { return 0; }

}  // extern "C"

namespace zvcli {

// Returns the full row count even when room is smaller, so a caller can tell that rows were cut:
// with 11 rows and room 5, five are written and 11 comes back. The labels are string literals, not
// to be freed.
int utility_entries(const int* chipTypes, int count, UtilityEntry* out, int room, bool edcChip) {
  Row rows[kMostEntries];
  const int n = choose(chipTypes, count, edcChip, rows);
  for (int i = 0; i < n && i < room; ++i) out[i] = {rows[i].label, rows[i].handler};
  return n;
}

}  // namespace zvcli
