/*
 * Runs the text menus with which a user lists, creates, deletes, binds and unbinds the virtual
 * ports of a chosen adapter and sets the priority of its fabrics. Virtual_Menu_Display picks the
 * adapter and leads to the port screens or the fabric screens; most screens build a VmCodeMenu,
 * show it and act on the code of the chosen item. Negative TCFX codes travel back up through the
 * return values, and each loop decides which of them end it. Creating, listing and deleting need
 * ParseVportParameters first, because the operations read the parsed option. Creations, deletions
 * and priority changes raise g_bVirtualPortConfigChanged, which makes the port menu offer a
 * refresh.
 */
#include "fabric/vport_menus.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fabric/capabilities.h"
#include "fabric/vfabric.h"
#include "fabric/vport_ops.h"
#include "fabric/vport_options.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/vport.h"
#include "targets/geninfo.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "menus/vport_menus.h"

std::int32_t g_bVirtualPortConfigChanged = 0;

namespace {

using namespace zvmenus;

// Size of the label blocks in VmCodeMenu and of the text built in vSANsDisplayMenu; longer text is
// cut to 127 characters.
constexpr int kVmLabel = 128;
constexpr const char* kVmSource = "common/src/npivclimenu";

#define ZV_WWN_FMT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define ZV_WWN_ARGS(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

// The prompt does not end in a newline, so it is flushed before the read blocks; otherwise it
// could stay in the buffer unseen.
void vm_wait_enter() {
  std::printf("\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

bool vm_vf_enabled() { return TCLIPreferenceGetKeyValue("node.hba.virtual.vf.enable", 0) != 0; }
bool vm_vport_enabled() { return TCLIPreferenceGetKeyValue("node.hba.virtual.vport.enable", 0) != 0; }

// Shows the menu until a choice in range is typed and returns it.
// selectable: the virtual port display, else the port heading.
std::int32_t vm_choose(SDMDevice* device, MenuInfo* info, int count, bool selectable = false) {
  std::int32_t choice = 0;
  for (;;) {
    if (selectable)
      MENU_DisplayMenuSelectableVirtualHBA(device, info);
    else
      MENU_DisplayMenuWithHBA(device, info);
    // The result indexes the item array directly, so it must lie in 0 to count - 1: with 4 items,
    // 3 is accepted and 4 shows the menu again.
    if (read_choice(&choice) == -1 || choice < 0 || choice >= count) {
      std::printf("Error: Invalid selection!");
      continue;
    }
    return choice;
  }
}

// A driver version as text, ended within its field.
template <std::size_t N>
void vm_driver_version(const SDMDevice* device, char (&version)[N]) {
  // The buffer must be at least one byte longer than the field: the field is copied whole, and the
  // byte left at zero ends the text even when the driver filled the field.
  static_assert(N > sizeof device->DeviceNodeProperty.DriverVersion);
  std::memset(version, 0, N);
  std::memcpy(version, device->DeviceNodeProperty.DriverVersion, sizeof device->DeviceNodeProperty.DriverVersion);
}

// A run-time menu: labels of 128 bytes and codes, freed with the object.
class VmCodeMenu {
 public:
  // Position 0 is taken before anything is added, so a typed 0 yields the main-menu code and the
  // first added item is choice 1. Callers work with codes, which stay the same when optional items
  // shift the positions.
  VmCodeMenu(const char* title, int line) : title_(title), line_(line) {
    items_.push_back({"NULL Menu Item", MENU_HandleBackToMainMenu, TCFX_RETURN_TO_MAIN_MENU});
  }
  ~VmCodeMenu() {
    for (char* t : owned_) CoreFree(t);
  }
  // A copy would share the label pointers, and both destructors would free them.
  VmCodeMenu(const VmCodeMenu&) = delete;
  VmCodeMenu& operator=(const VmCodeMenu&) = delete;
  // False when the label cannot be allocated.
  bool add(const char* text, std::intptr_t code, MenuHandler handler = nullptr) {
    auto* label = static_cast<char*>(CoreZMalloc(kVmLabel));
    // The menu is unchanged at this point; the callers give up on the whole menu rather than show
    // it with an item missing.
    if (label == nullptr) return false;
    std::snprintf(label, kVmLabel, "%s", text);
    owned_.push_back(label);
    items_.push_back({label, handler, code});
    return true;
  }
  int count() const { return static_cast<int>(items_.size()); }
  // The chosen item's code, after a choice in range; -1 when the item
  // array cannot be had.
  // selectable: the virtual port display, else the port heading.
  std::intptr_t show(SDMDevice* device, bool selectable = false) {
    // The items are copied into a block of their own for the time of the display; items_ keeps the
    // originals, so the labels stay owned by this object.
    auto* array = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count()));
    if (array == nullptr) {
      TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", kVmSource, line_);
      return TCFX_FAILURE;
    }
    std::memcpy(array, items_.data(), sizeof(MenuItem) * items_.size());
    MenuInfo info{};
    MENU_Init(&info, count(), title_, array);
    const std::int32_t choice = vm_choose(device, &info, count(), selectable);
    // The code has to be read before the array is freed. The index needs no test here, as
    // vm_choose returns positions within the count it was given.
    const std::intptr_t code = array[choice].value;
    CoreFree(array);
    return code;
  }

 private:
  // The pointer is kept, not the text, so the title must outlive the menu object.
  const char* title_;
  // Used for nothing but the log line of a failed item array, where it tells the menus apart.
  int line_;
  std::vector<MenuItem> items_;
  // The labels that items_ points to, freed by the destructor. The label of item 0 is a literal
  // and is not in this list.
  std::vector<char*> owned_;
};

// -3 after a refresh, -10 when declined, 0 when the answer was neither.
int vm_refresh_question() {
  std::printf("\n\tWould you like to refresh the configuration\n\tfor current host?\n\n\t1: Yes\n\t2: No\n\n\t\tEnter "
              "Selection: ");
  std::fflush(stdout);
  std::int32_t answer = 0;
  if (TCFX_GetMenuUserInput(&answer) == -1) return 0;
  if (answer == 1) {
    // The device records are rebuilt here, so an SDMDevice pointer taken before this call must not
    // be used after it. The main-menu code returned below makes the callers leave the screens that
    // hold one.
    TCLIReinitializeDevices();
    g_bVirtualPortConfigChanged = 0;
    return TCFX_RETURN_TO_MAIN_MENU;
  }
  if (answer == 2) {
    std::printf("It is strongly recommended that a manual refresh to be done at this time to ensure a duplicate WWN "
                "is not already created or the max number of vPorts have been created!");
    // The change flag stays set after a No, so the question comes back the next time the flag is
    // tested.
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  return 0;
}

// Leaving a menu after a change: the refresh question's answer when it
// was yes or no, else the code the menu leaves with.
int vm_leave(int code) {
  // The answer replaces the requested code. Leaving with -3 (main menu) and answering No returns
  // -10, so the user lands one level up instead of in the main menu; an unreadable or other answer
  // returns 0 and lets the -3 through.
  if (g_bVirtualPortConfigChanged != 0) {
    const int answer = vm_refresh_question();
    if (answer != 0) return answer;
  }
  return code;
}

void vm_max_vports_line(const SDMDevice* device) {
  std::printf("Selected HBA " ZV_WWN_FMT " already has the max number of vPorts!\n",
              ZV_WWN_ARGS(device->DevicePortProperty.WWN));
}

// A yes/no question (printf form, the 1/2 choices added) asked until the
// answer is 1 or 2; 2 at the end of input.
__attribute__((format(printf, 1, 2))) int vm_yes_no(const char* format, ...) {
  // The finished question is limited to 127 characters; a longer one is cut, not refused.
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char question[192];
  std::snprintf(question, sizeof question, "\n\t%s\n\n\t1: Yes\n\t2: No\n\n\t\tEnter Selection: ", text);
  for (;;) {
    std::printf("%s", question);
    std::fflush(stdout);
    std::int32_t answer = 0;
    const int rc = TCFX_GetMenuUserInput(&answer);
    // End of input counts as No, which keeps the loop from running forever and binds or unbinds
    // nothing without an answer.
    if (input_ended()) return 2;
    if (rc != -1 && (answer == 1 || answer == 2)) return answer;
  }
}

// What a vPort selection answered: the code to leave with, or 0 to go on;
// *act tells whether the marked ports are to be acted on.
int vm_selection(int rc, bool* act) {
  *act = false;
  // Both exit codes pass through unchanged, while an adapter without virtual ports is turned into
  // a step back to the previous menu.
  if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU) return rc;
  if (rc == TCFX_NO_VPORTS) return TCFX_RETURN_TO_PREV_MENU;
  if (rc == TCFX_NONE_MARKED) std::printf("No virtual port was selected. Please check your input!\n");
  *act = rc == TCFX_PROCEED;
  // Zero with *act false, as after a selection with nothing marked, makes the callers show the
  // selection again.
  return 0;
}

// Gate of vSANsConfigMenu and VSAN_MENU_Display: for an adapter of another type both return 0
// without showing a menu.
bool vm_fabric_adapter(const SDMDevice* device) {
  const int type = Get4GbAnd8GbKXCType(device);
  return type == 1 || type == 3 || type == 4;
}

// Decides whether the port menu offers creation and deletion. The adapter must be supported, the
// driver must be neither of the two named types, and its version must either pass the inbox test
// or have more than five tokens: six are enough, five are not.
bool vm_create_allowed(SDMDevice* device) {
  std::uint16_t revision = 0;
  if (!isAdapterSupported(device, &revision)) return false;
  if (isCurrDriverType(device, "-vm") || isCurrDriverType(device, "vmw")) return false;
  char version[sizeof device->DeviceNodeProperty.DriverVersion + 1];
  vm_driver_version(device, version);
  return zvfabric::isImprovedInboxPhase2DriverVersion(version) != 0 || countTokenDriverVersion(version) > 5;
}

// The "Options" item of the create menus: how many vPorts to make. False
// when input ended.
bool vm_ask_count(SDMDevice* device, int* wanted) {
  const int n = GetMaxvPortsCreateMenu(device);
  // *wanted keeps its former value when input ended. A result of 0 is stored, though, and makes a
  // later Generate refuse until Options gives a new count.
  if (n == TCFX_FAILURE) return false;
  *wanted = n;
  if (n < 1)
    vm_max_vports_line(device);
  else
    std::printf("Updating number of vPort(s) to be generated to %ld..., done\n", static_cast<long>(n));
  return true;
}

// The batch of the pool: each entry's byte parsed for the create command and
// created; the number made when all went through, else -1.
int vm_create_batch(SDMDevice* device) {
  const std::int32_t* pool = GetVPortWWNArray();
  int made = 0;
  for (int i = 0; i < ZV_VPORT_POOL_SIZE; ++i) {
    // -1 marks an empty pool slot.
    if (pool[i] == -1) continue;
    char text[8];
    // The parser takes text, so the byte is written as two hexadecimal digits: a pool value of 10
    // becomes "0A".
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(pool[i] & 0xFF));
    const int rc = ParseVportParameters(ZV_VPORT_CMD_CREATE, text);
    if (rc == VPORT_STATUS_BAD_NAME || rc == VPORT_STATUS_RESERVED_BYTE) {
      std::printf("Invalid WWN detected. Please check your inputs and try again\n");
      // A rejected byte is skipped and left out of the count, while another parse error or a
      // failed creation ends the batch with -1. Ports made before that point remain.
      continue;
    }
    if (rc != 0 || CreateVirtualPortHBA(device) != 0) return -1;
    // Raised after each port and not at the end, so a batch that stops halfway still leads to the
    // refresh question.
    g_bVirtualPortConfigChanged = 1;
    ++made;
  }
  return made;
}

}  // namespace

