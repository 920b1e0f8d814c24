// The target selection menus: one multi-line row per target of a port (or
// of every port), the chosen target handed back to the feature's handler.
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "diag/params/exclusion.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "menus/buildmenu.h"
#include "menus/menuutil.h"
#include "menus/targetrows.h"
#include "settings/iidma.h"
#include "targets/beacon.h"
#include "targets/bindlists.h"

namespace zvmenus {

const char* type_word(std::uint32_t type) {
  switch (type) {
    case 0:
    case 12:
      return "Disk ";
    case 1:
      return "Tape ";
    case 8:
      return "Changer ";
    case 13:
      return "SAF-TE ";
    default:
      return "Device ";
  }
}

const char* type_name(std::uint32_t type) {
  switch (type) {
    case 0:
    case 12:
      return "Disk";
    case 1:
      return "Tape";
    case 8:
      return "Changer";
    case 13:
      return "SAF-TE";
    default:
      return "Device";
  }
}

void field_text(char* out, const char* field, int size) {
  std::snprintf(out, 64, "%.*s", size, field);
}

void serial_text(char* out, const SDMTarget* t) {
  // The size comes from the driver: never read past the field.
  const std::uint32_t size = t->SerialSize < 63 ? t->SerialSize : 63;
  field_text(out, reinterpret_cast<const char*>(t->SerialNumber), static_cast<int>(size));
}

void detail(char* row, const char* label, const char* value) {
  char line[kText];
  std::snprintf(line, sizeof line, "\n\t   %-29s: %s", label, value);
  append(row, kText, "%s", line);
}

void detail_wwn(char* row, const char* label, const std::uint8_t* w) {
  char value[32];
  std::snprintf(value, sizeof value, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5],
                w[6], w[7]);
  detail(row, label, value);
}

void detail_port_id(char* row, const std::uint8_t* id) {
  char value[16];
  std::snprintf(value, sizeof value, "%02X-%02X-%02X", id[0], id[1], id[2]);
  detail(row, "Port ID", value);
}

void ident_lines(char* row, const SDMTarget* t, bool revision_and_serial) {
  char text[64];
  field_text(text, t->TargetVendorID, sizeof t->TargetVendorID);
  detail(row, "Vendor", text);
  field_text(text, t->TargetProductID, sizeof t->TargetProductID);
  detail(row, "Product ID", text);
  if (!revision_and_serial) return;
  field_text(text, t->TargetRevision, sizeof t->TargetRevision);
  detail(row, "Product Rev", text);
  serial_text(text, t);
  detail(row, "Serial Number", text);
}

void link_speed_line(char* row, SDMDevice* d, SDMTarget* t, const char* menu) {
  std::uint32_t code = 0;
  // A speed the iiDMA menus recorded for the target comes before the port's.
  if (const BeaconTargetEntry* e = FindDeviceInFlashDeviceBeaconList(t->DiscTargetProperty.PortWWN)) {
    code = e->LinkSpeed;
    TCLILogMessage(100, "%s: FindDeviceInFlashDeviceBeaconList() returns iidma=%d", menu, static_cast<int>(code));
  } else {
    GetFCTargetLinkSpeed(d, t, &code);
  }
  long gbps = 0;
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
      gbps = static_cast<long>(code);
      break;
    case 16:
      gbps = 10;
      break;
    case 22:
      gbps = 16;
      break;
    default:
      break;
  }
  char value[32];
  if (gbps != 0)
    std::snprintf(value, sizeof value, "%ld Gbps", gbps);
  else
    std::snprintf(value, sizeof value, "N/A");
  detail(row, "Intelligent Interleave Factor", value);
}

void refresh_target(SDMDevice* d, SDMTarget* t, std::uint32_t position) {
  DISCTARGETPROPERTY fresh{};
  // Into a copy first: a failed read must not leave a half-written record.
  if (SDGetDiscTargetProperty(static_cast<std::int32_t>(d->DeviceHandle), 0, position, 0, &fresh) == 0)
    t->DiscTargetProperty = fresh;
}

