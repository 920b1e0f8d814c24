#include "menus/sysinfo_menus.h"

#include <cstdio>
#include <cstdlib>

#include "core/corestruc.h"
#include "core/print.h"
#include "core/utils.h"
#include "fabric/topology.h"
#include "fabric/topology_print.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "diag/menus/linkmenu.h"
#include "diag/menus/statsmenu.h"
#include "fabric/capabilities.h"
#include "cli/interactive.h"
#include "fcmodel/engine/allinfo.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/hostinfo.h"
#include "targets/geninfo.h"
#include "menus/buildmenu.h"

namespace {

constexpr int kLabelBytes = 512;
constexpr int kMaxEntries = 5;

using Selection = int (*)(void);

// The entries' handlers take a port; the statistics entries take none.
int hba_monitoring(SDMDevice*) { return HBA_STATISTICS_Selection(); }
int link_status(SDMDevice*) { return LINK_STATUS_Selection(); }
int temperature(SDMDevice*) { return OnChipTemperatureMonitor_Selection(); }

constexpr int kGenLabelBytes = 256;
constexpr char kGenSource[] = "common/src/sysgeninfomenu";
constexpr char kEnterPrompt[] = "\n\tPress <Enter> to continue: ";

void wait_for_enter() {
  std::printf("%s", kEnterPrompt);
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

int host_info(SDMDevice*) { return SYS_GEN_INFO_Display_HostInfo(); }
int host_topology(SDMDevice*) { return SYS_GEN_INFO_Display_Topology(); }
int report(SDMDevice*) { return SYS_GEN_INFO_Display_Configuration(); }
int refresh(SDMDevice*) { return SYS_GEN_INFO_Host_Refresh(); }

// The host topology entry needs fabric scanning and a driver that reports
// the fabric to the engine.
bool topology_allowed() {
  if (TCLIPreferenceGetKeyValue("node.agent.fabric.scanning.enable", 0) == 0) return false;
  return DetectLinuxIOCTLModuleDriver() == 0 && DetectLinuxVmWareDriver() == 0 && DetectLinuxSysFSDriver() == 0;
}

constexpr int kTopologyEntries = 5;
constexpr char kTopologyDisabled[] = "Topology is currently disabled via configuration file\n";

// Prints the collected topology into a new file named after the host and
// the time, in text (format 0) or XML 1 or 2. The console output, the log
// file name and the XML flags are put back as they were: the printers set
// the second XML flag and the file takes over the console channel.
void save_topology(const char* suffix, const char* extension, int format) {
  char name[256] = "";
  if (BuildFileName(name, suffix, extension, sizeof name) == nullptr || name[0] == '\0') {
    std::printf("Unable to save %s to the file!\n", "topology");
    return;
  }
  char previous[1024];
  std::snprintf(previous, sizeof previous, "%s", GetLogFileName());
  const bool console_was_file = g_fp != nullptr;
  const int xml = bXmlOutPut, xml2 = bXmlOutPut2;
  SetLogFileName(name);
  if (TCLIInitializeLogFile("a") != 0) {
    std::printf("Error: Unable to open file for saving!\n");
  } else {
    if (format != 0) bXmlOutPut = 1;
    PrintInterConnectElementList(format);
    std::printf("Topology has been successfully saved to file %s\n", name);
    TCLIUnInitializeLogFile();
  }
  bXmlOutPut = xml;
  bXmlOutPut2 = xml2;
  SetLogFileName(previous);
  if (console_was_file) TCLIInitializeLogFile("a");
}

bool left(int status, int other) { return status == TCFX_RETURN_TO_MAIN_MENU || status == other; }

int repeat_until_left(Selection menu) {
  int status = 0;
  do {
    status = menu();
  } while (!left(status, TCFX_RETURN_TO_SECOND_LEVEL_MENU));
  return status;
}

bool hba_monitoring_shown() {
  if (DetectLinuxIOCTLModuleDriver() != 0) return false;
  const int vmware = DetectLinuxVmWareDriver();
  TCLILogMessage(100, "MC_ParseConfigFile: bIsVMwareDriver=%d", vmware);
  if (vmware != 0) return true;
  const int inbox = DetectLinuxSysFSDriver();
  TCLILogMessage(100, "MC_ParseConfigFile: bIsInboxDriver=%d", inbox);
  return inbox == 0 || IsLinuxSysfsWithStatsSupportsDriver() != 0;
}

}  // namespace

extern "C" {

int STATISTICS_MENU_Init(void) { return 0; }

int STATISTICS_MENU_Display(void) {
  TCLIMenuLogMessage(100, "STATISTICS_MENU_Display: <entry>\n");
  const bool temperatureShown = TCLIPreferenceGetKeyValue("node.hba.stats.temperature.enable", 0) != 0;
  const bool monitoringShown = hba_monitoring_shown();
  struct Entry {
    const char* label;
    MenuHandler handler;
  } entries[kMaxEntries];
  int count = 0;
  entries[count++] = {"Return to Main Menu", MENU_HandleBackToMainMenu};
  if (monitoringShown) {
    HBA_STATISTICS_MENU_Init();
    entries[count++] = {"HBA Monitoring", hba_monitoring};
  }
  LINK_STATUS_MENU_Init();
  entries[count++] = {"Link Status", link_status};
  if (temperatureShown) entries[count++] = {"Temperature Monitoring", temperature};
  entries[count++] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu};

  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count));
  if (items == nullptr) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", "common/src/sysgeninfomenu", __LINE__);
    return TCFX_FAILURE;
  }
  int made = 0;
  for (; made < count; ++made) {
    auto* label = static_cast<char*>(CoreZMalloc(kLabelBytes));
    if (label == nullptr) break;
    std::snprintf(label, kLabelBytes, "%s", entries[made].label);
    items[made] = {label, entries[made].handler, made};
  }
  int status = TCFX_FAILURE;
  if (made == count) {
    MenuInfo menu{};
    MENU_Init(&menu, count, "Statistics Menu", items);
    do {
      status = MENU_Display(&menu);
    } while (!left(status, TCFX_RETURN_TO_PREV_MENU));
  }
  for (int i = 0; i < made; ++i) {
    TCLIMenuLogMessage(100, "Freeing allocated memory %i.\n", i);
    std::free(const_cast<char*>(items[i].label));
  }
  std::free(items);
  TCLIMenuLogMessage(100, "STATISTICS_MENU_Display: <exit %d>\n", status);
  return status;
}

