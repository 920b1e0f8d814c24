/*
 * Runs the interactive QoS menus: pick a physical port, pick priority or bandwidth, pick a virtual
 * port, then change its enable state, lock or value. The menus steer each other through TCFX
 * return codes, and what a code means depends on the level that receives it, so follow the callers
 * before changing one. Edits are gathered in the shared QoS list and flagged in
 * g_bQoSConfigChanged, until the apply entry of a selection list hands them over.
 * SelectAndSetBandwidth is a separate editor that works on the nodes of masterList by position.
 */
#include "fabric/qos_menus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fabric/qos_bandwidth.h"
#include "fabric/qos_command.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/vport.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "menus/vport_menus.h"

namespace {

using namespace zvmenus;

// Size of one label buffer with its terminator; longer text is cut by snprintf.
constexpr int kQmLabel = 128;
constexpr const char* kQmSource = "fabric/qos_menus";
constexpr const char* kQmEnter = "\n\tPress <Enter> to continue: ";

// Eight conversions and eight arguments that must stay in step; the operand is evaluated once per
// byte.
#define ZV_WWN_FMT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define ZV_WWN_ARGS(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

void qm_wait_enter() {
  std::printf("%s", kQmEnter);
  // The prompt ends without a newline, so it could stay in the buffer while the program already
  // waits for the key.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

// Dropping the list discards what it holds; the next qm_ensure_list builds it afresh. The test
// makes a second release harmless.
void qm_release_list() {
  if (QoSListInitialized != 0) FreeQoSList();
}

// Building the list again would lose edits that are not applied yet, so an existing one is kept.
void qm_ensure_list() {
  if (QoSListInitialized == 0) InitializeQoSList();
}

const char* qm_title_of(int bandwidthTitle) { return bandwidthTitle != 0 ? "QoS Bandwidth Menu" : "QoS Priority Menu"; }

// A menu of run-time labels (128 bytes each), freed with the object.
class QmLabels {
 public:
  // The count must not exceed 8, the size of owned_; the menus here use 3 to 5 items. A failed
  // allocation is only logged, so test ok() before using items().
  explicit QmLabels(int count) : count_(count) {
    items_ = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count));
    if (items_ == nullptr) TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", kQmSource, __LINE__);
  }
  ~QmLabels() {
    if (items_ == nullptr) return;
    // Only labels made by label() came from the heap. The others are string literals and must not
    // be freed, which is what owned_ keeps apart.
    for (int i = 0; i < count_; ++i)
      if (owned_[i]) CoreFree(const_cast<char*>(items_[i].label));
    CoreFree(items_);
  }
  // A copy would hold the same pointers and free them a second time.
  QmLabels(const QmLabels&) = delete;
  QmLabels& operator=(const QmLabels&) = delete;
  bool ok() const { return items_ != nullptr; }
  MenuItem* items() { return items_; }
  // A formatted label for item i; false when it cannot be allocated.
  bool label(int i, const char* text, bool current) {
    // Call this once per item: a second call would replace the pointer without freeing the first
    // buffer. "Lock" with current set becomes "Lock (Current)".
    auto* buffer = static_cast<char*>(CoreZMalloc(kQmLabel));
    if (buffer == nullptr) return false;
    std::snprintf(buffer, kQmLabel, "%s%s", text, current ? " (Current)" : "");
    items_[i].label = buffer;
    owned_[i] = true;
    return true;
  }

 private:
  int count_;
  MenuItem* items_ = nullptr;
  bool owned_[8] = {};
};

// Reads a choice until it is below count; show draws the menu.
template <typename Show>
std::int32_t qm_choose(int count, Show show, bool message = true) {
  std::int32_t choice = 0;
  for (;;) {
    show();
    // Just 0 to count - 1 leave the loop, so callers may index their items with the result. With a
    // count of 4, an answer of 4 draws the menu again.
    if (read_choice(&choice) == -1 || choice < 0 || choice >= count) {
      if (message) invalid_selection();
      continue;
    }
    return choice;
  }
}