int bind_by_port_name(SDMDevice* d) {
  int flag = 0;
  if (isBindByPortName(d, &flag) != 0) flag = 1;
  return flag;
}

bool ident_has_na(const SDMTarget* t) {
  // The three fields lie back to back; the text stops at their end.
  constexpr std::size_t kFields = sizeof t->TargetVendorID + sizeof t->TargetProductID + sizeof t->TargetRevision;
  static_assert(offsetof(SDMTarget, TargetProductID) == offsetof(SDMTarget, TargetVendorID) + 8);
  static_assert(offsetof(SDMTarget, TargetRevision) == offsetof(SDMTarget, TargetProductID) + 16);
  char text[kFields + 1] = {};
  std::memcpy(text, t->TargetVendorID, kFields);
  return std::strstr(text, "N/A") != nullptr;
}

void bind_lines(char* row, bool bound, bool with_id, long id) {
  detail(row, "Bind", bound ? "Yes" : "No");
  char value[24] = "";
  if (with_id) std::snprintf(value, sizeof value, "%ld", id);
  detail(row, "Target ID", value);
}

}  // namespace zvmenus

namespace {

using namespace zvmenus;

struct Extra {
  const char* label;
  int result;
};

// One member of the menus over one port's targets.
struct OnePort {
  const char* name;
  const char* title;
  std::vector<Extra> extras;
  int malloc_level;
  bool plain;  // the plain list: its own entry 0, and more on a failed row
};

using RowBuilder = std::function<void(char* row, SDMTarget* target)>;

void log_exit(const char* name, int result) {
  TCLIMenuLogMessage(100, "%s: <exit> with status %d\n", name, result);
  TCLIMenuLogMessage(100, "%s: <exit %d>\n", name, result);
}

int one_port_menu(SDMDevice* d, SDMTarget** out, const OnePort& m, const RowBuilder& build,
                  const std::function<void()>& after_rows = nullptr) {
  TCLIMenuLogMessage(100, "%s: <entry>\n", m.name);
  const int n = d != nullptr ? static_cast<int>(d->TargetList.count) : 0;
  TCLIMenuLogMessage(100, "%s: Target Count: %d\n", m.name, n);
  if (n == 0) {
    *out = nullptr;
    log_exit(m.name, TCFX_NO_TARGETS);
    return TCFX_NO_TARGETS;
  }
  OwnedMenu menu(m.name);
  const int entries = n + 1 + static_cast<int>(m.extras.size());
  if (!menu.allocate(entries, m.malloc_level)) return TCFX_FAILURE;
  if (m.plain) {
    menu.items()[0].label = "Return to Main Menu";
    menu.items()[0].handler = MENU_HandleBackToMainMenu;
  }
  int built = 0;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && built < n; t = t->next) {
    refresh_target(d, t, static_cast<std::uint32_t>(built));
    char* row = menu.text();
    if (row == nullptr) {
      if (m.plain) {
        FreePersistentDeviceList();
        TCLIMenuLogMessage(100, "%s: Memory Allocation Error <exit>\n", m.name);
      }
      return TCFX_RETURN_TO_MAIN_MENU;
    }
    build(row, t);
    ++built;
    menu.items()[built].label = row;
    menu.items()[built].value = reinterpret_cast<std::intptr_t>(t);
  }
  if (after_rows) after_rows();
  int count = built + 1;
  for (const Extra& e : m.extras) menu.items()[count++].label = e.label;
  MenuInfo info{};
  MENU_Init(&info, count, m.title, menu.items());
  const int choice = choose(info, [d](MenuInfo* i) { MENU_DisplayMenuWithHBA(d, i); });
  int result = 0;
  if (choice == 0)
    result = TCFX_RETURN_TO_MAIN_MENU;
  else if (choice > built)
    result = m.extras[static_cast<std::size_t>(choice - built - 1)].result;
  else {
    *out = reinterpret_cast<SDMTarget*>(menu.items()[choice].value);
    result = built;
  }
  log_exit(m.name, result);
  return result;
}