extern "C" {

int HBA_NPIV_MENU_Init(void) { return 0; }

int Virtual_Menu_Display(void) {
  const bool fabrics = vm_vf_enabled();
  int code = 0;
  while (code != TCFX_RETURN_TO_MAIN_MENU && code != TCFX_RETURN_TO_PREV_MENU) {
    SDMDevice* device = nullptr;
    code = MENU_Display_HBA_Optional(&device, "vPorts Menu", 15, 0, 1);
    if (code == TCFX_RETURN_TO_MAIN_MENU || code == TCFX_RETURN_TO_PREV_MENU || code == TCFX_ALL_SELECTED) break;
    // No exit code and no device: the adapter list is shown again.
    if (device == nullptr) continue;
    if (!fabrics) {
      // The port menu's code drives this loop. A second-level code does not end it, so the user
      // returns to the adapter list; a main-menu code leaves.
      code = HBA_VPort_MENU_Display(device);
      continue;
    }
    // Stays on the chosen adapter and offers ports or fabrics until the user steps back.
    for (;;) {
      std::int32_t count = 0, chosen = 0;
      const int pick = BuildVirtualFabricMenu(device, &count, &chosen);
      if (pick == TCFX_RETURN_TO_MAIN_MENU) {
        code = pick;
        break;
      }
      // Leaves this loop only; code holds no exit value, so the adapter list follows.
      if (pick == TCFX_RETURN_TO_CURR_MENU) break;
      if (pick == 1) {
        int rc = 0;
        do rc = HBA_VPort_MENU_Display(device);
        while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_SECOND_LEVEL_MENU);
        // A second-level code is not copied to code: the next pass shows the choice of vPorts and
        // VFs for the same adapter.
        if (rc == TCFX_RETURN_TO_MAIN_MENU) {
          code = rc;
          break;
        }
      } else if (pick == 2) {
        VSAN_MENU_Display(device);
        // After the fabric screens the adapter list is shown again, whatever code they ended with.
        code = TCFX_RETURN_TO_CURR_MENU;
        break;
      }
    }
  }
  TCLIMenuLogMessage(100, "Virtual_Menu_Display: exit with %d\n", code);
  return code;
}