// Status 0 prints nothing, so a caller need not test for success first. Unlike the command's
// wording, the default text shows the status number as it came in.
void qm_status_message(int status, const std::uint8_t* w) {
  char text[640];
  switch (status) {
    case 0: return;
    case QOS_STATUS_ENABLE_WRITE:
      std::snprintf(text, sizeof text, "Failed to update QoS enable state of vPort " ZV_WWN_FMT "!", ZV_WWN_ARGS(w));
      break;
    case QOS_STATUS_LOCK_WRITE:
      std::snprintf(text, sizeof text, "Failed to update QoS locked state of vPort " ZV_WWN_FMT "!", ZV_WWN_ARGS(w));
      break;
    case QOS_STATUS_DISABLED:
      std::snprintf(text, sizeof text, "QoS settings of vPort " ZV_WWN_FMT " is currently disabled\n", ZV_WWN_ARGS(w));
      break;
    case QOS_STATUS_MENU_LOCKED:
      std::snprintf(text, sizeof text, "QoS settings of vPort " ZV_WWN_FMT " is currently locked\n", ZV_WWN_ARGS(w));
      break;
    case QOS_STATUS_OVERFLOW:
      std::snprintf(text, sizeof text,
                    "Unable to update vPort " ZV_WWN_FMT ".  The new QoS value exceeds the maximum QoS limit!",
                    ZV_WWN_ARGS(w));
      break;
    default:
      std::snprintf(text, sizeof text,
                    "Unable to set HBA QoS of vPort WWPN: " ZV_WWN_FMT
                    " (Error=%lu).\nPossible causes are:\n"
                    "    1. Incorrect/old Firmware Preload Table is loaded for the specific adapter type.\n"
                    "    2. The current O/S does not support MSI-X!\n"
                    "    3. Insufficient system resources to support QoS!",
                    ZV_WWN_ARGS(w), static_cast<unsigned long>(status));
      break;
  }
  tcfxPrint(text);
}

void qm_refresh_question() {
  // The question is asked only while a change is pending. An answer other than 1 leaves the flag
  // set, so it comes up again the next time the type menu is left.
  if (g_bQoSConfigChanged == 0) return;
  std::printf("\n\tWould you like to refresh the configuration\n\tfor current host?\n\n\t1: Yes\n\t2: No\n\n\t\tEnter "
              "Selection: ");
  std::fflush(stdout);
  std::int32_t answer = 0;
  if (read_choice(&answer) == -1 || answer != 1) return;
  // The list was built from the devices as they were before, so it is released along with the
  // refresh, and the flag is cleared last.
  TCLIReinitializeDevices();
  qm_release_list();
  g_bQoSConfigChanged = 0;
}

bool qm_supported_chip(const SDMDevice* device) {
  // This is a list of admitted types: a type that is not named here is refused until it is added.
  switch (CoreGetKXCType(device)) {
    case 12:
    case 15:
    case 21:
    case 24: return true;
    default: return false;
  }
}

// Apply of a selection list: true when something was handed over.
bool qm_apply(SDMDevice* device, int type) {
  // A port whose present type differs from the chosen one counts as changed even if no value was
  // edited, so a mere switch of type can be applied.
  if (g_bQoSConfigChanged == 0 && IsQoSTypeChanged(device, nullptr, static_cast<std::int16_t>(type)) != 0)
    g_bQoSConfigChanged = 1;
  if (g_bQoSConfigChanged == 0) {
    std::printf("Save configuration aborted (No changes)!\n");
    qm_wait_enter();
    return false;
  }
  if (UpdateQoSForVPortsPerHBA(device, type) == 0) {
    tcfxPrint("Changes in QoS settings have been applied to selected vPort(s)");
    // After a priority apply nothing is left pending. After a bandwidth apply the flag stays set,
    // which makes the type menu offer the refresh when it is left. A failed update leaves the flag
    // as it was.
    g_bQoSConfigChanged = type == QOS_BY_PRIORITY ? 0 : 1;
  } else {
    tcfxPrint("Unable to apply new QoS settings to selected vPorts.\nPossible causes are:\n    1. Incorrect/old "
              "Firmware Preload Table is loaded for the specific adapter type\n    2. The current O/S does not "
              "support MSI-X!\n    3. Insufficient system resources to support QoS!");
  }
  qm_wait_enter();
  // Released after success and failure alike, so the next menu starts from a rebuilt list. The
  // result is true in both cases, and the caller leaves the selection list.
  qm_release_list();
  return true;
}