int HBA_STATISTICS_Selection(void) { return repeat_until_left(HBA_STATISTICS_MENU_Display); }

int LINK_STATUS_Selection(void) { return repeat_until_left(Link_Status_Menu_Display); }

int OnChipTemperatureMonitor_Selection(void) {
  TCLIMenuLogMessage(100, "OnChipTemperatureMonitor_Selection: Enter...");
  const int status = repeat_until_left(HBA_TemperatureMonitor_MENU_Display);
  TCLIMenuLogMessage(100, "OnChipTemperatureMonitor_Selection: Exit %d", status);
  return status;
}

int HBA_TemperatureMonitor_MENU_Display(void) {
  TCLIMenuLogMessage(100, "HBA_TemperatureMonitor_MENU_Display: <entry>\n");
  MenuItem items[] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                      {"Configuration", HBA_OnChipThermalTemperatureSettings, 1},
                      {"Monitor Temperature", HBA_DisplayOnChipThermalTemperatureInfo, 2},
                      {"Return to Previous Menu", MENU_HandleBackToSecondLevelMenu, 3}};
  MenuInfo menu{};
  MENU_Init(&menu, 4, "Temperature Monitoring", items);
  int status = 0;
  do {
    status = MENU_Display(&menu);
  } while (!left(status, TCFX_RETURN_TO_SECOND_LEVEL_MENU));
  TCLIMenuLogMessage(100, "HBA_TemperatureMonitor_MENU_Display: <exit> with status %d\n", status);
  return status;
}

int SYS_GEN_INFO_MENU_Init(void) { return 0; }