int BuildVirtualFabricMenu(SDMDevice* device, std::int32_t* count, std::int32_t* chosenCount) {
  if (device == nullptr) return TCFX_RETURN_TO_CURR_MENU;
  VmCodeMenu menu("vPorts Menu", 2181);
  // Each item depends on its own preference, so positions vary but codes do not: with ports off
  // and fabrics on, "VFs" is choice 1 and still returns 2.
  if ((vm_vport_enabled() && !menu.add("vPorts", 1)) || (vm_vf_enabled() && !menu.add("VFs", 2)) ||
      !menu.add("Return to Previous Menu", TCFX_RETURN_TO_CURR_MENU, MENU_HandleBackToPreviousMenu))
    return TCFX_RETURN_TO_MAIN_MENU;
  if (count != nullptr) *count = menu.count();
  const std::intptr_t code = menu.show(device);
  if (code == TCFX_FAILURE) return TCFX_RETURN_TO_CURR_MENU;
  // Set for a real item only; after a navigation code the caller's value is untouched.
  if (code > 0 && chosenCount != nullptr) *chosenCount = menu.count();
  return static_cast<int>(code);
}

int HBA_VPort_MENU_Display(SDMDevice* device) {
  if (device == nullptr) return 0;
  // A virtual port cannot carry virtual ports of its own, so the user is sent back to choose a
  // physical one.
  if (isVirtualPortHBA(device)) {
    std::printf("Option not supported with virtual port HBA (" ZV_WWN_FMT ")!",
                ZV_WWN_ARGS(device->DevicePortProperty.WWN));
    vm_wait_enter();
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  // Type 10 is the first one let in.
  if (CoreGetKXCType(device) < 10) {
    char model[kSmall];
    model_text(device, model);
    std::printf("Option is not supported with selected adapter (%ld - %s)!\n", static_cast<long>(device->DeviceNumber),
                model);
    vm_wait_enter();
    return TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  }
  int code = 0;
  for (;;) {
    // Tested before the menu is built, so it handles the code of the screen just left. A
    // previous-menu code from a sub-screen matches neither value, and the port menu simply appears
    // again.
    if (code == TCFX_RETURN_TO_MAIN_MENU || code == TCFX_RETURN_TO_SECOND_LEVEL_MENU) return vm_leave(code);
    if (g_bVirtualPortConfigChanged != 0) {
      // After a No the menu goes on and the question returns on the next pass, because the flag is
      // still set.
      const int answer = vm_refresh_question();
      // A refresh drops every device record: back to the main menu.
      if (answer == TCFX_RETURN_TO_MAIN_MENU) return answer;
    }
    const int pick = MENU_BuildVirtualPortMenu(device);
    switch (pick) {
      case 1: code = ListVirtualPortsSelectionMenu(device); break;
      case 2: code = CreateVirtualPortsSelectionMenu(device); break;
      case 3: code = DeleteVirtualPortsSelectionMenu(device); break;
      case 4: code = vSANsConfigMenu(device, ZV_VF_CMD_BIND); break;
      case 5: code = vSANsConfigMenu(device, ZV_VF_CMD_UNBIND); break;
      default: code = pick; break;
    }
  }
}

// Builds the port menu from what the adapter, its driver and the preferences allow. Codes are
// fixed while positions move: without the create and delete items, "Bind vPorts to VF" is choice 2
// but still returns 4, which the caller's switch relies on.
int MENU_BuildVirtualPortMenu(SDMDevice* device) {
  VmCodeMenu menu("vPorts Menu", 261);
  std::uint16_t revision = 0;
  const bool enabled = isAdapterSupported(device, &revision) != 0;
  bool ok = menu.add("View vPorts Info", 1);
  if (ok && vm_create_allowed(device)) ok = menu.add("Create vPorts", 2) && menu.add("Delete vPorts", 3);
  if (ok && enabled && vm_vf_enabled()) ok = menu.add("Bind vPorts to VF", 4) && menu.add("Unbind vPorts from VF", 5);
  if (ok) ok = menu.add("Return to Previous Menu", TCFX_RETURN_TO_SECOND_LEVEL_MENU, MENU_HandleBackToSecondLevelMenu);
  // An incomplete menu is not shown; the user goes back to the main menu.
  if (!ok) return TCFX_RETURN_TO_MAIN_MENU;
  return static_cast<int>(menu.show(device));
}

int ListVirtualPortsMenu(SDMDevice* device) {
  AdapterEntry* entry = nullptr;
  return MENU_Display_MultiVPorts_Selection(device, &entry, "Display vPorts Menu", 2);
}

int ListVirtualPortsSelectionMenu(SDMDevice* device) {
  for (;;) {
    bool act = false;
    if (const int leave = vm_selection(ListVirtualPortsMenu(device), &act); leave != 0) return leave;
    if (!act) continue;
    // With "all" no single port is named, so the marks made on the selection screen decide:
    // ListVirtualPortsHBA passes over entries whose ConfigStatus is not 1.
    if (ParseVportParameters(ZV_VPORT_CMD_LIST, "all") == 0) {
      ListVirtualPortsHBA(device);
      // Takes the marks off again, so the next pass of the selection starts with nothing chosen.
      UpdateAllAdapterEntryNodesInAdapterList(device, 0);
      vm_wait_enter();
    }
  }
}

int DeleteVirtualPortsMenu(SDMDevice* device) {
  AdapterEntry* entry = nullptr;
  const int rc = MENU_Display_MultiVPorts_Selection(device, &entry, "Delete vPorts Menu", 2);
  TCLIMenuLogMessage(100, "DeleteVirtualPortsMenu: MENU_Display_VPorts_Selection retVal=%d\n", rc);
  return rc;
}

int DeleteVirtualPortsSelectionMenu(SDMDevice* device) {
  for (;;) {
    bool act = false;
    if (const int leave = vm_selection(DeleteVirtualPortsMenu(device), &act); leave != 0) return leave;
    if (!act) continue;
    if (ParseVportParameters(ZV_VPORT_CMD_DELETE, "all") == 0) {
      if (DeleteVirtualPortHBA(device) == 0) g_bVirtualPortConfigChanged = 1;
      vm_wait_enter();
    }
    // One attempt per visit, unlike the listing, which loops: the port menu comes next and can
    // offer the refresh.
    return TCFX_RETURN_TO_PREV_MENU;
  }
}

// Asks how many ports to create and returns a number from 1 to the count still available, 0 when
// there is no room, or TCFX_FAILURE when input ended.
int GetMaxvPortsCreateMenu(SDMDevice* device) {
  if (device == nullptr) return 1;
  char version[sizeof device->DeviceNodeProperty.DriverVersion + 1];
  vm_driver_version(device, version);
  char clean[sizeof version] = {};
  CleanStr(version, clean);
  // The limit is set from the cleaned version text before the available count is requested.
  SetMaxSupportedVPortsByDriver(device, clean);
  const int n = GetNumberOfAvailableVports(device);
  while (n != 0) {
    std::printf("Number of vPort(s) to generate (1-%d) [%d]: ", n, n);
    std::fflush(stdout);
    std::int32_t value = 0;
    // The available count is both the upper limit and the default offered in brackets.
    if (TCFX_GetDefaultMenuUserInput(&value, n, 4) != 0) {
      std::printf("Invalid request (%d), please check your inputs!\n", value);
      if (input_ended()) return TCFX_FAILURE;
      continue;
    }
    // A number outside the range asks again: with 5 available, 6 brings the same prompt back.
    if (value >= 1 && value <= n) {
      TCLIMenuLogMessage(100, "GetMaxvPortsCreateMenu: TotalNewVPorts=%d\n", value);
      return value;
    }
  }
  return 0;
}

int BuildAdapterGenerateVPortsMenu(SDMDevice* device) {
  for (;;) {
    const int rc = MENU_VPortsDisplayMenu(device, "Create vPorts Menu");
    // Codes other than these four redraw the screen, so the caller has just these endings to
    // handle.
    if (rc == TCFX_PROCEED || rc == TCFX_NO_VPORTS || rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_MAIN_MENU)
      return rc;
  }
}

int CreateVirtualPortsSelectionMenu(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  // Empties the pool first, so bytes left from an earlier visit are not created by the batch.
  initVPortWWNArray();
  std::uint8_t physical[8];
  std::memcpy(physical, device->DevicePortProperty.WWN, 8);
  // One port is made unless Options sets another count, which then holds for later Generate
  // choices in this visit.
  int wanted = 1;
  // The code below tests the position of the choice, not a value from the item, so reordering this
  // table means changing those tests too.
  MenuItem items[4] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Options", nullptr, 0},
                       {"Generate", nullptr, 1},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0}};
  MenuInfo info{};
  MENU_Init(&info, 4, "Create vPorts Menu", items);
  for (;;) {
    const std::int32_t choice = vm_choose(device, &info, 4);
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == 3) return TCFX_RETURN_TO_PREV_MENU;
    if (choice == 1) {
      if (!vm_ask_count(device, &wanted)) return TCFX_RETURN_TO_MAIN_MENU;
      continue;
    }
    // Checked at each Generate, since an earlier batch in this loop may have used up the room that
    // was there when the count was typed.
    if (GetNumberOfAvailableVports(device) <= 0) wanted = 0;
    if (wanted < 1) {
      vm_max_vports_line(device);
      vm_wait_enter();
      continue;
    }
    populateVPortWWNArray(physical, wanted);
    const int rc = BuildAdapterGenerateVPortsMenu(device);
    if (rc == TCFX_PROCEED) {
      const int made = vm_create_batch(device);
      // A negative count means the batch stopped early; CreateVirtualPortHBA has reported its own
      // failure, so no success text is added.
      if (made >= 0) {
        std::printf("Configuration changed, %ld new vPort(s) have been created successfully. A manual refresh is "
                    "needed at this time to ensure a duplicate WWN is not already created or the max number of "
                    "vPorts have been created!\n ",
                    static_cast<long>(made));
        vm_wait_enter();
      }
      // The pool is spent: without this, the next batch could try the same bytes again.
      initVPortWWNArray();
    } else if (rc == TCFX_RETURN_TO_PREV_MENU) {
      initVPortWWNArray();
    } else if (rc == TCFX_RETURN_TO_MAIN_MENU) {
      initVPortWWNArray();
      return TCFX_RETURN_TO_MAIN_MENU;
    }
  }
}

