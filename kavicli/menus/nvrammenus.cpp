// The NVRAM, template and flash-table dialogues of the utilities menu. The
// operations print their own progress and outcome; a dialogue orders the
// questions, refuses the ports a table does not apply to and words the
// file checks' refusals.
#include "menus/nvrammenus.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwtable/fwtable.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/flashfiles.h"
#include "menus/menuutil.h"
#include "mfgcfg/mpi/table.h"
#include "optrom/request.h"
#include "settings/savenvram.h"
#include "settings/updatenvram.h"

namespace {

using namespace zvmenus;

// Says that boot device information is preserved, which the text for all adapters does not
// promise; each dialogue has to keep its own wording.
constexpr const char* kNvramUpdateWarning =
    "Warning:\n\n\tPlease update the HBA parameters with extreme care.\n\tIncorrectly updating the HBA parameters "
    "may render the HBA inoperable.\n\tIf you currently have boot device information set up in the HBA\n\t"
    "parameters, updating the HBA Parameters from a file\n\twill preserve that information.\n\n\tDo you want to "
    "proceed with the operation?";
constexpr const char* kNvramUpdateAllWarning =
    "Warning:\n\n\tPlease update the HBA parameters with extreme care.\n\tIncorrectly updating the HBA parameters "
    "may render the HBAs inoperable.\n\tIf you currently have boot device information set up in the HBA\n\t"
    "parameters, updating the HBA parameters from a file may result in\n\tchanging that information.\n\n\tIf you "
    "wish to preserve the boot device information, please either\n\tupdate the file with the correct boot device "
    "settings before the\n\tHBA parameters update or re-configure the boot settings after\n\tthe update.\n\n\t"
    "Please note that only HBAs that are compatible with the NVRAM\n\tfile specified will be updated.\n\n\tDo you "
    "want to proceed with the operation?";


// The two answers an NVRAM dialogue passes straight up. A failed menu is not among them; the
// dialogues turn it into the previous-menu code themselves.
bool leaves_dialogue(int rc) { return rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_MAIN_MENU; }

// The refusals every dialogue shares; true when the port was refused.
bool table_port_refused(SDMDevice* d, bool fcoe_check = true) {
  // The first test that applies decides the message, so a virtual port is refused as such before
  // its adapter is examined. Each refusal is already told to the user, and the caller just shows
  // its port menu again.
  if (isVirtualPortHBA(d) > 0) {
    virtual_port_refused(d);
    return true;
  }
  if (fcoe_check && isFCOeHBA(d) > 0) {
    std::printf("%s", "FCoE Engine port selected!");
    press_enter();
    return true;
  }
  if (isAdapterSupported(d, nullptr) <= 0) {
    adapter_refused(d);
    return true;
  }
  return false;
}

// What differs between the three flash tables.
struct FlashTable {
  const char* name;  // for the debug lines
  const char* update_title;
  const char* save_title;
  // The level goes to the port selection menu together with the title; update and save of one
  // table use different ones.
  int update_level;
  int save_level;
  const char* warning;
  void (*print)(SDMDevice*);
  // Zero means that the file fits the port. Any other status goes to file_check_refusal, which
  // turns it into words.
  int (*check)(SDMDevice*, const char*);
  // The result of this call and of save is ignored by the dialogues, because the operation reports
  // its own outcome.
  int (*update)(SDMDevice*, const char*);
  int (*save)(SDMDevice*, const char*);
  int kind;  // 0 preload, 1 serdes, 2 MPI
};

// Gives the MPI version printer the void signature that the print field requires.
void print_mpi_version(SDMDevice* d) { PrintMpiCfgVersionFromAdapter(d); }

// The values are matched to the fields by position, so a new field in FlashTable has to be added
// at the same place in all three tables.
const FlashTable kPreloadTable{"HBAFirmwareTable",
                     "Firmware Preload Table Update Menu",
                     "Firmware Preload Table Save Menu",
                     2,
                     1,
                     "Warning:\n\n\tPlease update the HBA FW Table with extreme care.\n\tIncorrectly updating the HBA "
                     "FW Table may render the HBA inoperable.\n\n\tDo you want to proceed with the operation?",
                     PrintFwPreloadVersionFromAdapter,
                     GetFwPreloadVersionFromFile,
                     [](SDMDevice* d, const char* f) {
                       // The engine's call table is looked up when the update runs, not while this
                       // constant is initialised. The lambda captures nothing, which is what lets
                       // it convert to a plain function pointer.
                       return zvengine::engine_calls().update_adapter_firmware_table_from_file(d, f);
                     },
                     [](SDMDevice* d, const char* f) {
                       return zvengine::engine_calls().save_adapter_firmware_table_to_file(d, f);
                     },
                     0};
const FlashTable kSerdesTable{"HBASerdesTable",
                    "Firmware Serdes Table Update Menu",
                    "Firmware Serdes Table Save Menu",
                    4,
                    3,
                    "Warning:\n\n\tPlease update the HBA Serdes Table with extreme care.\n\tIncorrectly updating the "
                    "HBA Serdes Table may render the HBA inoperable.\n\n\tDo you want to proceed with the operation?",
                    PrintSerdesPreloadVersionFromAdapter,
                    GetSerdesVersionFromFile,
                    [](SDMDevice* d, const char* f) {
                      return zvengine::engine_calls().update_adapter_serdes_region_from_file(d, f);
                    },
                    [](SDMDevice* d, const char* f) {
                      return zvengine::engine_calls().save_adapter_serdes_region_to_file(d, f);
                    },
                    1};
// The MPI operations match the field types directly, so they are named here without wrapping
// lambdas.
const FlashTable kMpiTable{"CNAMpiConfigTable",
                 "MPI Config Table Update Menu",
                 "MPI Config Table Save Menu",
                 7,
                 8,
                 "Warning:\n\n\tPlease update the MPI Config Table with extreme care.\n\tIncorrectly updating the HBA "
                 "FW Table may render the HBA inoperable.\n\n\tDo you want to proceed with the operation?",
                 print_mpi_version,
                 GetMpiCfgVersionFromFile,
                 UpdateAdapterMpiCfgFromDatFile,
                 SaveAdapterMpiCfgToDatFile,
                 2};

// The message of a file check's status.
void file_check_refusal(const FlashTable& t, int status, SDMDevice* d, const char* file) {
  // The same status can read differently per table. A code that has no wording for the table at
  // hand drops to the last branch, which prints the bare number so that it can still be reported.
  char model[kSmall];
  model_text(d, model);
  const long instance = static_cast<long>(d->DeviceNumber);
  const bool mpi = t.kind == 2;
  // Each table has its own code for an unreadable version. Status 353 gives that message for the
  // preload table, but with the serdes table it ends as "error=353".
  const int unreadable = t.kind == 0 ? 353 : t.kind == 1 ? 362 : 473;
  if (status == 1) {
    std::printf("Cannot open file %s!\n", file);
  } else if (status == 11 || (status == 354 && !mpi)) {
    // Status 11 comes here for all three tables, 354 just for preload and serdes. The MPI wording
    // prints the model field as stored, limited to its size, while the others use the prepared
    // model text.
    if (t.kind == 0)
      std::printf("Incorrect file detected, please use the correct fw preload file for the specific HBA (Instance %ld - "
                  "%s)!\n",
                  instance, model);
    else if (t.kind == 1)
      std::printf("Incorrect file detected. please use the correct serdes table file for the specific HBA (Instance "
                  "%ld - %s)!\n",
                  instance, model);
    else
      std::printf("Incorrect file detected, please use the correct MPI config file for the specific HBA (Instance %ld "
                  "- %.*s)!\n",
                  instance, static_cast<int>(sizeof d->DeviceNodeProperty.Model), d->DeviceNodeProperty.Model);
  } else if (status == 14 && !mpi) {
    // Checksum and signature refusals are worded for the preload and serdes tables; the same codes
    // on the MPI table are printed as plain numbers.
    std::printf("Selected file has incorrect checksum (%s)!\n", file);
  } else if (status == 35 && !mpi) {
    std::printf("Incorrect file signature detected, please use the file for the specific HBA (Instance %ld - %s) !\n",
                instance, model);
  } else if (status == 120) {
    std::printf("%s", "Unsupported driver!\n");
  } else if (status == 121) {
    std::printf("Unsupported HBA (Instance %ld - %s)!\n", instance, model);
  } else if (status == unreadable) {
    std::printf("%s", "Unable to read version from file!\n");
  } else {
    std::printf("Error encountered during file validation (error=%d)!\n", status);
  }
}

// The version question after a good file check: 1 Yes.
int table_version_question(const FlashTable& t, SDMDevice* d) {
  // cur takes the adapter's version and fil the file's. Both come from a record that the file
  // check has to have filled, so the caller runs t.check first. Without a record the question
  // shows v0.0.0 on both sides.
  int same = 0;
  int cur[3] = {};
  int fil[3] = {};
  bool two_part = false;
  const char* what = "the firmware preload table";
  if (t.kind == 0) {
    const FwPreloadVersion* v = GetFwPreloadVersion();
    if (v != nullptr) {
      cur[0] = v->hbaMajor, cur[1] = v->hbaMinor, cur[2] = v->hbaSubminor;
      fil[0] = v->fileMajor, fil[1] = v->fileMinor, fil[2] = v->fileSubminor;
    }
    // Whether the versions are equal is taken from the compare call, not from the numbers copied
    // for display.
    same = CompareFwPreloadVersion() == 0;
  } else if (t.kind == 1) {
    const SerdesVersion* v = GetSerdesVersion();
    if (v != nullptr) {
      cur[0] = v->hbaMajor, cur[1] = v->hbaMinor, cur[2] = v->hbaSubminor;
      fil[0] = v->fileMajor, fil[1] = v->fileMinor, fil[2] = v->fileSubminor;
    }
    same = CompareSerdesTableVersion() == 0;
    const int chip = CoreGetKXCType(d);
    // These two chip types show major and minor alone: 1.2.3 appears as v1.2. Two versions that
    // differ in the last part then look alike in the question, but the warning still follows the
    // compare call.
    two_part = chip == 12 || chip == 15;
    what = "the serdes table";
  } else {
    const MpiCfgVersion* v = GetMpiCfgVersion();
    if (v != nullptr) {
      cur[0] = v->AdapterMajor, cur[1] = v->AdapterMinor, cur[2] = v->AdapterSubMinor;
      fil[0] = v->FileMajor, fil[1] = v->FileMinor, fil[2] = v->FileSubMinor;
    }
    same = CompareMpiCfgVersion() == 0;
    // The two forms word it differently.
    what = same ? "mpi config table" : "the mpi config table";
  }
  char question[512];
  // Equal versions merely add a warning; the user can still confirm and write the same version
  // again.
  const char* warning = same ? "\n\n\tWarning: The versions are the same" : "";
  if (two_part)
    std::snprintf(question, sizeof question,
                  "\n\tUpdating %s from the current version v%d.%d\n\tto the new version v%d.%d%s\n\n\tDo you want to "
                  "proceed with the operation?",
                  what, cur[0], cur[1], fil[0], fil[1], warning);
  else
    std::snprintf(question, sizeof question,
                  "\n\tUpdating %s from the current version v%d.%d.%d\n\tto the new version v%d.%d.%d%s\n\n\tDo you "
                  "want to proceed with the operation?",
                  what, cur[0], cur[1], cur[2], fil[0], fil[1], fil[2], warning);
  // The answer is handed back as it is, and the caller goes on with 1 alone.
  return GetConfirmation(question);
}

// One loop serves all three tables. Each continue brings the port menu back, so after an update, a
// refusal or a "no" the user can pick another port. The loop ends just through a return.
int run_table_update(const FlashTable& t) {
  TCLIMenuLogMessage(100, "%sUpdateMenu: enter\n", t.name);
  for (;;) {
    SDMDevice* d = nullptr;
    const int rc = MENU_Display_Select_HBA_Level(&d, t.update_title, t.update_level);
    // A menu that could not be built is treated like a step back, which leads out of the dialogue
    // instead of trying the same menu for ever.
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_FAILURE) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    char file[kFileName];
    if (rc == TCFX_ALL_SELECTED) {
      // For all adapters the warning and the file name are the only questions: neither the file
      // check nor the version question runs here, as both work on one port.
      if (GetConfirmation(t.warning) != 1) {
        std::printf("%s", kAborted);
        continue;
      }
      // An empty file name ends this run, but repeat_table_dialogue does not count the
      // previous-menu code as leaving, so the port menu appears again.
      if (ask_file(file) == -2) return TCFX_RETURN_TO_PREV_MENU;
      if (t.kind == 0)
        UpdateAllHBAsWithSpecificFlashRegionFromFile(19, file);
      else if (t.kind == 2)
        UpdateAllAdaptersWithMpiCfgFile(65, file);
      else
        // No operation updates every adapter's serdes table.
        std::printf("%s", "This feature is currently not available!\n");
      press_enter();
      continue;
    }
    if (rc != 0 || d == nullptr) continue;
    // The serdes version is printed before the port is examined, so it also appears for a port
    // that is then refused. The other two tables print theirs after the checks.
    if (t.kind == 1) PrintSerdesPreloadVersionFromAdapter(d);
    if (table_port_refused(d)) continue;
    if (t.kind != 1) t.print(d);
    if (GetConfirmation(t.warning) != 1) {
      std::printf("%s", kAborted);
      continue;
    }
    if (ask_file(file) == -2) return TCFX_RETURN_TO_PREV_MENU;
    // Has to come before the version question, which shows the file's version, and before the
    // write, so that a file that does not fit never reaches the adapter.
    const int status = t.check(d, file);
    if (status != 0) {
      file_check_refusal(t, status, d, file);
      press_enter();
      continue;
    }
    if (table_version_question(t, d) != 1) {
      std::printf("%s", kAborted);
      continue;
    }
    // Reached after the port check, the warning, the file check and the version question have all
    // passed.
    t.update(d, file);
    press_enter();
  }
}