// One selection-list loop of the virtual port QoS menu. bwType 0 for the
// priority list, else the bandwidth type of the value editor.
int qm_selection_loop(SDMDevice* device, const char* title, int mode, int bwType) {
  const int type = bwType == 0 ? QOS_BY_PRIORITY : QOS_BY_BANDWIDTH;
  for (;;) {
    AdapterEntry* entry = nullptr;
    const int rc = MENU_Display_VPorts_QoS_Selection(device, &entry, title, mode);
    if (rc == TCFX_RETURN_TO_MAIN_MENU) return rc;
    // The two kinds need different codes. The priority list hangs directly under the type menu,
    // while the bandwidth lists sit under VirtualPortQoSMenu, which shows its own menu again on
    // the "current" code and leaves on the "previous" one.
    if (rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_NO_VPORTS)
      return bwType == 0 ? TCFX_RETURN_TO_PREV_MENU : TCFX_RETURN_TO_CURR_MENU;
    if (rc == TCFX_APPLY_QOS) {
      if (qm_apply(device, type)) return bwType == 0 ? TCFX_RETURN_TO_PREV_MENU : TCFX_RETURN_TO_CURR_MENU;
      // Nothing was changed, so the list is shown again instead of being left.
      continue;
    }
    if (rc < 0 || entry == nullptr) continue;
    int result = 0;
    // The port menu comes back after an enable or lock change, built anew from the new state, so
    // several changes can follow one another before a value is set.
    for (;;) {
      result = vPortQoSConfigMenu(device, entry, bwType != 0 ? 1 : 0);
      if (result == TCFX_RETURN_TO_MAIN_MENU) return result;
      if (result == TCFX_RETURN_TO_PREV_MENU || result == TCFX_SET_QOS_VALUE) break;
      qm_status_message(result, entry->WWPN);
    }
    // Going back from the port menu leads to the port list, not out of it.
    if (result != TCFX_SET_QOS_VALUE) continue;
    int adjusted = 0;
    const int status = bwType == 0 ? SetvPortPriorityQoSMenu(device, entry, &adjusted)
                                   : SetvPortBandwidthTypeQoSMenu(device, entry, bwType, &adjusted);
    if (status == 0)
      g_bQoSConfigChanged = 1;
    else if (status != TCFX_RETURN_TO_MAIN_MENU && status != TCFX_RETURN_TO_PREV_MENU)
      qm_status_message(status, entry->WWPN);
  }
}

// One body serves the enable and the lock menu; the lock flag picks the labels, the getter and the
// setter.
int qm_state_menu(SDMDevice*, AdapterEntry* entry, int bandwidthTitle, bool lock) {
  if (entry == nullptr) return TCFX_RETURN_TO_CURR_MENU;
  // A disabled port cannot be locked or unlocked from here; it has to be enabled first.
  if (lock && GetQoSEnableState(entry, nullptr, 1) == 0) {
    tcfxPrint("QoS settings is currently disabled for this vPort");
    return QOS_STATUS_DISABLED;
  }
  const int current = lock ? GetQoSLockState(entry, nullptr, 1) : GetQoSEnableState(entry, nullptr, 1);
  QmLabels menu(4);
  if (!menu.ok()) return TCFX_FAILURE;
  MenuItem* items = menu.items();
  items[0].label = "NULL Menu Item";
  items[0].handler = MENU_HandleBackToMainMenu;
  if (!menu.label(1, lock ? "Lock" : "Enable", current == 1) || !menu.label(2, lock ? "Unlock" : "Disable", current == 0))
    return TCFX_RETURN_TO_MAIN_MENU;
  // The value holds the state the item stands for, so the choice is read through it below and not
  // from the item's position.
  items[1].value = 1;
  items[2].value = 0;
  items[3].label = "Return to Previous Menu";
  items[3].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, 4, qm_title_of(bandwidthTitle), items);
  const std::int32_t choice = qm_choose(4, [&] { MENU_DisplayMenuWithAdapterEntry(entry, &info); });
  // The first and last items are for navigation and must be handled before the value is read as a
  // state.
  if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
  if (choice == 3) return TCFX_RETURN_TO_CURR_MENU;
  const bool on = items[choice].value == 1;
  const int rc = lock ? SetQoSLockState(entry, on ? "true" : "false", 1)
                      : SetQoSEnableState(entry, on ? "true" : "false", 1);
  // The entry answers for the file when the file has no word on it: a state
  // that was not written stays as it was, or the menus would offer lock and
  // value for a state nothing holds.
  if (rc == QOS_STATUS_OK) {
    if (lock)
      entry->QoSSettingLock = on ? 1 : 0;
    else
      entry->QoSSettingEnable = on ? 1 : 0;
    UpdateAdapterEntryInAdapterList(entry);
  }
  return rc;
}

// The unit question of the speed prompt: 1 Mbps, 2 Gbps; 0 at the end of
// input.
int qm_ask_unit() {
  for (;;) {
    std::printf("\n\tSelect bandwidth value type:\n\t1: Mbps\n\t2: Gbps\n\n\t\tEnter Selection: ");
    std::fflush(stdout);
    std::int32_t unit = 0;
    const int rc = read_choice(&unit);
    // Without this test the question would repeat for ever once the input has run out. 0 is free
    // to signal it, since the units are 1 and 2.
    if (input_ended()) return 0;
    if (rc != -1 && (unit == 1 || unit == 2)) return unit;
  }
}

