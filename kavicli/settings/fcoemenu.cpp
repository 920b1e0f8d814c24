/*
 * Runs the text menus for FCoE ports: pick a port, pick an action, run it, and show the menu again
 * until the user leaves. FCoE_UtilityMenu_Display is the outer loop; it chooses between the
 * converged and the engine menu by the port's type. The Build functions show a menu, read the
 * choice and return the chosen item's code, which run_converged or run_engine turns into a call.
 * Navigation travels back as TCFX_RETURN codes, so a handler's return value decides whether the
 * port's menu is shown again or left. The MPI table handlers add confirmations, file name prompts
 * and file checks before they act.
 */
#include "settings/fcoemenu.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "diag/cna/dcbx.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/entrybuild.h"
#include "fcmodel/list/modelpred.h"
#include "menus/menuutil.h"
#include "mfgcfg/mpi/dcb.h"
#include "mfgcfg/mpi/table.h"
#include "diag/menus/cnastatsmenu.h"
#include "fcoe/memdiag.h"
#include "fcoe/paniclog.h"
#include "fcoe/utilmenus.h"
#include "targets/report.h"

namespace {

using zvmenus::input_ended;
using zvmenus::invalid_selection;
using zvmenus::read_choice;

constexpr const char* kUnit = "settings/fcoemenu";
constexpr const char kTitle[] = "FCoE Utilities Menu";
// Size of each heap label in BuildFCoEUtilityMenu; snprintf cuts a longer text to 127 characters.
constexpr int kItemText = 128;
// Counts the terminating zero, so a name has at most 511 characters.
constexpr int kFileName = 512;

void pause_for_enter() {
  std::printf("\n\tPress <Enter> to continue: ");
  // The prompt has no newline at its end, so without the flush it could stay in the buffer while
  // the program waits.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

long instance_of(const SDMDevice* d) { return static_cast<long>(d->DeviceNumber); }

// The file name prompt, asked again while the read fails: 0 with a name, -2
// without one.
int ask_file_name(char* name) {
  for (;;) {
    const int rc = TCFX_GetFilename(name, kFileName);
    if (rc != -1) return rc;
    // Without this test, exhausted input would fail the read again and again and the loop would
    // not end.
    if (input_ended()) return -2;
  }
}

// One chosen code of the converged port's menu, run for the port.
int run_converged(int code, SDMDevice* d) {
  switch (code) {
    case 1: return FCoEDisplayInformationMenu(d);
    case 2: return FCoEDataCenterBridgingDisplayMenu(d);
    case 3: return FCoEDataCenterBridgingConfigMenu(d);
    case 4: return CnaDiagnosticsMenu(d);
    case 5: return CNA_TLV_MENU_Display(d);
    case 6: return FCoEMpiConfigUpdateMenu(d);
    case 7: return FCoEMpiConfigTableSaveMenu(d);
    case TCFX_RETURN_TO_MAIN_MENU: return TCFX_RETURN_TO_MAIN_MENU;
    // An unknown code ends the port's menu and leads back to the port selection.
    default: return TCFX_RETURN_TO_CURR_MENU;
  }
}

// One chosen code of the FCoE engine port's utility menu, run for the port.
int run_engine(int code, SDMDevice* d) {
  switch (code) {
    case 1: return AlderFirmwareUpdateMenu(d);
    case 2: return AlderMonitoringMenu(d);
    case 3: return AlderLogsMenu(d);
    case 4: return AlderResetChipMenu(d);
    case 5: return AlderDiagnosticsMenu(d);
    case 6: return AlderPanicLogMenu(d);
    case TCFX_RETURN_TO_MAIN_MENU: return TCFX_RETURN_TO_MAIN_MENU;
    default: return TCFX_RETURN_TO_CURR_MENU;
  }
}

constexpr const char* kUpdateWarning =
    "Warning:\n\n\tPlease update the HBA FW Table with extreme care.\n\tIncorrectly updating the HBA FW Table may "
    "render the HBA inoperable.\n\n\tDo you want to proceed with the operation?";
constexpr const char* kUpdateAllWarning =
    "Warning:\n\n\tPlease update the MPI Config Table with extreme care.\n\tIncorrectly updating the HBA FW Table may "
    "render the HBA inoperable.\n\n\tDo you want to proceed with the operation?";

// Turns the result of GetMpiCfgVersionFromFile into a message. A code without its own text is
// still shown by number.
void file_check_message(int result, SDMDevice* d, const char* path) {
  char model[48] = "";
  zvtargets::shown_model(d, model);
  switch (result) {
    case 1: std::printf("Cannot open file %s!\n", path); break;
    case 11:
      std::printf("Incorrect file detected, please use the correct MPI config file for the specific HBA (Instance %ld "
                  "- %s)!\n",
                  instance_of(d), model);
      break;
    case 35:
      std::printf("Incorrect file signature detected, please use the file for the specific HBA (Instance %ld - %s) "
                  "!\n",
                  instance_of(d), model);
      break;
    case 120: std::printf("Unsupported driver!\n"); break;
    case 121: std::printf("Unsupported HBA (Instance %ld - %s)!\n", instance_of(d), model); break;
    case 473: std::printf("Unable to read version from file!\n"); break;
    default: std::printf("Error encountered during file validation (error=%d)!\n", result); break;
  }
}

// CNA_TLV_MENU_Display acts on the position in this table, not on the value field: the first and
// last rows both hold 0 there. Reordering or adding rows means changing that function and the
// count given to MENU_Init.
MenuItem TLV_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"Details", nullptr, 1},
    {"Raw", nullptr, 2},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

}  // namespace