// Saving changes nothing on the adapter, so there is no warning and no version question: a port,
// its current version, a file name, then the save. A menu answer other than a single port or a way
// out just shows the menu again.
int run_table_save(const FlashTable& t) {
  TCLIMenuLogMessage(100, "%sSaveMenu: enter\n", t.name);
  for (;;) {
    SDMDevice* d = nullptr;
    const int rc = MENU_Display_Select_HBA_Level(&d, t.save_title, t.save_level);
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_FAILURE) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    if (rc != 0 || d == nullptr) continue;
    if (table_port_refused(d)) continue;
    t.print(d);
    if (t.kind == 1) addUserOptionROMRequest("sp", nullptr);
    char file[kFileName];
    char out[kFileName];
    // The break below leaves the inner loop alone, so this flag carries the empty answer out to
    // the return.
    bool named = true;
    do {
      if (ask_file(file) == -2) {
        named = false;
        break;
      }
    } while (!output_name(file, "dat", out, sizeof out));
    if (!named) return TCFX_RETURN_TO_PREV_MENU;
    // Uses the name output_name produced, not the one typed, which may lack the extension.
    t.save(d, out);
    if (t.kind == 1) freeUserOptionROMReq();
    press_enter();
  }
}

// Asks for a file until one fits with its ".dat"; false when left empty.
bool dat_save_name(char* out) {
  // out must hold kFileName bytes. A name that output_name turns down is asked for again without
  // leaving the dialogue.
  char file[kFileName];
  do {
    if (ask_file(file) == -2) return false;
  } while (!output_name(file, "dat", out, kFileName));
  return true;
}