// One number read through the terminal; false when the line holds none.
bool qm_read_number(long* value) {
  // The buffer starts zeroed, so the text is terminated even where fewer characters are read.
  char text[32] = {};
  const int rc = TCFX_GetStandardUserInput(text, sizeof text);
  if (rc != 0) return false;
  // strtol sets end to the first character it did not take. Blanks after the number are skipped,
  // and anything else refuses the line: "42 " gives 42, "4x" fails. A number too large for long is
  // clamped by strtol, so the caller has to check the range.
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
  return end != text && end != nullptr && *end == '\0';
}

// A choice of the bandwidth editor, asked until a number is read; 0 at the
// end of input.
long qm_editor_choice(const char* choices) {
  for (;;) {
    std::printf("%s", choices);
    std::fflush(stdout);
    long value = 0;
    if (qm_read_number(&value)) return value;
    if (input_ended()) return 0;
  }
}

}  // namespace

extern "C" {

int HBA_QOS_MENU_Init(void) { return 0; }

int HBA_QOS_MENU_Display(void) {
  int result = 0;
  while (result != TCFX_RETURN_TO_MAIN_MENU && result != TCFX_RETURN_TO_PREV_MENU) {
    SDMDevice* device = nullptr;
    // Every port is offered (mode 0): the chip check below answers the
    // ports that take no QoS with its own message.
    const int rc = MENU_Display_HBA_Optional(&device, "QoS Menu", 0, 0, 1);
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU || rc == TCFX_RETURN_TO_SECOND_LEVEL_MENU ||
        rc == TCFX_QUIT)
      return rc;
    if (device == nullptr) return TCFX_RETURN_TO_PREV_MENU;
    // Virtual ports are configured through their physical port, so picking one directly ends the
    // menu with a message.
    if (isVirtualPortHBA(device)) {
      std::printf("Option not supported with virtual port HBA (" ZV_WWN_FMT ")!",
                  ZV_WWN_ARGS(device->DevicePortProperty.WWN));
      qm_wait_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    // Tested after the virtual port check, so that a virtual port gets the message meant for it.
    if (!qm_supported_chip(device)) {
      char model[kSmall];
      model_text(device, model);
      std::printf("Option is not supported with selected adapter (%ld - %s)!\n",
                  static_cast<long>(device->DeviceNumber), model);
      qm_wait_enter();
      return TCFX_RETURN_TO_PREV_MENU;
    }
    // The type menu repeats for the chosen port. The current type is read on each pass, so the
    // "(Current)" mark follows a change just made.
    for (;;) {
      std::int32_t size = 0;
      const int type = BuildQoSTypeConfigMenu(device, &size, GetCurrentAdapterQoSType(device));
      if (type == TCFX_RETURN_TO_MAIN_MENU) {
        qm_refresh_question();
        return TCFX_RETURN_TO_MAIN_MENU;
      }
      if (type == TCFX_RETURN_TO_CURR_MENU) {
        qm_refresh_question();
        // Leads back to the port selection, so the device is picked anew and the pointer from
        // before a refresh is not used again.
        break;
      }
      if (type != 1 && type != 2) continue;
      // The menu's numbers are one above the QoS types: 1 stands for type 0, priority, and 2 for
      // type 1, bandwidth.
      const int qosType = type == 1 ? QOS_BY_PRIORITY : QOS_BY_BANDWIDTH;
      // Whatever the virtual port menus answer, the type menu comes back.
      VirtualPortQoSMenu(device, qosType);
      // Catches a switch of type that the virtual port menus did not flag themselves, so that
      // leaving still offers the refresh.
      if (g_bQoSConfigChanged == 0 && IsQoSTypeChanged(device, nullptr, static_cast<std::int16_t>(qosType)) != 0)
        g_bQoSConfigChanged = 1;
    }
  }
  return result;
}

// Returns 1 for priority, 2 for bandwidth, or a navigation code. The labels live only as long as
// the menu object, which is enough because the choice is read before the function returns.
int BuildQoSTypeConfigMenu(SDMDevice* device, std::int32_t* size, int currentType) {
  QmLabels menu(4);
  if (!menu.ok()) return TCFX_FAILURE;
  if (size != nullptr) *size = 4;
  MenuItem* items = menu.items();
  items[0].label = "NULL Menu Item";
  items[0].handler = MENU_HandleBackToMainMenu;
  if (!menu.label(1, "QoS Priority", currentType == 0) || !menu.label(2, "QoS Bandwidth", currentType == 1))
    return TCFX_RETURN_TO_MAIN_MENU;
  items[1].value = 1;
  items[2].value = 2;
  items[3].label = "Return to Previous Menu";
  items[3].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, 4, "QoS Type Menu", items);
  const std::int32_t choice = qm_choose(4, [&] { MENU_DisplayMenuWithHBA(device, &info); });
  if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
  if (choice == 3) return TCFX_RETURN_TO_CURR_MENU;
  return static_cast<int>(items[choice].value);
}

