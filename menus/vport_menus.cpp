/*
 * Shows the virtual ports of one physical port as numbered menus and turns the answer into a
 * result code or a chosen adapter entry. Four selection menus share one routine that collects the
 * ports from the physical port's slots, labels them, adds the rows of that variant and reads the
 * choice. A fifth menu edits one byte of the names proposed for new virtual ports. Marks and
 * proposed bytes are kept outside the menus, so they persist between calls, and a caller shows a
 * menu again to let the user change several rows.
 */
#include "menus/vport_menus.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "fabric/qos_model.h"
#include "fabric/vport_ops.h"
#include "fabric/vport_options.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/vport.h"
#include "menus/menuutil.h"
#include "targets/geninfo.h"

namespace {

using namespace zvmenus;

#define ZV_WWN_FMT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
// Expands its argument eight times, so pass a plain pointer to at least eight bytes, without side
// effects.
#define ZV_WWN_ARGS(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

// Decides which extra rows slot_menu adds, whether ports carry a mark and what a chosen port
// returns. kOld adds no extra row and shows no marks.
enum class Kind { kMarked, kOld, kQoS, kMulti };

// The virtual ports named in the physical port's slots, in slot order.
std::vector<AdapterEntry*> slot_vports(SDMDevice* physical, bool qos_only) {
  std::vector<AdapterEntry*> out;
  // A physical port missing from the adapter list gives an empty result, which slot_menu reports
  // as having no virtual ports.
  const AdapterEntry* phys = FindAdapterInAdapterListBySDMDevice(physical);
  if (phys == nullptr) return out;
  const int qosLimit = qos_only ? GetDeviceMaxVportsSupportQOS(physical) : 0;
  for (int i = 0; i < kAdapterVPortSlots; ++i) {
    const std::uint8_t* name = phys->WindowsVPortArray[i];
    if (name == nullptr || !IsWwpnValid(name)) continue;
    AdapterEntry* v = FindAdapterInAdapterListByWWN(name);
    if (v == nullptr) continue;
    // The limit itself is excluded: with a limit of 4, IDs up to 3 are kept.
    if (qos_only && v->vPortId >= qosLimit) continue;
    out.push_back(v);
  }
  return out;
}

void no_vports(const SDMDevice* physical) {
  const std::uint8_t* w = physical->DevicePortProperty.WWN;
  std::printf("Selected HBA " ZV_WWN_FMT " does not have any virtual ports\n", ZV_WWN_ARGS(w));
}

// The label of the k-th virtual port; previous holds the serial number of
// the one listed before (empty for the first) and takes this one's.
void vport_label(char* label, long k, const AdapterEntry* v, SDMDevice* physical, char* previous, bool marks) {
  // A result of -1 means the port is not bound to a VF, and the label then leaves that part out.
  const int bound = GetvPortBindingState(v);
  char line[kText];
  if (bound != -1)
    std::snprintf(line, sizeof line, " %2ld: vPort %2ld Bound VF %d: WWPN: " ZV_WWN_FMT " ", k,
                  static_cast<long>(v->vPortId), bound, ZV_WWN_ARGS(v->WWPN));
  else
    std::snprintf(line, sizeof line, " %2ld: vPort %2ld: WWPN: " ZV_WWN_FMT " ", k, static_cast<long>(v->vPortId),
                  ZV_WWN_ARGS(v->WWPN));
  // The extra zero byte terminates the copy even when the fixed field is filled to its end; the
  // model below is copied the same way.
  char serial[sizeof v->SerialNumber + 1] = {};
  std::memcpy(serial, v->SerialNumber, sizeof v->SerialNumber);
  // The model heading appears only when the serial number changes, so consecutive ports of one
  // adapter share it. After the heading's line break, five spaces and line + 1, which drops the
  // leading blank, put the number in the column where the display's four spaces and that blank put
  // it on other rows.
  if (striscmp(previous, serial) != 0) {
    char model[sizeof v->Model + 1] = {};
    std::memcpy(model, v->Model, sizeof v->Model);
    append(label, kText, "%s Model %s\n     %s", isFCOeHBA(physical) ? "CNA" : "HBA", model, line + 1);
  } else {
    append(label, kText, "%s", line);
  }
  std::snprintf(previous, kSmall, "%s", serial);
  // A virtual port without a device of its own shows the state of the physical port.
  SDMDevice* own = FindDeviceInDeviceListByDeviceWWPN(v->WWPN);
  SDMDevice* stateOf = own != nullptr ? own : physical;
  char state[kSmall] = {};
  GetHBADevicePortStatus(stateOf);
  GetAdapterStatus(stateOf, state, kSmall);
  append(label, kText, "%s", state);
  if (marks) append(label, kText, "%s", v->ConfigStatus != 0 ? " [x]" : " [ ]");
}

void set_all_marks(SDMDevice* physical, int value) { UpdateAllAdapterEntryNodesInAdapterList(physical, value); }

// Returns a TCFX code for the special rows and a count-based number for a port, which is handed
// over through out. Except for kQoS, that number equals the index of the return row, so it stays
// above the port rows. *out is written only when a port is chosen, so callers must look at the
// result before using it.
int slot_menu(const char* name, Kind kind, SDMDevice* physical, AdapterEntry** out, const char* title, int option) {
  TCLIMenuLogMessage(100, "%s: <entry>\n", name);
  if (physical == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  const std::vector<AdapterEntry*> vports = slot_vports(physical, kind == Kind::kQoS);
  const int n = static_cast<int>(vports.size());
  if (n == 0) {
    no_vports(physical);
    return TCFX_NO_VPORTS;
  }
  const bool marks = kind == Kind::kMarked || kind == Kind::kMulti;
  // The meaning of option depends on the kind: nonzero adds the All vPorts row for kMarked, 1 or 2
  // adds Select All for kMulti and 2 also adds Proceed. For kQoS it is only passed on to the
  // display.
  const bool all = kind == Kind::kMarked && option != 0;
  const bool selectAll = kind == Kind::kMulti && (option == 1 || option == 2);
  const bool proceed = kind == Kind::kMulti && option == 2;
  const bool apply = kind == Kind::kQoS;
  const int extras = (all ? 1 : 0) + (selectAll ? 1 : 0) + (proceed ? 1 : 0) + (apply ? 1 : 0);
  OwnedMenu menu(name);
  // The two further rows are entry 0 and the return row. Three ports with kMulti and option 2 need
  // 3 + 2 + 2 = 7 items: ports 1 to 3, Select All 4, Proceed 5 and return 6.
  if (!menu.allocate(n + extras + 2)) return TCFX_RETURN_TO_PREV_MENU;
  menu.set_entry0();
  char previous[kSmall] = {};
  for (int k = 1; k <= n; ++k) {
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    vport_label(label, k, vports[static_cast<std::size_t>(k - 1)], physical, previous, marks);
    menu.items()[k].label = label;
    // The entry's address travels in the integer field and is cast back once the row is chosen, so
    // the entry must stay in place while the menu is open.
    menu.items()[k].value = reinterpret_cast<std::intptr_t>(vports[static_cast<std::size_t>(k - 1)]);
  }
  int count = n + 1;
  // Rows that are not added keep -1, which no accepted choice can equal, so the comparisons below
  // need no check of the kind.
  int allRow = -1, selectRow = -1, proceedRow = -1, applyRow = -1;
  // Taken once before the display, so the action of the select row matches the label the user saw.
  bool allMarked = true;
  for (const AdapterEntry* v : vports) allMarked = allMarked && v->ConfigStatus != 0;
  // Uses count both as the printed number and as the row index, which keeps the two equal. Without
  // memory it returns -1 and leaves count as it was.
  auto numbered = [&](const char* format) -> int {
    char* text = menu.text();
    if (text == nullptr) return -1;
    std::snprintf(text, kText, format, count);
    menu.items()[count].label = text;
    return count++;
  };
  if (all && (allRow = numbered(" %2d: All vPorts")) < 0) return TCFX_RETURN_TO_MAIN_MENU;
  if (selectAll && (selectRow = numbered(allMarked ? " %2d: Deselect All" : " %2d: Select All")) < 0)
    return TCFX_RETURN_TO_MAIN_MENU;
  if (proceed && (proceedRow = numbered(" %2d: Proceed")) < 0) return TCFX_RETURN_TO_MAIN_MENU;
  if (apply) {
    applyRow = count++;
    // This label and the return label carry no number, because the display routine prints one in
    // front of them.
    menu.items()[applyRow].label = "Apply QoS Settings";
  }
  const int back = count++;
  menu.items()[back].label = "Return to Previous Menu";
  menu.items()[back].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, count, title, menu.items());
  std::int32_t choice = 0;
  for (;;) {
    if (apply)
      MENU_DisplaySelectableVirtualHBAMenuWithQoS(physical, &info, option);
    else
      MENU_DisplayMenuSelectableVirtualHBA(physical, &info);
    if (read_choice(&choice) == -1 || choice < 0 || choice >= count) {
      invalid_selection();
      continue;
    }
    break;
  }
  int result = 0;
  if (choice == 0 || choice == back) {
    // Leaving a menu that offers Select All drops the marks, so they do not carry over to the next
    // visit. With option 0 they are left as they are.
    if (selectAll) set_all_marks(physical, 0);
    result = choice == 0 ? TCFX_RETURN_TO_MAIN_MENU : TCFX_RETURN_TO_PREV_MENU;
  } else if (choice == allRow) {
    result = TCFX_ALL_SELECTED;
  } else if (choice == selectRow) {
    set_all_marks(physical, allMarked ? 0 : 1);
    result = n + (proceed ? 3 : 2);
  } else if (choice == proceedRow) {
    bool any = false;
    // Collects the ports again and needs one mark among them; otherwise the caller learns that
    // nothing was marked.
    for (const AdapterEntry* v : slot_vports(physical, false)) any = any || v->ConfigStatus != 0;
    result = any ? TCFX_PROCEED : TCFX_NONE_MARKED;
  } else if (choice == applyRow) {
    result = TCFX_APPLY_QOS;
  } else {
    auto* chosen = reinterpret_cast<AdapterEntry*>(menu.items()[choice].value);
    if (out != nullptr) *out = chosen;
    switch (kind) {
      // With three ports, choosing one gives 5 when the All vPorts row is present and 4 without
      // it.
      case Kind::kMarked: result = n + (all ? 2 : 1); break;
      case Kind::kOld: result = n + 1; break;
      case Kind::kQoS: result = 0; break;
      case Kind::kMulti:
        // Only this kind changes the adapter list for a single port; the others just report it.
        UpdateAdapterEntryNodeInAdapterList(chosen, 0, 0);
        result = n + (proceed ? 3 : selectAll ? 2 : 1);
        break;
    }
  }
  TCLIMenuLogMessage(100, "%s: exit %d\n", name, result);
  return result;
}

// The port line of the virtual port displays: the state as the last
// refresh left it.
void header(SDMDevice* d, const MenuInfo* menu, int size) {
  banner(menu->title);
  if (d == nullptr) {
    std::printf("    %s\n\n", "All HBAs");
    return;
  }
  // If the line buffer cannot be allocated, the name is still printed so that the user can tell
  // which port the menu is for.
  auto* line = static_cast<char*>(CoreZMalloc(size));
  if (line == nullptr) {
    std::printf("        WWPN: " ZV_WWN_FMT "\n\n", ZV_WWN_ARGS(d->DevicePortProperty.WWN));
    return;
  }
  char model[kSmall];
  model_text(d, model);
  char state[kSmall] = {};
  GetAdapterStatus(d, state, kSmall);
  GetHBADevicePortStatus(d);
  const long instance = d->DeviceNumber;
  if (isVirtualPortHBA(d))
    std::snprintf(line, static_cast<std::size_t>(size), "HBA Instance %ld (%s Virtual Port %d): %s", instance, model,
                  GetPortIndex(d), state);
  else
    std::snprintf(line, static_cast<std::size_t>(size), "HBA Instance %ld (%s Port %ld) : %s", instance, model,
                  static_cast<long>(GetPortIndex(d)), state);
  std::printf("    %s\n", line);
  CoreFree(line);
  char description[128] = {};
  GetAdapterDescription(d, description, sizeof description);
  std::printf("        WWPN: " ZV_WWN_FMT "\n", ZV_WWN_ARGS(d->DevicePortProperty.WWN));
  std::printf("        Desc: %s\n\n", description);
}

}  // namespace