int SYS_GEN_INFO_MENU_Display(void) {
  TCLIMenuLogMessage(100, "SYS_GEN_INFO_MENU_Display: <entry>\n");
  int status = 0;
  do {
    status = Build_SysGeneralInformationMenu();
  } while (!left(status, TCFX_RETURN_TO_PREV_MENU) && status != TCFX_FAILURE);
  TCLIMenuLogMessage(100, "SYS_GEN_INFO_MENU_Display: <exit>\n");
  return status;
}

int Build_SysGeneralInformationMenu(void) {
  struct Entry {
    const char* label;
    MenuHandler handler;
  } entries[6];
  int count = 0;
  entries[count++] = {"NULL Menu Item", MENU_HandleBackToMainMenu};
  entries[count++] = {"Host Information", host_info};
  if (topology_allowed()) entries[count++] = {"Host Topology", host_topology};
  entries[count++] = {"Report", report};
  entries[count++] = {"Refresh", refresh};
  entries[count++] = {"Return to Previous Menu", MENU_HandleBackToPreviousMenu};

  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count));
  if (items == nullptr) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", kGenSource, __LINE__);
    return TCFX_FAILURE;
  }
  int made = 0;
  for (; made < count; ++made) {
    auto* label = static_cast<char*>(CoreZMalloc(kGenLabelBytes));
    if (label == nullptr) break;
    std::snprintf(label, kGenLabelBytes, "%s", entries[made].label);
    items[made] = {label, entries[made].handler, made};
    TCLIMenuLogMessage(100, "Added: %d %s %d\n", made, label, made);
  }
  int result = TCFX_RETURN_TO_MAIN_MENU;
  if (made == count) {
    MenuInfo menu{};
    MENU_Init(&menu, count, "General Information Menu", items);
    for (;;) {
      MENU_Display_Simple(&menu);
      std::int32_t choice = 0;
      const int rc = TCFX_GetMenuUserInput(&choice);
      if (rc != 0 || choice < 0 || choice >= count) {
        std::printf("Error: Invalid selection!");
        continue;
      }
      if (choice == 0) {
        result = TCFX_RETURN_TO_MAIN_MENU;
        break;
      }
      if (choice == count - 1) {
        result = TCFX_RETURN_TO_PREV_MENU;
        break;
      }
      const int status = items[choice].handler(nullptr);
      TCLIMenuLogMessage(100, "status=%d", status);
      if (left(status, TCFX_RETURN_TO_PREV_MENU)) {
        result = status;
        break;
      }
    }
  }
  for (int i = 0; i < made; ++i) {
    TCLIMenuLogMessage(100, "Freeing allocated memory.\n");
    std::free(const_cast<char*>(items[i].label));
  }
  std::free(items);
  TCLIMenuLogMessage(100, "Build_SysGeneralInformationMenu: <exit> %d\n", result);
  return result;
}

int SYS_GEN_INFO_Display_HostInfo(void) {
  std::printf("\n\n");
  ShowHostInfo();
  DisplayZelvorDevices();
  wait_for_enter();
  return 0;
}

int SYS_GEN_INFO_Display_Configuration(void) {
  TCLIMenuLogMessage(100, "SYS_GEN_INFO_Display_Configuration: <entry>\n");
  int result = 0;
  for (;;) {
    SDMDevice* device = nullptr;
    const int rc = MENU_Display_Select_HBA_Or_ALL(&device, "Report Menu");
    if (rc == 1) {
      TCLIMenuLogMessage(100,
                         "SYS_GEN_INFO_Display_Configuration:Displaying all information for single selected HBA.\n");
      if (device != nullptr) DisplayAllInformationByDevNum(static_cast<int>(device->DeviceNumber));
      wait_for_enter();
      result = 1;
      break;
    }
    if (rc == TCFX_RETURN_TO_PREV_MENU) {
      result = TCFX_RETURN_TO_SECOND_LEVEL_MENU;
      break;
    }
    if (rc == TCFX_RETURN_TO_MAIN_MENU) {
      result = TCFX_RETURN_TO_MAIN_MENU;
      break;
    }
    if (rc == TCFX_ALL_SELECTED) {
      DisplayAllInformation();
      continue;
    }
    // Without a port nothing can be shown; the list would only come back.
    if (device == nullptr) {
      result = rc;
      break;
    }
    DisplayAllInformationByDevNum(static_cast<int>(device->DeviceNumber));
    wait_for_enter();
  }
  TCLIMenuLogMessage(100, "SYS_GEN_INFO_Display_Configuration: <exit>\n");
  return result;
}