int VirtualPortQoSMenu(SDMDevice* device, int type) {
  // Priority has no units to choose from, so it goes straight to the port list.
  if (type == QOS_BY_PRIORITY) return qm_selection_loop(device, "QoS Priority Menu", 0, 0);
  MenuItem items[4] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Bandwidth Speed", nullptr, 1},
                       {"Bandwidth Percentage", nullptr, 2},
                       {"Return to Previous Menu", MENU_HandleBackToCurrMenu, 0}};
  MenuInfo info{};
  MENU_Init(&info, 4, "QoS Bandwidth Menu", items);
  for (;;) {
    // A wrong entry just draws the menu again here, without the usual message.
    const std::int32_t choice = qm_choose(4, [&] { MENU_DisplayMenuWithHBA(device, &info); }, false);
    if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
    if (choice == 3) return TCFX_RETURN_TO_CURR_MENU;
    const int rc = choice == 1 ? qm_selection_loop(device, "QoS Bandwidth Speed Menu", 2, QOS_BW_SPEED)
                               : qm_selection_loop(device, "QoS Bandwidth Percentage Menu", 1, QOS_BW_PERCENTAGE);
    // Other codes, such as the "current" one sent after an apply, stay in this loop and show the
    // bandwidth menu once more.
    if (rc == TCFX_RETURN_TO_MAIN_MENU || rc == TCFX_RETURN_TO_PREV_MENU) return rc;
  }
}

// Offers what the port's state allows and returns TCFX_SET_QOS_VALUE when the value editor should
// follow; the editor itself is started by the caller. Enable and lock changes are carried out here
// and their status is returned.
int vPortQoSConfigMenu(SDMDevice* device, AdapterEntry* entry, int bandwidthTitle) {
  if (entry == nullptr) return TCFX_RETURN_TO_CURR_MENU;
  const bool enabled = GetQoSEnableState(entry, nullptr, 1) != 0;
  // A lock matters only on an enabled port; on a disabled one the lock entry is not offered.
  const bool locked = enabled && GetQoSLockState(entry, nullptr, 1) != 0;
  // A disabled port gets 3 items, an enabled and locked one 4, an enabled and unlocked one 5. The
  // count must match the items filled in below.
  const int count = 3 + (enabled ? 1 : 0) + (enabled && !locked ? 1 : 0);
  QmLabels menu(count);
  if (!menu.ok()) return TCFX_RETURN_TO_CURR_MENU;
  MenuItem* items = menu.items();
  items[0].label = "Return to Main Menu";
  items[0].handler = MENU_HandleBackToMainMenu;
  int i = 1;
  items[i].label = enabled ? "Disable QoS Settings" : "Enable QoS Settings";
  // Positions shift with the port's state, so each action carries a fixed number: 1 enable or
  // disable, 2 lock or unlock, 3 set the value.
  items[i++].value = 1;
  if (enabled) {
    items[i].label = locked ? "Unlock QoS Settings" : "Lock QoS Settings";
    items[i++].value = 2;
  }
  if (enabled && !locked) {
    items[i].label = "Set QoS Value";
    items[i++].value = 3;
  }
  items[i].label = "Return to Previous Menu";
  items[i].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, count, qm_title_of(bandwidthTitle), items);
  int result = 0;
  for (;;) {
    const std::int32_t choice = qm_choose(count, [&] { MENU_Display_Simple(&info); });
    if (choice == 0) {
      result = TCFX_RETURN_TO_MAIN_MENU;
    } else if (choice == count - 1) {
      result = TCFX_RETURN_TO_PREV_MENU;
    } else if (items[choice].value == 1) {
      result = QoSEnableDisableSettingMenu(device, entry, bandwidthTitle);
    } else if (items[choice].value == 2) {
      result = QoSLockUnlockSettingMenu(device, entry, bandwidthTitle);
    } else if (CheckvPortEnableStatus(device, entry) == 0) {
      result = TCFX_SET_QOS_VALUE;
    } else {
      continue;
    }
    break;
  }
  TCLIMenuLogMessage(100, "vPortQoSConfigMenu:  exit %d\n", result);
  return result;
}