extern "C" {

int MENU_Display_VPorts_Selection(SDMDevice* physical, AdapterEntry** out, const char* title, std::int32_t allOption) {
  return slot_menu("MENU_Display_VPorts_Selection", Kind::kMarked, physical, out, title, allOption);
}

// A chosen port gives the number of ports plus one.
int MENU_Display_VPorts_Selection_Old(SDMDevice* physical, AdapterEntry** out, const char* title) {
  return slot_menu("MENU_Display_VPorts_Selection_Old", Kind::kOld, physical, out, title, 0);
}

int MENU_Display_VPorts_QoS_Selection(SDMDevice* physical, AdapterEntry** out, const char* title,
                                      std::int32_t unused) {
  return slot_menu("MENU_Display_VPorts_QoS_Selection", Kind::kQoS, physical, out, title, unused);
}

// Mode 0 offers the ports alone, 1 adds Select All and 2 adds Proceed as well.
int MENU_Display_MultiVPorts_Selection(SDMDevice* physical, AdapterEntry** out, const char* title, std::int32_t mode) {
  return slot_menu("MENU_Display_MultiVPorts_Selection", Kind::kMulti, physical, out, title, mode);
}

// Handles one action per call. Editing a name returns TCFX_RETURN_TO_CURR_MENU, even when the edit
// was aborted, so the caller can show the menu again with the current bytes. Only the Commit row
// returns TCFX_PROCEED; nothing is created here.
int MENU_VPortsDisplayMenu(SDMDevice* physical, const char* title) {
  static const char* const kName = "MENU_VPortsDisplayMenu";
  if (physical == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  std::int32_t* bytes = GetVPortWWNArray();
  // A missing array counts as zero names, and both cases are reported as the maximum being
  // reached.
  const int n = bytes != nullptr ? GetNumberOfVPortWWN() : 0;
  const std::uint8_t* w = physical->DevicePortProperty.WWN;
  if (n <= 0) {
    std::printf("Selected HBA " ZV_WWN_FMT " already has the max number of vPorts!\n", ZV_WWN_ARGS(w));
    return TCFX_NO_VPORTS;
  }
  OwnedMenu menu(kName);
  if (!menu.allocate(n + 3)) return TCFX_RETURN_TO_PREV_MENU;
  menu.set_entry0();
  for (int k = 1; k <= n; ++k) {
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    // Only the second byte comes from the array; the other seven are those of the physical port. A
    // stored 5 turns 21-00-... into 21-05-.... The mask keeps the printed byte to two digits.
    std::snprintf(label, kText, " %2ld: " ZV_WWN_FMT " ", static_cast<long>(k), w[0],
                  static_cast<unsigned>(bytes[k - 1] & 0xFF), w[2], w[3], w[4], w[5], w[6], w[7]);
    menu.items()[k].label = label;
    menu.items()[k].value = bytes[k - 1];
  }
  char* commit = menu.text();
  if (commit == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
  std::snprintf(commit, kText, " %2d: Commit", n + 1);
  menu.items()[n + 1].label = commit;
  menu.items()[n + 2].label = "Return to Previous Menu";
  menu.items()[n + 2].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, n + 3, title, menu.items());
  std::int32_t choice = 0;
  for (;;) {
    MENU_DisplayMenuSelectableVirtualHBA(physical, &info);
    if (read_choice(&choice) == -1 || choice < 0 || choice > n + 2) {
      invalid_selection();
      continue;
    }
    break;
  }
  int result = TCFX_RETURN_TO_CURR_MENU;
  if (choice == 0) {
    result = TCFX_RETURN_TO_MAIN_MENU;
  } else if (choice == n + 1) {
    result = TCFX_PROCEED;
  } else if (choice == n + 2) {
    result = TCFX_RETURN_TO_PREV_MENU;
  } else {
    // Rows start at 1 and the array at 0, so row 1 edits element 0.
    const int index = choice - 1;
    for (;;) {
      std::printf("Enter the new WWN (%02X-[XX]-%02X-%02x-%02X-%02X-%02X-%02X) [%02X]: ", w[0], w[2], w[3], w[4], w[5],
                  w[6], w[7], static_cast<unsigned>(bytes[index] & 0xFF));
      char text[4] = {};
      const int rc = TCFX_GetStandardUserInput(text, sizeof text);
      // Aborting leaves the stored byte unchanged.
      if (rc == -2) {
        std::printf("Save configuration aborted (No changes)!\n");
        break;
      }
      char hex[4] = {};
      if (rc != 0 || ValidateHexInput(text, hex, 3) != 0) continue;
      unsigned value = 0;
      // Values 0 to 3 are refused, so 04 is the lowest accepted, and the value must also pass the
      // uniqueness check against the other names. A refused value prints the message and asks
      // again.
      if (std::sscanf(text, "%02X", &value) == 1 && value > 3 && isUniqueValInArray(index, static_cast<int>(value), n)) {
        updateVPortWWNArray(index, static_cast<int>(value));
        break;
      }
      std::printf("Invalid WWN detected. Please check your inputs and try again\n");
    }
  }
  TCLIMenuLogMessage(100, "%s: exit %d\n", kName, result);
  return result;
}

// Labels other than the last already contain their number, so only the return row gets one here.
// Callers must therefore keep that row last and put numbers into the other labels.
void MENU_DisplayMenuSelectableVirtualHBA(SDMDevice* device, MenuInfo* menu) {
  header(device, menu, 256);
  for (int i = 1; i < menu->count; ++i) {
    if (i == menu->count - 1)
      std::printf("     %2d: %s\n", i, menu->items[i].label);
    else
      std::printf("    %s\n", menu->items[i].label);
  }
  note_prompt();
}

// Numbers the last two rows, which slot_menu fills with Apply and return for kQoS. The third
// parameter has no effect on the output.
void MENU_DisplaySelectableVirtualHBAMenuWithQoS(SDMDevice* device, MenuInfo* menu, std::int32_t) {
  header(device, menu, 512);
  for (int i = 1; i < menu->count; ++i) {
    if (i >= menu->count - 2)
      std::printf("     %2d: %s\n", i, menu->items[i].label);
    else
      std::printf("    %s\n", menu->items[i].label);
  }
  note_prompt();
}

}  // extern "C"
