/*
 * Runs the text menus that pick a virtual port, a port of an adapter, or a WWN byte for a new
 * virtual port. The virtual port lists come either from the slot names in the adapter list
 * (vp_slot_menu) or from the driver's slot queries (vp_driver_menu), and thin exported functions
 * select the variant. A menu stores a pointer or byte in each row's value, redraws until a number
 * in range is read, then turns the row into a return code and hands a picked port back through
 * out. Marks live in the adapter entries, not in the menu, so each call builds its rows from their
 * current state.
 */
#include "menus/vport_menus.h"

#include <cstdio>
#include <cstdlib>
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
#include "optrom/request.h"
#include "fcdrv/sdmapi.h"
#include "targets/geninfo.h"

namespace {

using namespace zvmenus;

#define ZV_WWN_FMT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
// Evaluates its argument eight times, so pass a plain pointer to at least eight bytes, not an
// expression with side effects.
#define ZV_WWN_ARGS(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

// The kind decides which extra rows vp_slot_menu adds, whether marks are shown and what a pick
// returns.
enum class VpKind { kMarked, kOld, kQoS, kMulti };

// The virtual ports named in the physical port's slots, in slot order.
std::vector<AdapterEntry*> vp_slot_vports(SDMDevice* physical, bool qos_only) {
  std::vector<AdapterEntry*> out;
  const AdapterEntry* phys = FindAdapterInAdapterListBySDMDevice(physical);
  // A physical port that is not in the adapter list gives an empty result, which the callers
  // cannot tell from a port without virtual ports.
  if (phys == nullptr) return out;
  const int qosLimit = qos_only ? GetDeviceMaxVportsSupportQOS(physical) : 0;
  for (int i = 0; i < kAdapterVPortSlots; ++i) {
    const std::uint8_t* name = phys->WindowsVPortArray[i];
    // Unused slots are skipped rather than ending the scan, so gaps between virtual ports do no
    // harm.
    if (name == nullptr || !IsWwpnValid(name)) continue;
    AdapterEntry* v = FindAdapterInAdapterListByWWN(name);
    if (v == nullptr) continue;
    // The limit is exclusive: with a limit of 8, id 7 is listed and id 8 is not.
    if (qos_only && v->vPortId >= qosLimit) continue;
    out.push_back(v);
  }
  return out;
}

void vp_no_vports(const SDMDevice* physical) {
  const std::uint8_t* w = physical->DevicePortProperty.WWN;
  std::printf("Selected HBA " ZV_WWN_FMT " does not have any virtual ports\n", ZV_WWN_ARGS(w));
}

// What the label of one virtual port shows.
struct VpRow {
  long id;
  // This pointer, serial and model are borrowed and have to stay valid until vp_label returns.
  const std::uint8_t* wwpn;
  const char* serial;
  const char* model;
  bool cna;
  int bound;          // its VF, -1 for none
  int mark;           // -1: no mark shown
  SDMDevice* stateOf; // whose state text follows
};

// The label of the k-th virtual port; previous holds the serial number of
// the one listed before (empty for the first) and takes this one's.
void vp_label(char* label, long k, const VpRow& r, char* previous) {
  char line[kText];
  if (r.bound != -1)
    std::snprintf(line, sizeof line, " %2ld: vPort %2ld Bound VF %d: WWPN: " ZV_WWN_FMT " ", k, r.id, r.bound,
                  ZV_WWN_ARGS(r.wwpn));
  else
    std::snprintf(line, sizeof line, " %2ld: vPort %2ld: WWPN: " ZV_WWN_FMT " ", k, r.id, ZV_WWN_ARGS(r.wwpn));
  // A new serial number starts an adapter header. line + 1 drops one leading blank so that the
  // numbers line up: the display indents a label by four and a plain line adds two blanks before a
  // single digit, while the line under a header has five blanks plus one, six in both cases.
  if (striscmp(previous, r.serial) != 0)
    append(label, kText, "%s Model %s\n     %s", r.cna ? "CNA" : "HBA", r.model, line + 1);
  else
    append(label, kText, "%s", line);
  // previous must hold kSmall bytes. It has to be updated after the comparison above, or no header
  // would ever appear.
  std::snprintf(previous, kSmall, "%s", r.serial);
  char state[kSmall] = {};
  GetHBADevicePortStatus(r.stateOf);
  GetAdapterStatus(r.stateOf, state, kSmall);
  append(label, kText, "%s", state);
  if (r.mark >= 0) append(label, kText, "%s", r.mark != 0 ? " [x]" : " [ ]");
}

// Gathers the facts of an adapter list entry for the function above; marks false hides the check
// box.
void vp_label(char* label, long k, const AdapterEntry* v, SDMDevice* physical, char* previous, bool marks) {
  // The serial number and model are copied by field size into zeroed buffers one byte longer, so
  // they end in a zero even when the field is full.
  char serial[sizeof v->SerialNumber + 1] = {};
  std::memcpy(serial, v->SerialNumber, sizeof v->SerialNumber);
  char model[sizeof v->Model + 1] = {};
  std::memcpy(model, v->Model, sizeof v->Model);
  // A virtual port without a device record of its own shows the state of its physical port.
  SDMDevice* own = FindDeviceInDeviceListByDeviceWWPN(v->WWPN);
  const VpRow r{static_cast<long>(v->vPortId), v->WWPN, serial, model, isFCOeHBA(physical) != 0,
                   GetvPortBindingState(v), marks ? v->ConfigStatus : -1, own != nullptr ? own : physical};
  vp_label(label, k, r, previous);
}

// The virtual ports the driver reports for a physical port, in slot order;
// each listed device takes its virtual port id from the driver's record.
std::vector<SDMDevice*> vp_driver_vports(const char* name, SDMDevice* physical, VPORT_INFO* record) {
  std::vector<SDMDevice*> out;
  for (std::uint32_t slot = 0; slot < static_cast<std::uint32_t>(kAdapterVPortSlots); ++slot) {
    // The caller's record is reused for all slots and cleared each time, so nothing from the
    // previous slot remains if the driver fills only part of it.
    std::memset(record, 0, sizeof *record);
    const std::uint32_t rc = zvfabric::vport_driver().vport_getinfo(physical->DeviceHandle, slot, record);
    if (rc != 0) {
      TCLIMenuLogMessage(100, "%s: SDVportGetinfo failed at slot %u (0x%x: %s)\n", name, slot, rc,
                         SDGetErrorString(rc));
      // A failed slot does not end the search; the later slots are still asked.
      continue;
    }
    // A port the driver reports but the device list lacks is logged and left out, since the menus
    // hand back device records.
    SDMDevice* d = FindDeviceInDeviceListByDeviceWWPN(record->wwpn);
    if (d == nullptr) {
      TCLIMenuLogMessage(100, "%s: No virtual port at slot id %d\n", name, static_cast<int>(slot));
      continue;
    }
    // The id goes into NumberOfPorts, so for a virtual port that field is no port count. Only the
    // low 16 bits are kept: 0x00010005 is stored as 5. This changes the shared device record, not
    // a copy.
    d->DeviceNodeProperty.NumberOfPorts = static_cast<std::uint16_t>(record->id & 0xFFFF);
    TCLIMenuLogMessage(100, "%s*: Found iVport id=%d WWPN: " ZV_WWN_FMT "  \n", name,
                       static_cast<int>(record->id & 0xFFFF), ZV_WWN_ARGS(record->wwpn));
    out.push_back(d);
  }
  return out;
}

// Reads a choice until it lies in 0 to count-1.
std::int32_t vp_choose(MenuInfo* info, SDMDevice* physical) {
  // Redraws the whole menu after each refused answer. Row 0 is accepted although the display does
  // not list it among the rows.
  std::int32_t choice = 0;
  for (;;) {
    MENU_DisplayMenuSelectableVirtualHBA(physical, info);
    if (read_choice(&choice) == -1 || choice < 0 || choice >= info->count) {
      invalid_selection();
      continue;
    }
    return choice;
  }
}

// The virtual port lists read from the driver. grouped: the labels of the
// selection list with adapter headers; else the port-row formats.
int vp_driver_menu(const char* name, SDMDevice* physical, SDMDevice** out, const char* title, bool grouped) {
  TCLIMenuLogMessage(100, "%s: <entry>\n", name);
  if (physical == nullptr) return TCFX_FAILURE;
  // Needed only while the list is built and released before the menu starts, so none of the later
  // returns has to free it.
  auto* record = static_cast<VPORT_INFO*>(CoreZMalloc(sizeof(VPORT_INFO)));
  if (record == nullptr) {
    TCLIMenuLogMessage(100, "%s: Unable to allocate memory!\n", name);
    return TCFX_FAILURE;
  }
  const std::vector<SDMDevice*> vports = vp_driver_vports(name, physical, record);
  CoreFree(record);
  const int n = static_cast<int>(vports.size());
  TCLIMenuLogMessage(100, "%s: Total of Virtual HBA(s)=%d\n", name, n);
  OwnedMenu menu(name);
  // Row 0, n ports and the return row. With n = 0 the menu is still shown, unlike vp_slot_menu,
  // which returns TCFX_NO_VPORTS.
  if (!menu.allocate(n + 2)) return TCFX_FAILURE;
  menu.set_entry0();
  char previous[kSmall] = {};
  for (int k = 1; k <= n; ++k) {
    SDMDevice* d = vports[static_cast<std::size_t>(k - 1)];
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    if (grouped) {
      char model[kSmall];
      model_text(d, model);
      char serial[256] = {};
      GetAdapterSerialNo(d, serial);
      // The two -1 values suppress the VF binding and the check box, which come only from adapter
      // list entries.
      const VpRow r{GetVirtualPortID(d), d->DevicePortProperty.WWN, serial, model, isFCOeHBA(d) != 0, -1, -1, d};
      vp_label(label, k, r, previous);
    } else {
      // The line is formatted in a buffer of its own because the group header, known only after
      // port_facts, must come before it in the label.
      char* line = menu.text();
      if (line == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
      PortFacts f;
      port_facts(d, f, previous);
      numbered_line(line, k, f);
      if (f.starts_group) append(label, kText, "%s", f.header);
      append(label, kText, "%s%s", line, f.state);
    }
    menu.items()[k].label = label;
    menu.items()[k].value = reinterpret_cast<std::intptr_t>(d);
  }
  // Carries no number of its own, because the display numbers the last row itself.
  menu.items()[n + 1].label = "Return to Previous Menu";
  menu.items()[n + 1].handler = MENU_HandleBackToPreviousMenu;
  MenuInfo info{};
  MENU_Init(&info, n + 2, title, menu.items());
  const std::int32_t choice = vp_choose(&info, physical);
  // A picked port returns the number of ports listed, not the row chosen; the port itself comes
  // back through out. For row 0 and the return row, out is left untouched.
  int result = n;
  if (choice == 0) {
    TCLIMenuLogMessage(100, "%s:  selected to return to the main menu.\n", name);
    result = TCFX_RETURN_TO_MAIN_MENU;
  } else if (choice == n + 1) {
    TCLIMenuLogMessage(100, "%s:  selected to return to the previous menu.\n", name);
    result = TCFX_RETURN_TO_PREV_MENU;
  } else if (out != nullptr) {
    *out = reinterpret_cast<SDMDevice*>(menu.items()[choice].value);
  }
  TCLIMenuLogMessage(100, "%s: exit %d\n", name, result);
  return result;
}

void vp_set_all_marks(SDMDevice* physical, int value) { UpdateAllAdapterEntryNodesInAdapterList(physical, value); }

// The meaning of option depends on kind. For kMarked, non-zero adds the "All vPorts" row; for
// kMulti, 1 adds the select-all row and 2 adds "Proceed" as well; for kQoS it is only passed on to
// the display; kOld ignores it.
int vp_slot_menu(const char* name, VpKind kind, SDMDevice* physical, AdapterEntry** out, const char* title, int option) {
  TCLIMenuLogMessage(100, "%s: <entry>\n", name);
  if (physical == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  const std::vector<AdapterEntry*> vports = vp_slot_vports(physical, kind == VpKind::kQoS);
  const int n = static_cast<int>(vports.size());
  if (n == 0) {
    vp_no_vports(physical);
    return TCFX_NO_VPORTS;
  }
  const bool marks = kind == VpKind::kMarked || kind == VpKind::kMulti;
  const bool all = kind == VpKind::kMarked && option != 0;
  const bool selectAll = kind == VpKind::kMulti && (option == 1 || option == 2);
  const bool proceed = kind == VpKind::kMulti && option == 2;
  const bool apply = kind == VpKind::kQoS;
  // Has to agree with the rows added further down. Three ports with kMulti and option 2 have two
  // extras and 3+2+2 = 7 entries: row 0, ports 1 to 3, select-all 4, "Proceed" 5 and return 6.
  const int extras = (all ? 1 : 0) + (selectAll ? 1 : 0) + (proceed ? 1 : 0) + (apply ? 1 : 0);
  OwnedMenu menu(name);
  if (!menu.allocate(n + extras + 2)) return TCFX_RETURN_TO_PREV_MENU;
  menu.set_entry0();
  char previous[kSmall] = {};
  for (int k = 1; k <= n; ++k) {
    char* label = menu.text();
    if (label == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    vp_label(label, k, vports[static_cast<std::size_t>(k - 1)], physical, previous, marks);
    menu.items()[k].label = label;
    menu.items()[k].value = reinterpret_cast<std::intptr_t>(vports[static_cast<std::size_t>(k - 1)]);
  }
  int count = n + 1;
  // -1 stands for a row that is absent; it can never equal an accepted choice, which is at least
  // 0.
  int allRow = -1, selectRow = -1, proceedRow = -1, applyRow = -1;
  bool allMarked = true;
  // Worked out once per call, so the wording of the select-all row and the action taken on it
  // agree.
  for (const AdapterEntry* v : vports) allMarked = allMarked && v->ConfigStatus != 0;
  // Appends a row at count and returns its index, or -1 without a text buffer. The number is
  // written into the text because the displays print these rows' labels as they are.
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
    // The label has no number, as the QoS display numbers the last two rows itself. This row must
    // therefore stay directly before the return row.
    applyRow = count++;
    menu.items()[applyRow].label = "Apply QoS Settings";
  }
  // Must be the last row added, since both displays number the last row themselves.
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
    // Leaving a menu that has the select-all row drops every mark of this physical port, so an
    // abandoned selection does not carry over. With option 0 the marks stay.
    if (selectAll) vp_set_all_marks(physical, 0);
    result = choice == 0 ? TCFX_RETURN_TO_MAIN_MENU : TCFX_RETURN_TO_PREV_MENU;
  } else if (choice == allRow) {
    // out is not written here, so the caller has to look at the code before using it.
    result = TCFX_ALL_SELECTED;
  } else if (choice == selectRow) {
    // Clears the marks only if all ports were marked; a partly marked list becomes fully marked.
    vp_set_all_marks(physical, allMarked ? 0 : 1);
    // Equals the index of the return row, the same code that a single pick gives in this kind:
    // with four ports it is 7 for option 2 and 6 for option 1.
    result = n + (proceed ? 3 : 2);
  } else if (choice == proceedRow) {
    bool any = false;
    // Builds the list again and reads the marks as they are now; one marked port is enough to
    // proceed.
    for (const AdapterEntry* v : vp_slot_vports(physical, false)) any = any || v->ConfigStatus != 0;
    result = any ? TCFX_PROCEED : TCFX_NONE_MARKED;
  } else if (choice == applyRow) {
    result = TCFX_APPLY_QOS;
  } else {
    // Only rows 1 to n get this far, and their values hold entry pointers. The entry belongs to
    // the adapter list, so the caller must not free it.
    auto* chosen = reinterpret_cast<AdapterEntry*>(menu.items()[choice].value);
    if (out != nullptr) *out = chosen;
    switch (kind) {
      case VpKind::kMarked: result = n + (all ? 2 : 1); break;
      case VpKind::kOld: result = n + 1; break;
      case VpKind::kQoS: result = 0; break;
      case VpKind::kMulti:
        // This kind updates the picked entry in the adapter list before returning; the others only
        // hand the entry back.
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
void vp_header(SDMDevice* d, const MenuInfo* menu, int size) {
  // A null device means that the menu covers all adapters, so there is no port to describe.
  banner(menu->title);
  if (d == nullptr) {
    std::printf("    %s\n\n", "All HBAs");
    return;
  }
  auto* line = static_cast<char*>(CoreZMalloc(size));
  // Without memory for the full line the header shrinks to the WWPN, and the menu stays usable.
  if (line == nullptr) {
    std::printf("        WWPN: " ZV_WWN_FMT "\n\n", ZV_WWN_ARGS(d->DevicePortProperty.WWN));
    return;
  }
  char model[kSmall];
  model_text(d, model);
  char state[kSmall] = {};
  // Read before the port status query, the reverse of the order in vp_label; swapping the two
  // calls could change the state shown.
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

// A picked port returns n+1, or n+2 when the "All vPorts" row is present, where n is the number of
// ports listed.
int MENU_Display_VPorts_Selection(SDMDevice* physical, AdapterEntry** out, const char* title, std::int32_t allOption) {
  return vp_slot_menu("MENU_Display_VPorts_Selection", VpKind::kMarked, physical, out, title, allOption);
}

int MENU_Display_VPorts_Selection_Old(SDMDevice* physical, AdapterEntry** out, const char* title) {
  return vp_slot_menu("MENU_Display_VPorts_Selection_Old", VpKind::kOld, physical, out, title, 0);
}

// Returns 0 for a picked port and TCFX_APPLY_QOS for the apply row. Only ports whose id is below
// the device's QoS limit are offered.
int MENU_Display_VPorts_QoS_Selection(SDMDevice* physical, AdapterEntry** out, const char* title,
                                      std::int32_t unused) {
  return vp_slot_menu("MENU_Display_VPorts_QoS_Selection", VpKind::kQoS, physical, out, title, unused);
}

// Handles one step per call: a pick or select-all changes the marks and returns, and the next call
// shows the new state. TCFX_PROCEED comes back only if at least one port is marked.
int MENU_Display_MultiVPorts_Selection(SDMDevice* physical, AdapterEntry** out, const char* title, std::int32_t mode) {
  return vp_slot_menu("MENU_Display_MultiVPorts_Selection", VpKind::kMulti, physical, out, title, mode);
}

// Lists the proposed names for new virtual ports and lets one byte be edited per call. An edit,
// even an aborted one, returns TCFX_RETURN_TO_CURR_MENU, and "Commit" returns TCFX_PROCEED without
// creating anything here.
int MENU_VPortsDisplayMenu(SDMDevice* physical, const char* title) {
  static const char* const kName = "MENU_VPortsDisplayMenu";
  if (physical == nullptr) return TCFX_RETURN_TO_PREV_MENU;
  std::int32_t* bytes = GetVPortWWNArray();
  // A missing array counts as no proposals, so bytes is not read below when it is null.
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
    // A proposed name is the physical port's WWN with its second byte replaced:
    // 20-00-11-22-33-44-55-66 with byte 5 is shown as 20-05-11-22-33-44-55-66.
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
    // Rows start at 1 and the byte array at 0.
    const int index = choice - 1;
    for (;;) {
      std::printf("Enter the new WWN (%02X-[XX]-%02X-%02x-%02X-%02X-%02X-%02X) [%02X]: ", w[0], w[2], w[3], w[4], w[5],
                  w[6], w[7], static_cast<unsigned>(bytes[index] & 0xFF));
      // Holds three characters and the terminating zero, so a third digit is seen and refused
      // instead of being lost.
      char text[4] = {};
      const int rc = TCFX_GetStandardUserInput(text, sizeof text);
      if (rc == -2) {
        std::printf("Save configuration aborted (No changes)!\n");
        break;
      }
      char hex[4] = {};
      // A failed read or a text that is not hexadecimal asks again without the message below.
      if (rc != 0 || ValidateHexInput(text, hex, 3) != 0) continue;
      // The byte is the whole answer: one that needs more than a byte is
      // refused, not cut to its first two digits (1FF is no 1F).
      const unsigned long value = hex[0] != '\0' ? std::strtoul(hex, nullptr, 16) : 0;
      // Accepts 04 to FF if the uniqueness check over the n bytes passes. An empty answer becomes
      // 0 and is refused like 3, and 1FF is 511 and too large.
      if (value <= 0xFF && value > 3 && isUniqueValInArray(index, static_cast<int>(value), n)) {
        updateVPortWWNArray(index, static_cast<int>(value));
        break;
      }
      std::printf("Invalid WWN detected. Please check your inputs and try again\n");
    }
  }
  TCLIMenuLogMessage(100, "%s: exit %d\n", kName, result);
  return result;
}

int MENU_Display_Select_Virtual_HBA(SDMDevice* physical, SDMDevice** out, const char* title) {
  return vp_driver_menu("MENU_Display_Select_Virtual_HBA", physical, out, title, true);
}

// Lists the same driver-reported virtual ports as the function above; only the row format differs.
int MENU_Display_Select_Phys_Virtual_HBA(SDMDevice* physical, SDMDevice** out, const char* title) {
  return vp_driver_menu("MENU_Display_Select_Phys_Virtual_HBA", physical, out, title, false);
}

// command matters only for the values 10 and 11, which make the menu check each port's option ROM
// status. A picked port returns 0.
int MENU_DisplayAdapterPortSelection(SDMDevice* device, SDMDevice** out, const char* title, std::int32_t command) {
  static const char* const kName = "MENU_DisplayAdapterPortSelection";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  if (device == nullptr) return TCFX_NO_ADAPTER_PORTS;
  const int ports = GetNumberOfPortsOnThisHBA(device);
  // With a single port there is nothing to ask: the device itself is handed back and
  // TCFX_NONE_MARKED tells the caller that no menu was shown.
  if (ports == 1) {
    if (out != nullptr) *out = device;
    return TCFX_NONE_MARKED;
  }
  int p = ports > 0 ? ports : 0;
  char serial[256] = {};
  GetAdapterSerialNo(device, serial);
  // Ports of the same adapter: the given one, and those whose names and
  // instance all differ from it.
  std::vector<SDMDevice*> listed;
  for (SDMDevice* d : listed_ports()) {
    char other[256] = {};
    GetAdapterSerialNo(d, other);
    if (std::strcmp(other, serial) != 0) continue;
    const bool sameNode = std::memcmp(d->DeviceNodeProperty.WWN, device->DeviceNodeProperty.WWN, 8) == 0;
    const bool samePort = std::memcmp(d->DevicePortProperty.WWN, device->DevicePortProperty.WWN, 8) == 0;
    const bool sameNumber = d->DeviceNumber == device->DeviceNumber;
    // A partial match is left out: a port that shares only the node name with the given device
    // does not appear.
    if ((sameNode && samePort && sameNumber) || (!sameNode && !samePort && !sameNumber)) listed.push_back(d);
  }
  // The entries follow the rows listed: never more rows than the adapter
  // has ports, never an unlabelled entry between the rows and "All Ports".
  if (static_cast<int>(listed.size()) < p) p = static_cast<int>(listed.size());
  listed.resize(static_cast<std::size_t>(p));
  OwnedMenu menu(kName);
  if (!menu.allocate(p + 3)) return TCFX_FAILURE;
  menu.set_entry0();
  char previous[kSmall] = {};
  int row = 0;
  for (SDMDevice* d : listed) {
    char* label = menu.text();
    char* line = label != nullptr ? menu.text() : nullptr;
    if (line == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
    PortFacts f;
    port_facts(d, f, previous);
    ++row;
    // For other commands the status stays 0, so all rows remain selectable.
    const int status = command == 10 || command == 11 ? disableOptionROMCmdOnHBA(d) : 0;
    // Replaces what port_facts decided: all rows belong to one adapter, so only the first carries
    // the model header.
    f.starts_group = row == 1;
    // A later port with status 6 gets the unselectable format and no value. It still takes up its
    // row, so the numbers after it do not shift. Row 1 keeps its number and value whatever its
    // status.
    if (row > 1 && status == 6) {
      f.starts_group = true;
      unselectable_line(line, f);
      append(label, kText, "%s%s", line, f.state);
    } else {
      numbered_line(line, row, f);
      if (row == 1) append(label, kText, "HBA Model %s", f.model);
      append(label, kText, "%s%s", line, f.state);
      menu.items()[row].value = reinterpret_cast<std::intptr_t>(d);
    }
    menu.items()[row].label = label;
  }
  char* all = menu.text();
  if (all == nullptr) return TCFX_RETURN_TO_MAIN_MENU;
  std::snprintf(all, kText, " %2ld: All Ports", static_cast<long>(p + 1));
  menu.items()[p + 1].label = all;
  menu.items()[p + 2].label = "Return to Previous Menu";
  menu.items()[p + 2].handler = MENU_HandleBackToSecondLevelMenu;
  MenuInfo info{};
  MENU_Init(&info, p + 3, title, menu.items());
  std::int32_t choice = 0;
  for (;;) {
    MENU_Display_HBAMenu(&info);
    if (read_choice(&choice) == -1 || choice < 0 || choice > p + 2) {
      invalid_selection();
      continue;
    }
    break;
  }
  int result = 0;
  if (choice == 0) {
    result = TCFX_RETURN_TO_MAIN_MENU;
  } else if (choice == p + 1) {
    // Hands back the device the caller passed in; only the return code tells this from a single
    // pick.
    if (out != nullptr) *out = device;
    result = TCFX_ALL_SELECTED;
  } else if (choice == p + 2) {
    result = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
  } else if (out != nullptr) {
    *out = reinterpret_cast<SDMDevice*>(menu.items()[choice].value);
  }
  TCLIMenuLogMessage(100, "%s: exit %d\n", kName, result);
  return result;
}

// Port and extra rows carry their number in the label, so only the last row is numbered here. Row
// 0 is not printed by the loop.
void MENU_DisplayMenuSelectableVirtualHBA(SDMDevice* device, MenuInfo* menu) {
  vp_header(device, menu, 256);
  for (int i = 1; i < menu->count; ++i) {
    if (i == menu->count - 1)
      std::printf("     %2d: %s\n", i, menu->items[i].label);
    else
      std::printf("    %s\n", menu->items[i].label);
  }
  note_prompt();
}

// Differs from the display above in numbering the last two rows, the apply and return rows, whose
// labels have no number. The third parameter has no effect.
void MENU_DisplaySelectableVirtualHBAMenuWithQoS(SDMDevice* device, MenuInfo* menu, std::int32_t) {
  vp_header(device, menu, 512);
  for (int i = 1; i < menu->count; ++i) {
    if (i >= menu->count - 2)
      std::printf("     %2d: %s\n", i, menu->items[i].label);
    else
      std::printf("    %s\n", menu->items[i].label);
  }
  note_prompt();
}

}  // extern "C"