int QoSEnableDisableSettingMenu(SDMDevice* device, AdapterEntry* entry, int bandwidthTitle) {
  return qm_state_menu(device, entry, bandwidthTitle, false);
}

int QoSLockUnlockSettingMenu(SDMDevice* device, AdapterEntry* entry, int bandwidthTitle) {
  return qm_state_menu(device, entry, bandwidthTitle, true);
}

// Prints the reason itself, so a caller should not report the result a second time. Disabled is
// tested before locked, and a port that is both is called disabled.
int CheckvPortEnableStatus(SDMDevice*, const AdapterEntry* entry) {
  if (entry == nullptr) return QOS_STATUS_DISABLED;
  if (GetQoSEnableState(entry, nullptr, 1) == 0) {
    qm_status_message(QOS_STATUS_DISABLED, entry->WWPN);
    return QOS_STATUS_DISABLED;
  }
  if (GetQoSLockState(entry, nullptr, 1) != 0) {
    qm_status_message(QOS_STATUS_MENU_LOCKED, entry->WWPN);
    return QOS_STATUS_MENU_LOCKED;
  }
  return 0;
}

int SetvPortPriorityQoSMenu(SDMDevice*, AdapterEntry* entry, int* adjusted) {
  if (entry == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  qm_ensure_list();
  MenuItem items[5] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Low", nullptr, 1},
                       {"Medium", nullptr, 3},
                       {"High", nullptr, 5},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0}};
  MenuInfo info{};
  MENU_Init(&info, 5, "QoS Priority Menu", items);
  const std::int32_t choice = qm_choose(5, [&] { MENU_DisplayMenuWithAdapterEntry(entry, &info); });
  if (choice == 0 || choice == 4) {
    // No level was chosen, so the list is not left standing; the next editor builds it again.
    qm_release_list();
    return choice == 0 ? TCFX_RETURN_TO_MAIN_MENU : TCFX_RETURN_TO_PREV_MENU;
  }
  // The level comes from the item, not from its position: choice 2 is Medium and gives 3.
  const auto value = static_cast<std::int16_t>(items[choice].value);
  entry->QoSType = QOS_BY_PRIORITY;
  // A bandwidth type has no meaning for a priority and is cleared, so none is left over from an
  // earlier setting.
  entry->QoSBwType = 0;
  entry->QoSVal = value;
  const int rc = AutoAdjustAndUpdateQoS(entry, QOS_BY_PRIORITY, value, adjusted);
  // The change is marked as pending and the adapter list updated only when the adjustment was
  // accepted.
  if (rc == 0) {
    g_bQoSConfigChanged = 1;
    UpdateAdapterEntryInAdapterList(entry);
  }
  return rc;
}