namespace zvsettings {

// Forces the extension to "dat": "table.bin" and "table." both become "table.dat", and "table"
// gains ".dat". The output is written only on success.
bool mpi_save_name(const char* typed, std::string* out, std::size_t limit) {
  if (typed == nullptr || out == nullptr) return false;
  std::string name = typed;
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a directory. In "/a.b/cfg" the dot is at 2 and the base
  // name starts at 5, so ".dat" is appended instead of cutting the path to "/a.dat".
  if (dot != std::string::npos && dot >= base)
    name.replace(dot + 1, std::string::npos, "dat");
  else
    name += ".dat";
  // The limit includes the terminating zero. With 512, a 507-character name without extension
  // grows to 511 and fits; one of 508 is refused.
  if (name.size() + 1 > limit) return false;
  *out = name;
  return true;
}

}  // namespace zvsettings

extern "C" {

// Null items mark the menu as not yet set up, which CNA_TLV_MENU_Display tests.
MenuInfo MENU_TLVMenu = {0, nullptr, nullptr};

int FCoE_Utility_Menu_Init(void) { return MENU_Init(&MENU_TLVMenu, 4, "TLV Menu", TLV_MenuContents); }

int FCoE_UtilityMenu_Display(void) {
  FCoE_Utility_Menu_Init();
  for (;;) {
    SDMDevice* d = nullptr;
    const int r = MENU_Display_HBA_Optional(&d, kTitle, 22, 0, 0);
    if (r == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
    if (r == TCFX_RETURN_TO_PREV_MENU || r == TCFX_ALL_SELECTED) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    // No port came back with the result, so the selection is shown again before anything below
    // uses the pointer.
    if (d == nullptr) continue;
    int c = 0;
    if (isFCoECNA(d)) {
      if (isAdapterSupported(d, nullptr) <= 0) {
        char model[48] = "";
        zvtargets::shown_model(d, model);
        std::printf("Unsupported HBA (Instance %ld - %s)!\n", instance_of(d), model);
        pause_for_enter();
        continue;
      }
      // The menu is built afresh on each round. Only the main and current menu codes end the loop;
      // any other handler result shows the same port's menu again.
      do {
        int count = 0, count2 = 0;
        c = run_converged(BuildFCoEUtilityMenu(d, &count, &count2), d);
      } while (c != TCFX_RETURN_TO_MAIN_MENU && c != TCFX_RETURN_TO_CURR_MENU);
    } else if (isFCOeHBA(d)) {
      do {
        int count = 0, size = 0;
        c = run_engine(BuildAlderUtilityMenu(d, &count, &size), d);
      }
      while (c != TCFX_RETURN_TO_MAIN_MENU && c != TCFX_RETURN_TO_CURR_MENU);
    } else {
      std::printf("Selected port is not a FCoE Engine port!\n");
      pause_for_enter();
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    // The other way out of the loops, the current menu code, falls through to the port selection.
    if (c == TCFX_RETURN_TO_MAIN_MENU) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

// Builds, shows and frees the menu in one call and returns the chosen item's code, not its
// position. A supported physical port gets codes 1, 2, 4 and 5, so position 3 yields code 4. A
// supported virtual port is offered only "Information", and an unsupported or null one just the
// two return items.
int BuildFCoEUtilityMenu(SDMDevice* device, int* count, int* count2) {
  const bool supported = device != nullptr && isAdapterSupported(device, nullptr) > 0;
  const bool physical = device != nullptr && isVirtualPortHBA(device) == 0;
  struct Row {
    int code;
    const char* text;
    bool offered;
  };
  // "Modify Data Center Bridging" and the MPI table items are never offered.
  const Row rows[] = {{1, "Information", supported},
                      {2, "Data Center Bridging", supported && physical},
                      {3, "Modify Data Center Bridging", false},
                      {4, "DCE Statistics Menu", supported && physical},
                      {5, "TLV", supported && physical},
                      {6, "", false},
                      {7, "", false}};
  // The two return items are there in every case. Four offered rows make n 6 and valid choices 0
  // to 5.
  int n = 2;
  for (const Row& r : rows) n += r.offered ? 1 : 0;
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * n));
  if (items == nullptr) {
    TCLIMenuLogMessage(100, "%s:  %d:  ERROR:  malloc failed!\n", kUnit, __LINE__);
    return TCFX_FAILURE;
  }
  // Frees only the first "built" labels, so it serves a half-built menu as well as a finished one.
  auto free_all = [&](int built) {
    for (int i = 0; i < built; ++i) CoreFree(const_cast<char*>(items[i].label));
    CoreFree(items);
  };
  int k = 0;
  auto add = [&](const char* text, int code) {
    // The label is copied to the heap even though the texts are literals, because free_all frees
    // every label.
    auto* label = static_cast<char*>(CoreZMalloc(kItemText));
    if (label == nullptr) return false;
    std::snprintf(label, kItemText, "%s", text);
    items[k].label = label;
    items[k].value = code;
    // Advances only after the label is stored, which keeps k equal to the number of labels to
    // free.
    ++k;
    return true;
  };
  // Must come first: the handler for the main menu is set on position 0 just below.
  bool ok = add("NULL Menu Item", TCFX_RETURN_TO_MAIN_MENU);
  items[0].handler = MENU_HandleBackToMainMenu;
  for (const Row& r : rows)
    if (ok && r.offered) ok = add(r.text, r.code);
  if (ok) ok = add("Return to Previous Menu", TCFX_RETURN_TO_CURR_MENU);
  if (!ok) {
    free_all(k);
    return TCFX_RETURN_TO_MAIN_MENU;
  }
  // Every add succeeded, so k equals n and the last slot holds the "Return to Previous Menu" item.
  items[n - 1].handler = MENU_HandleBackToCurrMenu;
  if (count != nullptr) *count = n;
  if (count2 != nullptr) *count2 = n;
  MenuInfo menu{};
  MENU_Init(&menu, n, kTitle, items);
  std::int32_t choice = 0;
  for (;;) {
    MENU_DisplayMenuWithHBA(device, &menu);
    if (read_choice(&choice) == -1 || choice < 0 || choice >= n) {
      invalid_selection();
      continue;
    }
    break;
  }
  // Read before free_all releases the array.
  const int code = static_cast<int>(items[choice].value);
  free_all(n);
  return code;
}

int CNA_TLV_MENU_Display(SDMDevice* device) {
  // Sets the menu up when this function is reached without going through FCoE_UtilityMenu_Display.
  if (MENU_TLVMenu.items == nullptr) FCoE_Utility_Menu_Init();
  for (;;) {
    MENU_DisplayMenuWithHBA(device, &MENU_TLVMenu);
    std::int32_t c = 0;
    // The bound and the tests below follow the four rows of TLV_MenuContents: 0 and 3 leave, 1
    // shows details, 2 the raw form.
    if (read_choice(&c) == -1 || c < 0 || c > 3) {
      invalid_selection();
      continue;
    }
    if (c == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (c == 3) return TCFX_RETURN_TO_PREV_MENU;
    if (c == 1)
      FCoEDisplayTLVDetailsMenu(device);
    else
      FCoEDisplayTLVRawMenu(device);
  }
}

int FCoEDisplayInformationMenu(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  const int r = DisplayCNAGeneralInfo(device, 1, 1);
  pause_for_enter();
  return r;
}

// Differs from the raw variant only in the second argument, 0 here and 1 there.
int FCoEDisplayTLVDetailsMenu(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  const int r = GetCnaDcbxParametersInfo(device, 0, 1, 1);
  pause_for_enter();
  return r;
}

int FCoEDisplayTLVRawMenu(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  const int r = GetCnaDcbxParametersInfo(device, 1, 1, 1);
  pause_for_enter();
  return r;
}

// A null device means all adapters: one general warning, no version comparison. For a single port
// the adapter's version is read first, then the file's, and only then are the two compared and
// shown in a second confirmation.
int FCoEMpiConfigUpdateMenu(SDMDevice* device) {
  char path[kFileName] = {};
  if (device == nullptr) {
    if (GetConfirmation(kUpdateAllWarning) != 1) {
      std::printf("Command aborted by user!\n");
      return TCFX_RETURN_TO_PREV_MENU;
    }
    if (ask_file_name(path) == -2) return TCFX_RETURN_TO_PREV_MENU;
    const int r = UpdateAllAdaptersWithMpiCfgFile(0x41, path);
    pause_for_enter();
    return r;
  }
  GetMpiCfgVersionFromAdapter(device);
  PrintMpiCfgVersionFromAdapter(device);
  if (GetConfirmation(kUpdateWarning) != 1) {
    std::printf("Configuration aborted by user. Changes will not be saved to HBA %ld\n", instance_of(device));
    return TCFX_RETURN_TO_PREV_MENU;
  }
  const int rc = ask_file_name(path);
  if (rc == -2) return -2;
  // The file is checked before the final question, so a file that does not suit the adapter never
  // reaches the update.
  const int checked = GetMpiCfgVersionFromFile(device, path);
  if (checked != 0) {
    file_check_message(checked, device, path);
    pause_for_enter();
    return rc;
  }
  const MpiCfgVersion* v = GetMpiCfgVersion();
  char question[400];
  // Equal versions change only the wording of the question; the user may still go ahead.
  const bool same = CompareMpiCfgVersion() == 0;
  std::snprintf(question, sizeof question,
                same ? "\n\tUpdating mpi config table from the current version v%d.%d.%d\n\tto the new version "
                       "v%d.%d.%d\n\n\tWarning: The versions are the same\n\n\tDo you want to proceed with the operation?"
                     : "\n\tUpdating the mpi config table from the current version v%d.%d.%d\n\tto the new version "
                       "v%d.%d.%d\n\n\tDo you want to proceed with the operation?",
                v != nullptr ? v->AdapterMajor : 0, v != nullptr ? v->AdapterMinor : 0,
                v != nullptr ? v->AdapterSubMinor : 0, v != nullptr ? v->FileMajor : 0, v != nullptr ? v->FileMinor : 0,
                v != nullptr ? v->FileSubMinor : 0);
  // Any answer but 1 leaves without an update and without a message.
  if (GetConfirmation(question) == 1) {
    UpdateAdapterMpiCfgFromDatFile(device, path);
    pause_for_enter();
  }
  return rc;
}

// The typed name is not used as it stands: mpi_save_name forces its extension first, and the table
// is saved under the result.
int FCoEMpiConfigTableSaveMenu(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  PrintMpiCfgVersionFromAdapter(device);
  char typed[kFileName] = {};
  const int rc = ask_file_name(typed);
  if (rc == -2) return TCFX_RETURN_TO_PREV_MENU;
  std::string name;
  // The forced extension must fit the name buffer as well.
  if (!zvsettings::mpi_save_name(typed, &name, kFileName)) {
    std::printf("Error: The file name is too long!\n");
    pause_for_enter();
    return rc;
  }
  SaveAdapterMpiCfgToDatFile(device, name.c_str());
  pause_for_enter();
  return rc;
}

// Offers an entry for each kind of port flagged as found and returns the entry's value, not its
// position: with only bHasAlderDevice set, choice 1 returns 2. The labels are literals and the
// items live on the stack, so nothing needs freeing.
int BuildFCoEMainMenu(void) {
  MenuItem items[4] = {};
  int n = 0;
  items[n++] = {"NULL Menu Item", MENU_HandleBackToMainMenu, TCFX_RETURN_TO_MAIN_MENU};
  if (bFoundFcoEDevice != 0) {
    items[n++] = {"FCoE", nullptr, 1};
    // The flag is used up here, as is bHasAlderDevice below. Both must be set again before the
    // next call, or their entries are left out.
    bFoundFcoEDevice = 0;
  }
  if (bHasAlderDevice != 0) {
    items[n++] = {"FCoE (Ostrel)", nullptr, 2};
    bHasAlderDevice = 0;
  }
  items[n++] = {"Return to Previous Menu", MENU_HandleBackToCurrMenu, TCFX_RETURN_TO_CURR_MENU};
  MenuInfo menu{};
  MENU_Init(&menu, n, kTitle, items);
  for (;;) {
    MENU_Display_Simple(&menu);
    std::int32_t c = 0;
    if (read_choice(&c) == -1 || c < 0 || c >= n) {
      invalid_selection();
      continue;
    }
    return static_cast<int>(items[c].value);
  }
}

}  // extern "C"
