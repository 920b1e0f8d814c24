// "Update Flash", "Save Flash" and the EDC firmware dialogue. The checks of
// an image and the writing belong to the option-ROM update, the flash save
// and the EDC loader; this is the dialogue around them.
#include "menus/flashmenus.h"
#include "menus/vport_menus.h"

#include <cstdio>
#include <cstring>

#include "cli/diagoptions.h"
#include "cli/interactive.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "diag/sfp/edc.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/flashfiles.h"
#include "menus/menuutil.h"
#include "optrom/bootimage.h"
#include "optrom/multiboot_versions.h"
#include "optrom/request.h"
#include "optrom/versions.h"
#include "settings/bootdevice.h"

namespace {

using namespace zvmenus;

// Runs three console dialogues, each built around the adapter list. The update path turns the
// chosen port into a device and a kind of image, asks for the file, records both as an option-ROM
// request and writes only if that request is accepted. The request is shared state kept outside
// these functions, so it is cleared before a new one is made. The save path hands its file name
// straight to the flash save, the EDC path goes through the EDC option parser. Negative results
// carry navigation upwards: -5 is one step back, -10 the second-level menu, -3 the main menu.
constexpr char kFlashUnit[] = "common/src/updatehbabiosfcodemenu";
constexpr int kFlashUpdateLevel = 10;
constexpr int kFlashSaveLevel = 11;
constexpr int kEdcUpdateLevel = 6;

constexpr const char* kFlashSingleWarning =
    "Warning:\n\n\tThe Flash save/update operation requires that\n\tthe HBA has no outstanding input and output "
    "operations.\n\tPlease make sure there is no active I/O before starting the operation.\n\tAlso after the "
    "update operation, the HBA will be reset. This may\n\tadversely affect your SAN.\n\n\tDo you want to proceed "
    "with the operation?";
constexpr const char* kFlashAllWarning =
    "Warning:\n\n\tThe Flash save/update operation requires that all the HBAs\n\thave no outstanding input and "
    "output operations. Please make sure\n\tthere are no active I/Os before starting the operation.\n\tAlso after "
    "the update operation, the HBAs will be reset. This may\n\tadversely affect your SAN.\n\n\tPlease note that "
    "only HBAs that are compatible with the image\n\tfile specified will be updated.\n\n\tDo you want to proceed "
    "with the operation?";
constexpr const char* kEdcUpdateWarning =
    "Warning:\n\n\tPlease update the EDC FW with extreme care.\n\tIncorrectly updating the EDC FW may render the "
    "HBA inoperable.\n\n\tDo you want to proceed with the operation?";

// Turns the kind chosen in BuildFlashUpdateMenu into the request keyword. Everything but 1 and 2
// becomes "all", so the caller has to filter out the negative navigation codes first: a -5 let
// through would request an entire-image update.
const char* update_keyword(int kind) { return kind == 1 ? "boot" : kind == 2 ? "fw" : "all"; }

// The refusal of a request, for the status addUserOptionROMRequest gave.
void flash_request_refusal(int status, const char* file, char* out, std::size_t size) {
  // Both callers come here only with a nonzero status, so the default branch covers each refusal
  // without a text of its own. They pass 640 bytes; the longest text adds 83 characters to a name
  // of at most 511, which fits with the terminator.
  switch (status) {
    case 1: std::snprintf(out, size, "Cannot open file %s!\n", file); break;
    case 30:
      std::snprintf(out, size, "The file %s is not an acceptable Flash FW file for this HBA port, wrong size!\n", file);
      break;
    case 31:
      std::snprintf(out, size,
                    "The file %s is not an acceptable Flash Boot Code file for this HBA port, wrong size!\n", file);
      break;
    case 115: std::snprintf(out, size, "%s", "Unable to allocate memory!"); break;
    default: std::snprintf(out, size, "%s", "Incorrect Flash file (Region update not available)!\n"); break;
  }
}


// The question before an entire-image update of family 15 or above, then the
// update. -10 when the user declines.
int versioned_update(SDMDevice* dev, const char* file, std::uint16_t& disable_reset) {
  MultibootVersions v{};
  const int r = GetFlashImageVersionPreUpdateInfo(dev, file, &v);
  // A negative result ends the update before anything is written. It returns 0 rather than -10 so
  // that the caller still clears the request and waits for Enter.
  if (r < 0) {
    std::printf("%s", "Unable to validate signature to match with current adapter!\n");
    return 0;
  }
  char question[512];
  // Each part is padded to two digits, so major 1, minor 2, sub-minor 3 prints as v010203. Both
  // formats take the same six arguments, current version first, and have to change together.
  std::snprintf(question, sizeof question,
                r == 0 ? "\n\tUpdating the flash image from the current version v%02d%02d%02d\n\tto the new version "
                         "v%02d%02d%02d\n\n\tWarning: The versions are the same\n\n\tDo you want to proceed with the "
                         "operation?"
                       : "\n\tUpdating the flash image from the current version v%02d%02d%02d\n\tto the new version "
                         "v%02d%02d%02d\n\n\tDo you want to proceed with the operation?",
                v.ExistingMultibootVersionMajor, v.ExistingMultibootVersionMinor, v.ExistingMultibootVersionSubMinor,
                v.NewMultibootVersionMajor, v.NewMultibootVersionMinor, v.NewMultibootVersionSubMinor);
  if (GetConfirmation(question) != 1) {
    std::printf("%s", kAborted);
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  // An adapter set up for booting from the SAN skips the activation question; the answer is fixed
  // to no.
  if (IsConfigureToBootFromSAN(dev) == 1) {
    // A reset would take the boot disk away from the running host.
    addUserOptionROMRequest("act", "0");
    disable_reset = 1;
  } else {
    // Only a Yes or a No decides whether the adapter is reset: another
    // answer asks again, and 0 (the end of input too) updates nothing.
    std::int32_t answer = 0;
    for (;;) {
      std::printf("%s",
                  "\n\tFlash Update: Confirm adapter reset\n\n\tActivate new firmware after upgrade is complete?\n\n"
                  "    1: Yes\n    2: No\n\n\t\tEnter Selection: ");
      std::fflush(stdout);
      // Reset on each pass, so that neither an earlier answer nor a variable the read left
      // untouched can pass for 0, 1 or 2.
      answer = -1;
      const int read = TCFX_GetMenuUserInput(&answer);
      if (read == 0 && answer == 0) {
        std::printf("%s", kAborted);
        return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      }
      if (read == 0 && (answer == 1 || answer == 2)) break;
      std::printf("%s", "Error: Invalid selection!");
    }
    // The "act" value and disable_reset are opposites and must agree: Yes gives "1" and 0, No
    // gives "0" and 1. The request carries the one, the update call the other.
    if (answer == 1) {
      addUserOptionROMRequest("act", "1");
      disable_reset = 0;
    } else {
      addUserOptionROMRequest("act", "0");
      disable_reset = 1;
    }
  }
  std::uint16_t updated = 0;
  updateOptionROMSingleHBA(dev, file, &updated, 0, disable_reset);
  return 0;
}

}  // namespace

extern "C" {

int HBA_UPDATE_BIOS_FCODE_MENU_Init(void) { return 0; }
int HBA_BIOS_FCODE_UTILITY_MENU_Display(void) { return 0; }

// Only -3 and -5 end the loop, and -5 leaves as -10. A -10 after an abort and the file statuses 1
// and 13 bring the adapter list up again.
int HBA_UPDATE_BIOS_FCODE_MENU_Display(SDMDevice*) {
  TCLIMenuLogMessage(100, "HBA_UPDATE_BIOS_FCODE_MENU_Display: enter\n");
  for (;;) {
    const int rc = HBA_UPDATE_BIOS_FCODE_SelectHBAs();
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    if (rc == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
}

// As in the update loop, the -10 returned for an empty file name is not passed on; it shows the
// adapter list again.
int HBA_SAVE_BIOS_FCODE_MENU_Display(SDMDevice*) {
  TCLIMenuLogMessage(100, "HBA_SAVE_BIOS_FCODE_MENU_Display: enter\n");
  for (;;) {
    const int rc = HBA_SAVE_BIOS_FCODE_SelectHBAs();
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    if (rc == TCFX_RETURN_TO_PREV_MENU) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
}

// Here -10 ends the loop as well, because HBAEDCFirmwareUpdateMenu returns it for backing out of
// the list. Its -5 means that no file was named, and the list starts afresh.
int HBA_UPDATE_EDC_FW_MENU_Display(SDMDevice*) {
  TCLIMenuLogMessage(100, "HBA_UPDATE_EDC_FW_MENU_Display: enter\n");
  for (;;) {
    const int rc = HBAEDCFirmwareUpdateMenu();
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_SECOND_LEVEL_MENU) return rc;
  }
}

int BuildFlashUpdateMenu(SDMDevice* d) {
  TCLIMenuLogMessage(100, "BuildFlashUpdateMenu: enter\n");
  struct Row {
    const char* label;
    int kind;
  };
  Row rows[3] = {{"Update Entire Image", 0}};
  int n = 1;
  if (TCLIPreferenceGetKeyValue("node.hba.utility.bootupdate.enable", 0) != 0) rows[n++] = {"Update Boot Code Only", 1};
  if (TCLIPreferenceGetKeyValue("node.hba.utility.fwupdate.enable", 0) != 0) rows[n++] = {"Update FW Only", 2};
  // Row 0 and the return row come on top of the n update rows. With both preferences set, n is 3
  // and count is 5: rows 1 to 3 are updates and row 4 goes back.
  const int count = n + 2;
  OwnedMenu menu("BuildFlashUpdateMenu");
  if (!menu.allocate(count, 3, kFlashUnit)) return TCFX_FAILURE;
  for (int i = 0; i < n; ++i) {
    char* label = menu.text();
    if (label == nullptr) return TCFX_FAILURE;
    append(label, kText, "%s", rows[i].label);
    // The kind travels in the row's value, not in its position. With only the firmware preference
    // set, row 2 carries kind 2; with only the boot code one, it carries kind 1.
    menu.items()[i + 1] = {label, nullptr, rows[i].kind};
  }
  menu.items()[count - 1] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, TCFX_RETURN_TO_PREV_MENU};
  MenuInfo info{};
  MENU_Init(&info, count, "Flash Update Menu", menu.items());
  for (;;) {
    MENU_DisplayMenuWithHBA(d, &info);
    std::int32_t choice = 0;
    if (read_choice(&choice) != 0 || choice < 0 || choice >= count) {
      std::printf("%s", "Error: Invalid selection!");
      continue;
    }
    // Answered before any lookup, since the rows filled above start at 1 and row 0 has no value of
    // its own.
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    return static_cast<int>(menu.items()[choice].value);
  }
}

int HBA_UPDATE_BIOS_FCODE_SelectHBAs(void) {
  TCLIMenuLogMessage(100, "HBA_UPDATE_BIOS_FCODE_SelectHBAs: enter\n");
  int rc = 0;
  for (;;) {
    SDMDevice* port = nullptr;
    rc = MENU_Display_Select_HBA_Level(&port, "Flash Update Menu", kFlashUpdateLevel);
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_MAIN_MENU) break;
    // The result of the all-adapters update is dropped: done, declined or left without a file,
    // this dialogue ends with -5.
    if (rc == TCFX_ALL_SELECTED) {
      HBA_UPDATE_BIOS_FCODE_SelectAllHbas();
      rc = TCFX_RETURN_TO_PREV_MENU;
      break;
    }
    if (rc == TCFX_FAILURE) {
      // The list cannot be built: asking again would fail the same way.
      rc = TCFX_RETURN_TO_PREV_MENU;
      break;
    }
    if (rc != 0 || port == nullptr) continue;
    if (isVirtualPortHBA(port) > 0) {
      virtual_port_refused(port);
      continue;
    }
    // Taken from the port the user picked. It keeps steering the later branches even when dev is
    // replaced by another device.
    const int chip = CoreGetKXCType(port);
    SDMDevice* dev = port;
    int kind = 0;
    if (chip >= 8) {
      // A device found here replaces the chosen port for both the menu and the write; null keeps
      // the port itself.
      if (SDMDevice* flash = FindSDMDeviceToUpdateFlash(port); flash != nullptr) dev = flash;
      kind = BuildFlashUpdateMenu(dev);
      if (kind == TCFX_RETURN_TO_MAIN_MENU) return kind;
      // -1: the menu could not be built; nothing was chosen.
      if (kind == TCFX_RETURN_TO_PREV_MENU || kind == TCFX_FAILURE) continue;
    } else {
      // Types below 8 get no choice of kind: it stays 0, so the entire image is requested, and the
      // warning must be confirmed before a file is asked for.
      SDMDevice* chosen = nullptr;
      // The chosen port, or the adapter's port for "All Ports" and for an
      // adapter of one port; the other results go back to the adapter list.
      const int rc = MENU_DisplayAdapterPortSelection(port, &chosen, "Flash Update Menu", 0);
      if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_SECOND_LEVEL_MENU || rc == TCFX_NO_ADAPTER_PORTS ||
          chosen == nullptr)
        continue;
      dev = chosen;
      if (GetConfirmation(kFlashSingleWarning) != 1) continue;
    }
    char file[kFileName];
    if (ask_file(file) == -2) {
      std::printf("%s", kAborted);
      return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    }
    int size = 0;
    // Only 1 and 13 stop here, and they end the dialogue with that status instead of asking for
    // another file. Any other status leaves the verdict on the file to addUserOptionROMRequest.
    const int fs = getFileSize(file, &size);
    if (fs == 1 || fs == 13) {
      std::printf(fs == 1 ? "Cannot open file %s!\n" : "File %s is corrupted!\n", file);
      press_enter();
      rc = fs;
      break;
    }
    // Each update starts from a clean request: an activation answered for an
    // earlier one must not lift the boot-from-SAN protection of this one.
    freeUserOptionROMReq();
    const int st = addUserOptionROMRequest(update_keyword(kind), file);
    if (st != 0) {
      char text[kFileName + 128];
      flash_request_refusal(st, file, text, sizeof text);
      std::printf("%s", text);
    } else if (kind == 0 && chip >= 15) {
      std::uint16_t disable_reset = 0;
      if (versioned_update(dev, file, disable_reset) == TCFX_RETURN_TO_SECOND_LEVEL_MENU)
        return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    } else {
      std::uint16_t updated = 0;
      updateOptionROMSingleHBA(dev, file, &updated, 0, 0);
    }
    freeUserOptionROMReq();
    press_enter();
  }
  // The breaks out of the loop meet here, so leaving through the list or over a bad file leaves no
  // request behind.
  freeUserOptionROMReq();
  TCLIMenuLogMessage(100, "HBA_UPDATE_BIOS_FCODE_SelectHBAs: exit %d\n", rc);
  return rc;
}

int HBA_UPDATE_BIOS_FCODE_SelectAllHbas(void) {
  TCLIMenuLogMessage(100, "HBA_UPDATE_BIOS_FCODE_SelectAllHbas: enter\n");
  // Detect2GbHBA is tested first: when it returns 0 the warning is not shown and the file question
  // follows at once.
  if (Detect2GbHBA() != 0 && GetConfirmation(kFlashAllWarning) != 1) {
    std::printf("%s", kAborted);
    return TCFX_RETURN_TO_PREV_MENU;
  }
  char file[kFileName];
  if (ask_file(file) == -2) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  freeUserOptionROMReq();
  const int st = addUserOptionROMRequest("all", file);
  if (st == 0) {
    // Raised only after the request was accepted, so a refused file cannot leave the flag set.
    bAllHBA = 1;
    updateOptionROMAllHBAs(file, 0, 0);
    // A later single-port update reports as one port again.
    bAllHBA = 0;
    freeUserOptionROMReq();
  } else {
    char text[kFileName + 128];
    flash_request_refusal(st, file, text, sizeof text);
    TCLIMenuLogMessage(3, "%s", text);
  }
  press_enter();
  return TCFX_RETURN_TO_PREV_MENU;
}

int HBA_SAVE_BIOS_FCODE_SelectHBAs(void) {
  TCLIMenuLogMessage(100, "HBA_SAVE_BIOS_FCODE_SelectHBAs: enter\n");
  for (;;) {
    SDMDevice* port = nullptr;
    const int rc = MENU_Display_Select_HBA_Level(&port, "Flash Save Menu", kFlashSaveLevel);
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    if (rc == TCFX_FAILURE) return TCFX_RETURN_TO_PREV_MENU;
    if (rc != 0 || port == nullptr) continue;
    // Virtual ports are turned away before any type test. A positive Get4GbAnd8GbKXCType saves
    // without a question, a port known only to FindWhichKXC2GType needs the warning confirmed, and
    // declining it returns to the list without a message.
    bool go = false;
    if (isVirtualPortHBA(port) > 0)
      virtual_port_refused(port);
    else if (Get4GbAnd8GbKXCType(port) > 0)
      go = true;
    else if (FindWhichKXC2GType(port) != 0)
      go = GetConfirmation(kFlashSingleWarning) == 1;
    else
      adapter_refused(port);
    if (!go) continue;
    char file[kFileName];
    char out[kFileName];
    // "backup.img" is saved as "backup.bin". ask_file accepts up to 511 characters, so a name of
    // 507 without a dot just fits with ".bin" added, while one of 508 makes 512 and is asked
    // again.
    do {
      if (ask_file(file) == -2) {
        std::printf("%s", kAborted);
        return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      }
      // A name that leaves no room for the extension is refused like an
      // over-long one.
    } while (!output_name(file, "bin", out, sizeof out));
    // Success and failure both log, wait and go round again, so several adapters can be saved in
    // one visit.
    const int saved = SaveFlashToFile(port, out);
    if (saved != 0)
      TCLIMenuLogMessage(100, "Flash save failed on selected adapter (HBA %d)!\n", static_cast<int>(port->DeviceNumber));
    else
      TCLIMenuLogMessage(100, "Flash save completed successfully on HBA %d.\n", static_cast<int>(port->DeviceNumber));
    press_enter();
  }
}

int HBAEDCFirmwareUpdateMenu(void) {
  TCLIMenuLogMessage(100, "HBAEDCFirmwareUpdateMenu: enter\n");
  for (;;) {
    SDMDevice* port = nullptr;
    const int rc = MENU_Display_Select_HBA_Level(&port, "EDC Firmware Update Menu", kEdcUpdateLevel);
    // A list that cannot be built counts as backing out. The -10 also ends the caller's loop,
    // which would otherwise try the same list again.
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_FAILURE) return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    char file[kFileName];
    if (rc == TCFX_ALL_SELECTED) {
      if (GetConfirmation(kEdcUpdateWarning) == 1) {
        if (ask_file(file) == -2) return TCFX_RETURN_TO_PREV_MENU;
        std::printf("%s", "This feature is currently not available!\n");
        press_enter();
      } else {
        std::printf("%s", kAborted);
      }
      continue;
    }
    if (rc != 0 || port == nullptr) continue;
    if (isVirtualPortHBA(port) > 0) {
      virtual_port_refused(port);
    } else if (isFCOeHBA(port) > 0) {
      std::printf("%s", "FCoE Engine port selected!");
      press_enter();
    } else if (isVitesseEDCUpdateSupported(port) > 0) {
      if (GetConfirmation(kEdcUpdateWarning) != 1) {
        std::printf("%s", kAborted);
        continue;
      }
      if (ask_file(file) == -2) return TCFX_RETURN_TO_PREV_MENU;
      // The parser takes the name as the value of --load and keeps name, size and device address
      // in its own options. The update reads those rather than the local buffer, so it may run
      // only after a result of 0.
      if (parseUserEdcInputs("--load", file) == 0) {
        if (const UserEdcOptions* o = GetUserEdcInputs(); o != nullptr)
          UpdateAdapterEDCChipset(port, o->DevAddr, o->FileName, o->FileSize);
      } else {
        // The file was refused: say why rather than go on to the Enter prompt.
        std::printf("%s\n", g_statusMsg);
      }
      press_enter();
    } else {
      adapter_refused(port);
    }
  }
}

}  // extern "C"