// Turns a dialogue's answers into those of the menu above. The main-menu code passes through and a
// step back becomes the second-level code. Anything else starts the dialogue again: a file check
// that returned 13, for example, brings the port menu back.
template <typename F>
int repeat_nvram_dialogue(F&& dialogue) {
  for (;;) {
    const int rc = dialogue();
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    if (rc == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
}

// The table dialogues already return the second-level code when the user steps back, so it passes
// through unchanged. The previous-menu code, which they use for an empty file name, is not a way
// out here and runs the dialogue again.
template <typename F>
int repeat_table_dialogue(F&& dialogue) {
  for (;;) {
    const int rc = dialogue();
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_SECOND_LEVEL_MENU) return rc;
  }
}

// Chooses the template menu by chip type. Zero or more is a template code for the load call; the
// ways back are negative. A type without a case gets a code of its own, so that the caller can
// tell the user.
int template_menu_of(SDMDevice* d) {
  switch (CoreGetKXCType(d)) {
    case 2: case 3: return MENU_BuildNVRAMTemplatesForKXC2310Menu(d);
    case 4: return MENU_BuildNVRAMTemplatesForKXC2312Menu(d);
    case 5: return MENU_BuildNVRAMTemplatesForKXC2322Menu(d);
    case 10: case 11: return MENU_BuildNVRAMTemplatesForKXC24xxMenu(d);
    case 12: return MENU_BuildNVRAMTemplatesForKXC25xxMenu(d);
    default: return TCFX_FEATURE_NOT_AVAILABLE;
  }
}

}  // namespace