const std::uint8_t* node_of(SDMDevice* d, SDMTarget* t, bool own) {
  return own ? d->DeviceNodeProperty.WWN : t->DiscTargetProperty.NodeWWN;
}

}  // namespace

extern "C" {

int MENU_Display_Select_Targets_For_HBA(SDMDevice* device, SDMTarget** target, const char* title) {
  const OnePort m{"MENU_Display_Select_Targets_For_HBA",
                  title,
                  {{"All Target(s)\n", TCFX_ALL_SELECTED}, {"Return to Previous Menu", TCFX_RETURN_TO_SECOND_LEVEL_MENU}},
                  100,
                  true};
  // A virtual port's rows carry the virtual port's own names.
  const bool own = device != nullptr && isVirtualPortHBA(device) != 0;
  return one_port_menu(device, target, m, [device, own](char* row, SDMTarget* t) {
    append(row, kText, "%s", type_word(t->TargetType));
    if ((t->TargetAgentFlags & 0x2) != 0 && (t->TargetFlags & 0x1) != 0)
      append(row, kText, " (Online)");
    else if (t->TargetMultipathControl == '@')
      append(row, kText, " (Unconfigured)");
    else
      append(row, kText, " (Offline)");
    ident_lines(row, t, true);
    detail_wwn(row, "Node Name", node_of(device, t, own));
    detail_wwn(row, "Port Name", own ? device->DevicePortProperty.WWN : t->DiscTargetProperty.PortWWN);
    detail_port_id(row, own ? device->DevicePortProperty.PortID : t->DiscTargetProperty.PortID);
    append(row, kText, "\n");
  });
}

int MENU_Display_Select_Targets_to_Diagnostics_For_HBA(SDMDevice* device, SDMTarget** target) {
  const OnePort m{"MENU_Display_Select_Targets_to_Diagnostics_For_HBA",
                  "Select a Target:",
                  {{"Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}},
                  3,
                  false};
  return one_port_menu(
      device, target, m,
      [](char* row, SDMTarget* t) {
        append(row, kText, "%s", type_word(t->TargetType));
        ident_lines(row, t, false);
        detail_wwn(row, "Port Name", t->DiscTargetProperty.PortWWN);
        detail_port_id(row, t->DiscTargetProperty.PortID);
        if (bReadWriteBufferTest != 0)
          append(row, kText, "\n\t   %-29s: %s\n", "Diagnostics Option",
                 FindDeviceInDisableDiagList(t->DiscTargetProperty.PortWWN) != nullptr ? "Disabled" : "Enabled");
      },
      [] { PrintDisableDiagDeviceList(); });
}

int MENU_Display_Select_Targets_to_FlashBeacon_For_HBA(SDMDevice* device, SDMTarget** target) {
  const OnePort m{"MENU_Display_Select_Targets_to_FlashBeacon_For_HBA",
                  "Target Beacon Menu",
                  {{"Beacon Selected Device(s)", TCFX_TARGET_BEACON_CMD}, {"Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}},
                  3,
                  false};
  return one_port_menu(device, target, m, [](char* row, SDMTarget* t) {
    append(row, kText, "%s", type_word(t->TargetType));
    ident_lines(row, t, false);
    detail_wwn(row, "Port Name", t->DiscTargetProperty.PortWWN);
    detail_port_id(row, t->DiscTargetProperty.PortID);
    detail(row, "Flash Beacon", t->BeaconControlFlags == 1 ? "Yes" : "No");
  });
}

int MENU_Display_Select_Targets_to_Set_Link_Speed(SDMDevice* device, SDMTarget** target) {
  static const char kName[] = "MENU_Display_Select_Targets_to_Set_Link_Speed";
  const OnePort m{kName,
                  "iiDMA Menu",
                  {{"Apply Changes to selected Target(s)\n", TCFX_APPLY_CHANGES},
                   {"Return to Previous Menu", TCFX_RETURN_TO_PREV_MENU}},
                  3,
                  false};
  return one_port_menu(device, target, m, [device](char* row, SDMTarget* t) {
    append(row, kText, "%s", type_word(t->TargetType));
    ident_lines(row, t, true);
    detail_wwn(row, "Port Name", t->DiscTargetProperty.PortWWN);
    detail_port_id(row, t->DiscTargetProperty.PortID);
    link_speed_line(row, device, t, kName);
    append(row, kText, "\n");
  });
}

int MENU_Display_Select_Targets_From_ALL_HBAS(SDMDevice** device, SDMTarget** target, std::int32_t listMode,
                                              const char* title) {
  static const char kName[] = "MENU_Display_Select_Targets_From_ALL_HBAS";
  TCLIMenuLogMessage(100, "%s: <entry>\n", kName);
  const std::vector<SDMDevice*> ports = listed_ports();
  if (ports.empty()) {
    log_exit(kName, TCFX_NO_ADAPTER_PORTS);
    return TCFX_NO_ADAPTER_PORTS;
  }
  int n = 0;
  for (SDMDevice* d : ports)
    if (isFCOeHBA(d) == 0) n += static_cast<int>(d->TargetList.count);
  TCLIMenuLogMessage(100, "%s: Target Count: %d\n", kName, n);
  if (n == 0) {
    *target = nullptr;
    log_exit(kName, TCFX_NO_TARGETS);
    return TCFX_NO_TARGETS;
  }
  const bool list_mode = listMode != 0;
  OwnedMenu menu(kName);
  if (!menu.allocate(n + (list_mode ? 2 : 3), 100)) return TCFX_FAILURE;
  int built = 0;
  for (SDMDevice* d : ports) {
    if (built >= n) break;
    if (isFCOeHBA(d) != 0) continue;
    char model[kSmall];
    model_text(d, model);
    long position = 0;
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && built < n; t = t->next, ++position) {
      if (position == 0) refresh_target(d, t, 0);
      char* row = menu.text();
      auto* ref = static_cast<TargetLunRef*>(menu.record(static_cast<int>(sizeof(TargetLunRef))));
      if (row == nullptr || ref == nullptr) {
        FreePersistentDeviceList();
        return TCFX_RETURN_TO_MAIN_MENU;
      }
      append(row, kText, "%s %ld on %s (HBA Instance %ld)", type_name(t->TargetType), position, model,
             static_cast<long>(d->DeviceNumber));
      ident_lines(row, t, true);
      detail_wwn(row, "Port Name", t->DiscTargetProperty.PortWWN);
      detail_port_id(row, t->DiscTargetProperty.PortID);
      if (!list_mode) link_speed_line(row, d, t, kName);
      append(row, kText, "\n");
      ref->device = d;
      ref->target = t;
      ++built;
      menu.items()[built].label = row;
      menu.items()[built].value = reinterpret_cast<std::intptr_t>(ref);
    }
  }
  int count = built + 1;
  if (!list_mode) menu.items()[count++].label = "Apply Changes to selected Target(s)\n";
  menu.items()[count++].label = "Return to Previous Menu";
  MenuInfo info{};
  MENU_Init(&info, count, title, menu.items());
  const int choice = choose(info, [](MenuInfo* i) { MENU_DisplayMenuWithHBA(nullptr, i); });
  int result = built;
  if (choice == 0)
    result = TCFX_RETURN_TO_MAIN_MENU;
  else if (choice == count - 1)
    result = list_mode ? TCFX_RETURN_TO_SECOND_LEVEL_MENU : TCFX_RETURN_TO_PREV_MENU;
  else if (choice > built)
    result = TCFX_APPLY_CHANGES;
  else {
    const auto* ref = reinterpret_cast<const TargetLunRef*>(menu.items()[choice].value);
    TCLIMenuLogMessage(100, "%s Target is %p\n", kName, static_cast<void*>(*target));
    *device = ref->device;
    *target = ref->target;
    TCLIMenuLogMessage(100, "%s Target is %p\n", kName, static_cast<void*>(*target));
  }
  if (bSelectiveLUN != 0 || bPersistentBinding != 0) FreePersistentDeviceList();
  log_exit(kName, result);
  return result;
}

}  // extern "C"