// Lets the user pick one of the engine's fabrics. A request of 1 adds the priority to each label;
// the bind screen passes 4 and gets the ID alone.
int vSANsDisplayMenu(SDMDevice* device, std::int32_t* priority, int request, const char* title) {
  VmCodeMenu menu(title, 2569);
  // Runs parallel to the menu codes. The pointers refer to the engine's own list, which must stay
  // unchanged while the menu is open.
  std::vector<const UserVSANOption*> fabrics;
  for (const UserVSANOption* vf = GetUserVSANList(); vf != nullptr; vf = vf->next) {
    char label[kVmLabel];
    if (request == 1)
      std::snprintf(label, sizeof label, "VF (%ld), QoS %ld", static_cast<long>(vf->vSANId),
                    static_cast<long>(vf->QoSPriority));
    else
      std::snprintf(label, sizeof label, "VF (%ld)", static_cast<long>(vf->vSANId));
    // Codes start at 1 because the navigation codes are negative and the test below sends back
    // everything up to 0. The third fabric gets code 3 and is found at index 2.
    if (!menu.add(label, 1 + static_cast<std::intptr_t>(fabrics.size()))) return TCFX_RETURN_TO_MAIN_MENU;
    fabrics.push_back(vf);
  }
  if (!menu.add("Return to Previous Menu", TCFX_RETURN_TO_SECOND_LEVEL_MENU, MENU_HandleBackToPreviousMenu))
    return TCFX_RETURN_TO_MAIN_MENU;
  const std::intptr_t code = menu.show(device);
  if (code <= 0) return static_cast<int>(code);
  const UserVSANOption* vf = fabrics[static_cast<std::size_t>(code - 1)];
  // Written only when a fabric was chosen; after a navigation code the caller's value stands.
  if (priority != nullptr) *priority = vf->QoSPriority;
  return vf->vSANId;
}