extern "C" {

// There is nothing to set up, so it reports 0 at once.
int HBA_UPDATE_NVRAM_MENU_Init(void) { return 0; }

// The port argument of these handlers is ignored, since the dialogue asks for the port itself.
int HBA_UPDATE_NVRAM_MENU_Display(SDMDevice*) { return repeat_nvram_dialogue(HBA_UPDATE_NVRAM_SelectHBAs); }
int HBA_SAVE_NVRAM_MENU_Display(SDMDevice*) { return repeat_nvram_dialogue(HBA_SAVE_NVRAM_SelectHBAs); }
int HBA_UPDATE_PARAMETERS_TEMPLATES_MENU_Display(SDMDevice*) {
  return repeat_nvram_dialogue(HBA_UPDATE_PARAMETERS_TEMPLATES_SelectHBAs);
}
// The table handlers need the other repeat function, because their dialogues use the return codes
// differently from the NVRAM ones.
int HBA_UPDATE_FWAREA_MENU_Display(SDMDevice*) { return repeat_table_dialogue(HBAFirmwareTableUpdateMenu); }
int HBA_SAVE_FWAREA_MENU_Display(SDMDevice*) { return repeat_table_dialogue(HBAFirmwareTableSaveMenu); }
int HBA_UPDATE_SERDES_PARAMS_MENU_Display(SDMDevice*) { return repeat_table_dialogue(HBASerdesTableUpdateMenu); }
int HBA_SAVE_SERDES_PARAMS_MENU_Display(SDMDevice*) { return repeat_table_dialogue(HBASerdesTableSaveMenu); }
int HBA_UPDATE_MPI_CONFIG_MENU_Display(SDMDevice*) { return repeat_table_dialogue(CNAMpiConfigUpdateMenu); }
int HBA_SAVE_MPI_CONFIG_MENU_Display(SDMDevice*) { return repeat_table_dialogue(CNAMpiConfigTableSaveMenu); }

int HBA_UPDATE_NVRAM_SelectHBAs(void) {
  TCLIMenuLogMessage(100, "HBA_UPDATE_NVRAM_SelectHBAs: enter\n");
  for (;;) {
    SDMDevice* d = nullptr;
    const int rc = MENU_Display_HBA_Optional(&d, "HBA Parameters Update Menu", 11, 1, 1);
    if (leaves_dialogue(rc)) return rc;
    if (rc == TCFX_FAILURE) return TCFX_RETURN_TO_PREV_MENU;
    if (rc == TCFX_ALL_SELECTED) {
      // The result is dropped on purpose of the flow: finished, declined or without a file name,
      // the user comes back to the port menu.
      HBA_UPDATE_NVRAM_SelectAllHbas();
      continue;
    }
    // A single port is answered with 0, so any other leftover code shows the menu again, and d is
    // used only when it was really set.
    if (rc != 0 || d == nullptr) continue;
    if (table_port_refused(d)) continue;
    if (GetConfirmation(kNvramUpdateWarning) != 1) {
      std::printf("%s", kAborted);
      continue;
    }
    char file[kFileName];
    if (ask_file(file) == -2) {
      std::printf("%s", kAborted);
      return TCFX_RETURN_TO_PREV_MENU;
    }
    int size = 0;
    // Looks at the file before the update gets it, with kLargestDataFile as the upper bound for
    // its size.
    const int fs = zvcore::bounded_file_size(file, zvcore::kLargestDataFile, &size);
    if (fs == 1 || fs == 13) {
      std::printf(fs == 1 ? "Cannot open file %s!\n" : "File %s is corrupted!\n", file);
      press_enter();
      // Neither 1 nor 13 is a leaving code for repeat_nvram_dialogue, so after Enter the user
      // starts over at the port menu.
      return fs;
    }
    UpdateAdapterNVRAMFromFile(d, file);
    press_enter();
  }
}

// Every path gives the same code, so the outcome cannot be read from the return value; it is the
// printed text that tells the user. The warning comes before the file name, as in the dialogue for
// one port.
int HBA_UPDATE_NVRAM_SelectAllHbas(void) {
  TCLIMenuLogMessage(100, "HBA_UPDATE_NVRAM_SelectAllHbas: enter\n");
  if (GetConfirmation(kNvramUpdateAllWarning) != 1) {
    std::printf("%s", kAborted);
    return TCFX_RETURN_TO_PREV_MENU;
  }
  char file[kFileName];
  if (ask_file(file) == -2) return TCFX_RETURN_TO_PREV_MENU;
  DoRawNVRAMUpdateAll(file);
  press_enter();
  return TCFX_RETURN_TO_PREV_MENU;
}

int HBA_SAVE_NVRAM_SelectHBAs(void) {
  TCLIMenuLogMessage(100, "HBA_SAVE_NVRAM_SelectHBAs: enter\n");
  for (;;) {
    SDMDevice* d = nullptr;
    // The fourth argument is 0 here and 1 in the update and template dialogues. This loop has no
    // branch for TCFX_ALL_SELECTED; such an answer would just show the menu again.
    const int rc = MENU_Display_HBA_Optional(&d, "HBA Parameters Save Menu", 11, 0, 1);
    if (leaves_dialogue(rc)) return rc;
    if (rc == TCFX_FAILURE) return TCFX_RETURN_TO_PREV_MENU;
    if (rc != 0 || d == nullptr) continue;
    if (table_port_refused(d)) continue;
    char out[kFileName];
    if (!dat_save_name(out)) return TCFX_RETURN_TO_PREV_MENU;
    SaveSingleAdapterNVRAMToFile(d, out);
    press_enter();
  }
}

int HBA_UPDATE_PARAMETERS_TEMPLATES_SelectHBAs(void) {
  TCLIMenuLogMessage(100, "HBA_UPDATE_PARAMETERS_TEMPLATES_SelectHBAs: enter\n");
  for (;;) {
    SDMDevice* d = nullptr;
    const int rc = MENU_Display_HBA_Optional(&d, "HBA Parameters Templates Menu", 12, 1, 1);
    if (leaves_dialogue(rc)) return rc;
    if (rc == TCFX_FAILURE) return TCFX_RETURN_TO_PREV_MENU;
    if (rc == TCFX_ALL_SELECTED) {
      // With no single port there is no chip type to choose by, so one fixed template menu is used
      // for all adapters, called without a device.
      const int code = MENU_BuildNVRAMTemplatesForKXC2312Menu(nullptr);
      if (code == TCFX_RETURN_TO_MAIN_MENU) return code;
      // A negative code means that no template was chosen. After the main-menu case above, what is
      // left leads back to the port menu.
      if (code < 0) continue;
      LoadHBAParametersFromTemplateFileAllHBAs(code);
      press_enter();
      continue;
    }
    if (rc != 0 || d == nullptr) continue;
    if (isAdapterSupported(d, nullptr) <= 0) {
      adapter_refused(d);
      // Ends this run, but not the dialogue: repeat_nvram_dialogue does not take the failure code
      // as a way out and calls it again.
      return TCFX_FAILURE;
    }
    const int code = template_menu_of(d);
    // Tested before the sign of the code, so that an adapter without templates gets its message
    // instead of being taken for a step back or for a template code.
    if (code == TCFX_FEATURE_NOT_AVAILABLE) {
      // This refusal names the model as stored, without the branding suffix.
      std::printf("Option is not supported with selected adapter (%ld - %.*s)!\n", static_cast<long>(d->DeviceNumber),
                  static_cast<int>(sizeof d->DeviceNodeProperty.Model), d->DeviceNodeProperty.Model);
      press_enter();
      continue;
    }
    if (code == TCFX_RETURN_TO_MAIN_MENU) return code;
    if (code < 0) continue;
    LoadHBAParametersFromTemplateFile(d, code);
    press_enter();
  }
}

// These entry points differ just in the table they pass. They take no arguments, which lets the
// repeat function call them directly.
int HBAFirmwareTableUpdateMenu(void) { return run_table_update(kPreloadTable); }
int HBAFirmwareTableSaveMenu(void) { return run_table_save(kPreloadTable); }
int HBASerdesTableUpdateMenu(void) { return run_table_update(kSerdesTable); }
int HBASerdesTableSaveMenu(void) { return run_table_save(kSerdesTable); }
int CNAMpiConfigUpdateMenu(void) { return run_table_update(kMpiTable); }
int CNAMpiConfigTableSaveMenu(void) { return run_table_save(kMpiTable); }

}  // extern "C"