int SYS_GEN_INFO_Host_Refresh(void) {
  std::printf("\n\tWould you like to refresh the configuration\n\tfor current host?\n\n\t1: Yes\n\t2: No\n\n"
              "\t\tEnter Selection: ");
  std::fflush(stdout);
  std::int32_t choice = 0;
  const int rc = TCFX_GetMenuUserInput(&choice);
  if (rc == 0 && choice == 1) return TCLIReinitializeDevices();
  return rc;
}

int SYS_GEN_INFO_Display_Topology(void) {
  TCLIMenuLogMessage(100, "SYS_GEN_INFO_Display_Topology: <entry>\n");
  static const char* const kLabels[kTopologyEntries] = {"Return to Main Menu", "Display", "Save As Txt File",
                                                        "Save As XML File", "Return to Previous Menu"};
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * kTopologyEntries));
  if (items == nullptr) {
    TCLIMenuLogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", kGenSource, __LINE__);
    return TCFX_FAILURE;
  }
  int made = 0;
  for (; made < kTopologyEntries; ++made) {
    auto* label = static_cast<char*>(CoreZMalloc(kGenLabelBytes));
    if (label == nullptr) break;
    std::snprintf(label, kGenLabelBytes, "%s", kLabels[made]);
    items[made] = {label, made == 0 ? MENU_HandleBackToMainMenu : MENU_HandleBackToPreviousMenu, made};
    TCLIMenuLogMessage(100, "Added: %d %s %d\n", made, label, made);
  }
  int result = TCFX_RETURN_TO_MAIN_MENU;
  if (made == kTopologyEntries) {
    MenuInfo menu{};
    MENU_Init(&menu, kTopologyEntries, "Host Topology Menu", items);
    bool available = false;
    if (TCLIGetFabricScanningOption() != 0) {
      std::printf("Scanning FC/FCoE HBAs and Devices. This process may take several minutes...\n");
      std::fflush(stdout);
      CleanupTopology();
      if (TCLIUpdateCoreDevices() == 0) {
        CopyHostTopology();
        available = true;
      }
    }
    for (bool done = false; !done;) {
      MENU_Display_Simple(&menu);
      std::int32_t choice = 0;
      if (TCFX_GetMenuUserInput(&choice) != 0 || choice < 0 || choice >= kTopologyEntries) {
        std::printf("Error: Invalid selection!");
        continue;
      }
      switch (choice) {
        case 0:
          result = TCFX_RETURN_TO_MAIN_MENU;
          done = true;
          break;
        case 1:
          if (available)
            PrintInterConnectElementList(0);
          else
            std::printf("%s", kTopologyDisabled);
          wait_for_enter();
          break;
        case 2:
          if (available)
            save_topology("_topology", "txt", 0);
          else
            std::printf("%s", kTopologyDisabled);
          result = 2;
          wait_for_enter();
          break;
        case 3: {
          result = 3;
          if (available) {
            const int format = PromptXMLFormatType("Host Topology Menu");
            if (format == TCFX_RETURN_TO_MAIN_MENU) {
              result = TCFX_RETURN_TO_MAIN_MENU;
              done = true;
              break;
            }
            if (format == 1 || format == 2)
              save_topology(format == 1 ? "_topology" : "_topology_xml2", "xml", format);
            else
              result = 0;
          } else {
            std::printf("%s", kTopologyDisabled);
          }
          wait_for_enter();
          break;
        }
        default:
          result = 0;
          done = true;
          break;
      }
    }
  }
  for (int i = 0; i < made; ++i) std::free(const_cast<char*>(items[i].label));
  std::free(items);
  FreeInterConnectElementList();
  TCLIMenuLogMessage(100, "SYS_GEN_INFO_Display_Topology: exit %d\n", result);
  return result;
}

}  // extern "C"