int vSANsConfigMenu(SDMDevice* device, int request) {
  if (!vm_fabric_adapter(device)) return 0;
  const char* title = request == ZV_VF_CMD_BIND     ? "Bind vPorts Menu"
                      : request == ZV_VF_CMD_UNBIND ? "Unbind vPorts Menu"
                      : request == 0                ? "Display vPorts Menu"
                      : request == 1                ? "Create vPorts Menu"
                      : request == 2                ? "Delete vPorts Menu"
                                                    : "vPorts Menu";
  for (;;) {
    AdapterEntry* entry = nullptr;
    const int rc = MENU_Display_VPorts_Selection(device, &entry, title, 0);
    // The refresh question is asked here as well, so its answer can replace the code the user
    // chose.
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU) return vm_leave(rc);
    if (rc == TCFX_NO_VPORTS) return TCFX_RETURN_TO_PREV_MENU;
    if (entry == nullptr) continue;
    std::int32_t ids[ZV_VF_SLOTS];
    // -1 marks an unused slot. One port is bound or unbound at a time, so just the first slot is
    // filled later.
    for (std::int32_t& id : ids) id = -1;
    const int id = entry->vPortId;
    const std::uint8_t* w = entry->WWPN;
    if (request == ZV_VF_CMD_BIND) {
      std::int32_t priority = 0;
      const int vf = vSANsDisplayMenu(device, &priority, ZV_VF_CMD_BIND, "Bind vPorts to VF");
      if (vf == TCFX_RETURN_TO_SECOND_LEVEL_MENU || vf == TCFX_RETURN_TO_MAIN_MENU) continue;
      TCLIMenuLogMessage(100, "vSANsConfigMenu: VF=%d Request=%d\n", vf, request);
      // An entry of another interface type is passed over and the port selection comes back.
      if (entry->InterfaceType != 3) continue;
      if (vm_yes_no("Bind vPort %ld to VF %ld?", static_cast<long>(id), static_cast<long>(vf)) != 1) continue;
      // A port belongs to one fabric at most: a bound one has to be unbound before it can go to
      // another.
      const int bound = GetvPortBindingState(entry);
      if (bound != -1) {
        std::printf("vPort %d (" ZV_WWN_FMT ") is currently bound to vF %d!\n", id, ZV_WWN_ARGS(w), bound);
      } else {
        ids[0] = id;
        if (AddUserVSANParameters(vf, priority, ids, ZV_VF_CMD_BIND) == 0) {
          // The adapter list is changed only after the engine accepted the binding, so
          // GetvPortBindingState does not show a binding that failed.
          UpdatevPortBoundvSANId(entry, vf);
          std::printf("Binding vPort %d (" ZV_WWN_FMT ") to vF %d (QoS=%d)..., done\n", id, ZV_WWN_ARGS(w), vf,
                      priority);
        } else {
          std::printf("Unable to bind vPort %d (" ZV_WWN_FMT ") to vF %d (QoS=%d)!\n", id, ZV_WWN_ARGS(w), vf,
                      priority);
        }
      }
      vm_wait_enter();
      continue;
    }
    // Unbinding asks for no fabric, as the entry itself tells which one the port is bound to.
    const int bound = GetvPortBindingState(entry);
    if (bound == -1) {
      std::printf("vPort %d (" ZV_WWN_FMT ") is not currently bound!\n", id, ZV_WWN_ARGS(w));
    } else {
      if (vm_yes_no("Unbind vPort %ld from VF %d?", static_cast<long>(id), bound) == 1) {
        ids[0] = id;
        if (AddUserVSANParameters(bound, 0, ids, ZV_VF_CMD_UNBIND) == 0) {
          // -1 is the unbound mark that the test of bound above looks for.
          UpdatevPortBoundvSANId(entry, -1);
          std::printf("Unbinding vPort %d (" ZV_WWN_FMT ") from VF %d ..., done", id, ZV_WWN_ARGS(w), bound);
        } else {
          std::printf("Unable to unbind vPort %d (" ZV_WWN_FMT ") from VF %d!\n", id, ZV_WWN_ARGS(w), bound);
        }
      }
    }
    vm_wait_enter();
  }
}