int SetvPortBandwidthTypeQoSMenu(SDMDevice*, AdapterEntry* entry, int bandwidthType, int* adjusted) {
  if (entry == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  std::int16_t percent = 0;
  const int prompt = QoSSettingsPromptMenu(entry, bandwidthType, &percent);
  // The prompt's navigation and failure codes go up unchanged, before the QoS list is built or
  // touched.
  if (prompt != 0) return prompt;
  qm_ensure_list();
  const int rc = AutoAdjustAndUpdateQoS(entry, QOS_BY_BANDWIDTH, percent, adjusted);
  if (rc == 0) {
    g_bQoSConfigChanged = 1;
    UpdateAdapterEntryInAdapterList(entry);
  }
  return rc;
}

// Asks for a percentage or a speed and delivers a percentage in both cases. The entry's type and
// bandwidth type are set only when an answer is accepted; the percentage itself goes out through
// the pointer and is left to the caller to apply.
int QoSSettingsPromptMenu(AdapterEntry* entry, int bandwidthType, std::int16_t* percent) {
  if (entry == nullptr || FindDeviceInDeviceListByDeviceWWPN(entry->WWPN) == nullptr) return 8;
  const std::int16_t current = entry->QoSVal;
  if (bandwidthType == QOS_BW_PERCENTAGE) {
    // The upper bound is asked for this very port, so it can be below 100.
    const std::int16_t largest = GetMaxQoSBandWidthValue(entry->WWPN, QOS_BY_BANDWIDTH);
    for (;;) {
      std::printf("\n\tEnter Bandwidth Percentage [0-%d%%] [%ld%%]: ", largest, static_cast<long>(current));
      std::fflush(stdout);
      std::int32_t value = 0;
      const int rc = TCFX_GetDefaultMenuUserInput(&value, current, 4);
      if (rc == 0 && value >= 0 && value <= largest) {
        entry->QoSType = QOS_BY_BANDWIDTH;
        entry->QoSBwType = QOS_BW_PERCENTAGE;
        *percent = static_cast<std::int16_t>(value);
        return 0;
      }
      tcfxPrint(std::string("Invalid QoS bandwith percentage settings (" + std::to_string(value) + "%)!").c_str());
      // Tested after the message, so the loop ends when the input runs out instead of repeating
      // the refusal.
      if (input_ended()) return TCFX_RETURN_TO_MAIN_MENU;
    }
  }
  const int unit = qm_ask_unit();
  if (unit == 0) return TCFX_RETURN_TO_MAIN_MENU;
  const bool mbps = unit == 1;
  const auto portSpeed = static_cast<std::uint32_t>(entry->PortSpeed);
  const float speed = PercentageToSpeed(static_cast<std::uint16_t>(current), portSpeed);
  const float rate = GetQoSMaxLineRate(portSpeed);
  // A current speed below 1 Gbps is shown in Mbps, because two decimals of Gbps would hide most of
  // it: 0.5 is shown as 500.00 Mbps.
  const bool small = speed > 0.0f && speed < 1.0f;
  for (;;) {
    float shown = speed;
    const char* shownUnit = "Gbps";
    if (small) {
      shown = speed * 1000.0f;
      if (!mbps && shown > 0.0f && shown < 1.0f) shown /= 1024.0f;
      shownUnit = "Mbps";
    }
    std::printf(mbps ? "\n\tEnter Bandwidth Speed [0-%01.02f Mbps] [%01.02f %s]: "
                     : "\n\tEnter Bandwidth Speed [0-%01.02f Gbps] [%01.02f %s]: ",
                static_cast<double>(mbps ? rate * 1024.0f : rate), static_cast<double>(shown), shownUnit);
    std::fflush(stdout);
    float number = 0.0f;
    const int rc = TCFX_GetDefaultMenuUserInputFloat(&number, shown, 8);
    // This code keeps the present setting: the stored percentage is handed back as it is and does
    // not pass through the float conversion, which could round it to a neighbour.
    if (rc == -3) {
      entry->QoSType = QOS_BY_BANDWIDTH;
      entry->QoSBwType = QOS_BW_SPEED;
      *percent = current;
      return 0;
    }
    if (rc == 0) {
      if (mbps) number = number > 0.0f && number < 1.0f ? number * 1000.0f : number / 1000.0f;
      const std::int16_t p = number == shown ? current : SpeedToPercentage(number, portSpeed);
      // The range is judged on the percentage, not on the typed speed; an answer outside 0 to 100
      // is refused and asked again.
      if (p >= 0 && p <= 100) {
        entry->QoSType = QOS_BY_BANDWIDTH;
        entry->QoSBwType = QOS_BW_SPEED;
        *percent = SpeedToPercentage(number, portSpeed);
        return 0;
      }
    }
    char text[96];
    std::snprintf(text, sizeof text, "Invalid QoS bandwith speed settings (%01.02f %s)!", static_cast<double>(number),
                  mbps ? "Mbps" : "Gbps");
    tcfxPrint(text);
    if (input_ended()) return TCFX_RETURN_TO_MAIN_MENU;
  }
}

// The slot picks a list in masterList and the position a node in it, counted from 0 at the head.
// The result is 1 when the user's choice was handled or the user went back, and 0 for a bad slot,
// position or selection, a refused bandwidth, or the end of input.
int SelectAndSetBandwidth(int slot, int position) {
  if (slot < 0 || slot >= masterList.portCount || masterList.index[slot] == nullptr) return 0;
  QoSvPortList* list = masterList.index[slot];
  QoSvPortEntry* e = list->head;
  // Walking stops at the end of the list, so a position past the last node ends in the null test
  // below.
  for (int i = 0; i < position && e != nullptr; ++i) e = e->next;
  if (e == nullptr) return 0;
  AdapterEntry* adapter = FindAdapterInAdapterListByWWN(e->WWPN);
  char heading[160];
  const bool locked = e->QoSSettingLock != 0;
  const bool enabled = e->QoSSettingEnable != 0;
  // Without an adapter entry there is nothing to write the state for, and the call is left out.
  auto write = [&](int (*set)(const AdapterEntry*, const char*, int), const char* value) {
    if (adapter != nullptr) set(adapter, value, 1);
  };
  // Returns 0 so that a switch branch can print the message and leave in one statement.
  auto invalid = [] {
    tcfxPrint("\n\tError : Invalid Selection...\n");
    return 0;
  };
  // The three blocks from here settle the locked or disabled states, and each of them returns.
  // What remains after them is a port both unlocked and enabled, which alone may take a value.
  if (locked && !enabled) {
    std::snprintf(heading, sizeof heading, "\n  Adapter : %s  is currently LOCKED and DISABLED\n", GetWwpn(e->WWPN));
    tcfxPrint(heading);
    switch (qm_editor_choice("  1. Enable and Unlock vPort\n  2. Enable vPort\n  3. Unlock vPort\n  4. Return\n\n  Enter "
                          "Selection : ")) {
      case 1: write(SetQoSLockState, "false"); write(SetQoSEnableState, "true"); return 1;
      case 2: write(SetQoSEnableState, "true"); return 1;
      case 3: write(SetQoSLockState, "false"); UnlockVirtualPort(e, list); return 1;
      case 4: return 1;
      default: return invalid();
    }
  }
  if (!locked && !enabled) {
    std::snprintf(heading, sizeof heading, "\n  Adapter : %s  is currently UNLOCKED and DISABLED\n", GetWwpn(e->WWPN));
    tcfxPrint(heading);
    switch (qm_editor_choice("  1. Enable vPort\n  2. Return\n\n  Enter Selection : ")) {
      case 1: write(SetQoSEnableState, "true"); return 1;
      case 2: return 1;
      default: return invalid();
    }
  }
  if (locked) {
    std::snprintf(heading, sizeof heading, "\n  Adapter : %s  is currently LOCKED and ENABLED\n ", GetWwpn(e->WWPN));
    tcfxPrint(heading);
    switch (qm_editor_choice("  1. Unlock vPort\n  2. Disable vPort\n  3. Return\n\n  Enter Selection : ")) {
      case 1: write(SetQoSLockState, "false"); return 1;
      case 2: write(SetQoSEnableState, "false"); return 1;
      case 3: return 1;
      default: return invalid();
    }
  }
  long percent = 0;
  for (;;) {
    std::printf("\n  Enter Bandwidth Percent [0-%d]: ", list->MaxRemainingPercentageBW);
    std::fflush(stdout);
    if (qm_read_number(&percent)) break;
    if (input_ended()) return 0;
  }
  int adjusted = 0;
  // The range is tested before the cast to 16 bits, where a large number would wrap: 65586 would
  // arrive as 50 and look like a valid percentage.
  if (percent < -32768 || percent > 32767 ||
      SetPercentBwFor(e, list, static_cast<std::int16_t>(percent), &adjusted) != 0) {
    tcfxPrint("\n\tError :  Can't allocate the bandwidth\n");
    return 0;
  }
  std::snprintf(heading, sizeof heading, "\n  Adapter : %s  is currently UNLOCKED\n\n", GetWwpn(e->WWPN));
  tcfxPrint(heading);
  switch (qm_editor_choice("  1. LOCK and apply new setting\n  2. Return to Previous Menu with new value (apply setting "
                        "later)\n\n  Enter Selection : ")) {
    case 1: {
      // The new percentage is only in the QoS list so far. It must reach the adapter list first,
      // because the entry read next supplies the values for SetvPortQoS.
      CommitChangesToAdapterList();
      AdapterEntry* a = FindAdapterInAdapterListByWWN(e->WWPN);
      SDMDevice* device = a != nullptr ? FindDeviceInDeviceListByDeviceWWPN(a->WWPN) : nullptr;
      const int rc = a != nullptr ? SetvPortQoS(device, a->QoSType, a->QoSSettingLock, a->QoSSettingEnable, a->QoSVal)
                                  : -1;
      if (rc == 0) {
        // The port has taken its value; now the physical port it belongs to is brought up to date
        // for the same type.
        UpdateQoSForVPortsPerHBA(FindPhysicalPortByVirtualPortInAdapterList(a), a->QoSType);
        // The lock is written last, because SetvPortQoS refuses a value for an entry that is
        // already locked.
        SetQoSLockState(a, "true", 1);
      } else if (rc == QOS_STATUS_DISABLED) {
        char text[96];
        std::snprintf(text, sizeof text, "\n\tError : QoS settings is currently disabled with selected virtual port %d\n",
                      e->vPortId);
        tcfxPrint(text);
      } else {
        tcfxPrint("\n\tError : Failed to LOCK...\n");
      }
      // The outcome has been printed where it failed, and the choice counts as handled either way.
      return 1;
    }
    // The value stays in the QoS list, without being committed to the adapter list here.
    case 2: return 1;
    default: return invalid();
  }
}

}  // extern "C"