int BuildvSANMenu(SDMDevice* device, const char* title) {
  VmCodeMenu menu(title, 2791);
  if (!menu.add("View VFs Info", 1) || !menu.add("Set QoS Priority", 2) ||
      !menu.add("Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU, MENU_HandleBackToPreviousMenu))
    return TCFX_RETURN_TO_MAIN_MENU;
  return static_cast<int>(menu.show(device));
}

// Runs the fabric screens: first the choice between viewing and setting the priority, then the
// list of fabrics, which repeats until the user steps back.
int VSAN_MENU_Display(SDMDevice* device) {
  if (!vm_fabric_adapter(device)) return 0;
  int code = 0;
  while (code != TCFX_RETURN_TO_MAIN_MENU && code != TCFX_RETURN_TO_PREV_MENU) {
    code = BuildvSANMenu(device, "vSAN Menu");
    if (code != 1 && code != 2) {
      // A code such as the -1 of a failed item array becomes one that does not end the loop, so
      // the menu is built again.
      if (code != TCFX_RETURN_TO_MAIN_MENU && code != TCFX_RETURN_TO_PREV_MENU) code = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      continue;
    }
    // Both items share the fabric list below; this tells what to do with the chosen fabric.
    const bool priorityItem = code == 2;
    for (;;) {
      std::int32_t priority = 0;
      const int vf = vSANsDisplayMenu(device, &priority, 1, "vSAN Menu");
      if (vf == TCFX_RETURN_TO_MAIN_MENU) {
        code = vf;
        break;
      }
      // Back to the choice of view or priority: code still holds 1 or 2, which does not end the
      // outer loop.
      if (vf == TCFX_RETURN_TO_SECOND_LEVEL_MENU || vf < 0) break;
      if (!priorityItem) {
        DisplayUservSANInfo(vf);
        vm_wait_enter();
        continue;
      }
      std::int32_t value = 0;
      for (;;) {
        std::printf("%s [%d]: ", "New vF QoS Priority [0-7]", priority);
        std::fflush(stdout);
        const int rc = TCFX_GetDefaultMenuUserInput(&value, priority, 2);
        // 0 to 7 are accepted; 8 or a failed read prints the error and asks again.
        if (rc == 0 && value >= 0 && value <= ZV_VF_MAX_PRIORITY) break;
        std::printf("VF QoS Priority Setting failed (Out of Range %ld)!\n", static_cast<long>(value));
        if (input_ended()) {
          // At the end of input the current priority is sent again, so the call below changes
          // nothing in value and the loop can end.
          value = priority;
          break;
        }
      }
      if (AddUserVSANParameters(vf, value, nullptr, ZV_VF_CMD_PRIORITY) == 0) {
        std::printf("VF QoS Priority Settings completed with good status for VF %ld\n", static_cast<long>(vf));
        // No question is asked here; the port menu finds the flag when it is next opened.
        g_bVirtualPortConfigChanged = 1;
      }
      vm_wait_enter();
    }
  }
  return code;
}

int BuildVPortConfigMenu(SDMDevice* device) {
  VmCodeMenu menu("vPort Menu", 541);
  bool ok = menu.add("View vPorts Info", 1);
  if (ok && vm_vf_enabled()) ok = menu.add("Bind vPorts to VF", 2) && menu.add("Unbind vPorts from VF", 3);
  if (ok) ok = menu.add("Return to Previous Menu", TCFX_RETURN_TO_CURR_MENU, MENU_HandleBackToPreviousMenu);
  if (!ok) return TCFX_RETURN_TO_MAIN_MENU;
  // The codes differ from those of the port menu: binding is 2 here and 4 there.
  return static_cast<int>(menu.show(device, true));
}

int ConfigureVirtualPortsMenu(SDMDevice* device) {
  SDMDevice* vport = nullptr;
  const int rc = MENU_Display_Select_Virtual_HBA(device, &vport, "vPort Menu");
  if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU) return rc;
  if (rc == TCFX_NO_VPORTS || rc < 0 || vport == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  int code = 0;
  while (code != TCFX_RETURN_TO_MAIN_MENU && code != TCFX_RETURN_TO_CURR_MENU) {
    code = BuildVPortConfigMenu(vport);
    // The information is printed for the selected virtual port, but binding gets the physical
    // device, because vSANsConfigMenu lets the user pick the port from that adapter's list.
    if (code == 1)
      PrintHBAGenInfos(vport);
    else if (code == 2)
      vSANsConfigMenu(device, ZV_VF_CMD_BIND);
    else if (code == 3)
      vSANsConfigMenu(device, ZV_VF_CMD_UNBIND);
  }
  return code;
}

int CreateVirtualPortsMenu(SDMDevice* device) {
  if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  const std::uint8_t* w = device->DevicePortProperty.WWN;
  int wanted = 1;
  MenuItem items[5] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Options", nullptr, 0},
                       {"Default", nullptr, 1},
                       {"Custom", nullptr, 2},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0}};
  MenuInfo info{};
  MENU_Init(&info, 5, "Create vPorts Menu", items);
  for (;;) {
    const std::int32_t choice = vm_choose(device, &info, 5);
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == 4) return TCFX_RETURN_TO_PREV_MENU;
    if (choice == 1) {
      if (!vm_ask_count(device, &wanted)) return TCFX_RETURN_TO_MAIN_MENU;
      continue;
    }
    // One round for each requested port. A failure in one round does not stop the rounds after it.
    for (int i = 0; i < wanted; ++i) {
      if (choice == 2) {
        const int rc = ParseVportParameters(ZV_VPORT_CMD_CREATE, "Auto");
        if (rc == VPORT_STATUS_BAD_NAME) {
          std::printf("Unable to generate WWN(s) for new virtual port(s)\n");
          continue;
        }
        if (rc == 0 && CreateVirtualPortHBA(device) == 0) g_bVirtualPortConfigChanged = 1;
        continue;
      }
      for (;;) {
        // Just the second byte of the name is typed; the prompt shows the other seven taken from
        // the physical port.
        std::printf("Enter the new WWN (%02X-[XX]-%02X-%02x-%02X-%02X-%02X-%02X): ", w[0], w[2], w[3], w[4], w[5],
                    w[6], w[7]);
        std::fflush(stdout);
        // Room for four characters and the terminator.
        char text[5] = {};
        const int read = TCFX_GetStandardUserInput(text, sizeof text);
        if (read == -2) {
          std::printf("Save configuration aborted (No changes)!\n");
          // Gives up this port only; the outer loop goes on with the next one.
          break;
        }
        if (read == 0 && ParseVportParameters(ZV_VPORT_CMD_CREATE, text) == 0) {
          // The prompt ends after a valid byte even when the creation failed, since
          // CreateVirtualPortHBA reports that itself.
          if (CreateVirtualPortHBA(device) == 0) g_bVirtualPortConfigChanged = 1;
          break;
        }
        std::printf("Invalid WWN detected. Please check your inputs and try again\n");
      }
    }
  }
}

}  // extern "C"
