#pragma once
// The menu engine of the interactive mode and its selection menus: the menu
// records, the result codes through which handlers steer the loops that
// called them, the plain and context displays, and the menus that list the
// engine's adapter ports for the user to pick from.
#include <cstdint>

#include "cli/menucontrol.h"

struct SDMDevice;
struct SDMTarget;
struct SDMLun;
struct AdapterEntry;
struct HBAParameters;

extern "C" {

typedef int (*MenuHandler)(SDMDevice* device);

typedef struct MenuItem {
  const char* label;
  MenuHandler handler;
  // What a selection menu hands back for the entry: a small number, a record
  // pointer or a result code. Wide enough for a pointer on every lane.
  std::intptr_t value;
} MenuItem;

typedef struct MenuInfo {
  std::int32_t count;  // entries in items, entry 0 included
  const char* title;
  MenuItem* items;
} MenuInfo;

// ---- result codes of handlers and selection menus
#define TCFX_FAILURE (-1)
#define TCFX_FEATURE_NOT_AVAILABLE (-2)
#define TCFX_RETURN_TO_MAIN_MENU (-3)
#define TCFX_QUIT (-4)
#define TCFX_RETURN_TO_PREV_MENU (-5)
#define TCFX_RETURN_TO_CURR_MENU (-8)
#define TCFX_RETURN_TO_SECOND_LEVEL_MENU (-10)
#define TCFX_NO_TARGETS (-11)
#define TCFX_NO_LUNS (-12)
#define TCFX_ALL_SELECTED (-13)
#define TCFX_RETURN_TO_PREV_MENU_AND_SAVE (-14)
#define TCFX_OUT_OF_MEMORY (-17)
#define TCFX_TARGET_BEACON_CMD (-18)
#define TCFX_SELECTIVE_LUNS_BACK (-19)
#define TCFX_APPLY_CHANGES (-20)
#define TCFX_ALL_BINDING_TARGETS (-21)
#define TCFX_ALL_SELECTIVE_LUNS (-22)
#define TCFX_ALL_LUNS_SELECTED (-23)
#define TCFX_NO_ADAPTER_PORTS (-24)
#define TCFX_NO_PERSISTENT_NAMES (-29)

#define ZV_MAIN_MENU_FIXED_ROWS 20
extern const MenuItem MainMenuFixedContents[ZV_MAIN_MENU_FIXED_ROWS];
extern MenuInfo MENU_MainMenu;

// ---- the engine
int MENU_Init(MenuInfo* menu, std::int32_t count, const char* title, MenuItem* items);
// 0, or -1 (nothing touched) when the array cannot be allocated.
int MENU_DynamicInit(MenuInfo* menu, const MenuControlEntry* control, int entries, const char* title,
                     MenuItem** out);
int MENU_Display(MenuInfo* menu);
int MENU_TopLevelDisplay(MenuInfo* menu);
int MENU_HandleSelection(MenuInfo* menu, int index);
void MENU_Display_Simple(MenuInfo* menu);
void MENU_Display_StandardMenu(MenuInfo* menu);
void MENU_Display_SimpleNew(MenuInfo* menu);

int MENU_BadInputHandler(SDMDevice* device);
int MENU_HandleBackToMainMenu(SDMDevice* device);
int MENU_HandleBackToPreviousMenu(SDMDevice* device);
int MENU_HandleBackToCurrMenu(SDMDevice* device);
int MENU_HandleBackToSecondLevelMenu(SDMDevice* device);
int MENU_HandleBackToPreviousMenuAndSave(SDMDevice* device);
int MENU_HandleTargetBeaconCmd(SDMDevice* device);

// ---- context and list displays (they only print)
void MENU_DisplayMenuWithHBA(SDMDevice* device, MenuInfo* menu);
void MENU_DisplayMenuWithFCoE(SDMDevice* device, MenuInfo* menu, int enginePort);
void MENU_DisplayMenuWithAdapterEntry(AdapterEntry* entry, MenuInfo* menu);
void MENU_DisplayMenuWithLUN(SDMDevice* device, SDMTarget* target, std::uint16_t* lun, MenuInfo* menu);
void MENU_DisplayMenuWithTarget(SDMDevice* device, SDMTarget* target, MenuInfo* menu);
void MENU_Display_Prompt(MenuInfo* menu);
void MENU_Display_SwitchMenu(MenuInfo* menu);
void MENU_Display_HBAMenu(MenuInfo* menu);
void MENU_Display_TopHBAMenu(MenuInfo* menu, int n);
void MENU_Display_HBAAliasMenu(MenuInfo* menu, int n);
void MENU_Display_HBALimitMenu(MenuInfo* menu, int adapters, int allOption);
void MENU_Display_AdapterSelectionMenu(MenuInfo* menu, int adapters, int allOption);
void MENU_Display_DriverSettings(MenuInfo* menu, int threeDisplayOptions);

// ---- port selection menus
int MENU_Display_Select_HBA_By_NUM_WWPN(SDMDevice** out, const char* title);
int MENU_Display_Select_HBA_For_SelectiveLUN(SDMDevice** out);
int MENU_Display_Select_HBA_Or_ALL(SDMDevice** out, const char* title);
int MENU_Display_Select_Top_Level_HBA_Or_ALL(SDMDevice** out, const char* title);
int MENU_Display_Select_PhysicalHBA_Or_ALL(SDMDevice** out, const char* title, std::int32_t allPorts);
int MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN(SDMDevice** out, std::int32_t* count);

// ---- filtered port menus
int MENU_Display_HBA_Optional(SDMDevice** out, const char* title, std::uint32_t mode, std::int32_t allPorts,
                              std::int32_t skipVirtual);
int MENU_Display_Select_Beacon_HBA(SDMDevice** out, std::uint32_t* state, std::int32_t skipVirtual);
int MENU_Display_EnableSelect_HBAs(SDMDevice** out, std::int32_t* allPorts, const char* title);
int MENU_Display_Select_HBA_Port(SDMDevice** out, const char* title);
int MENU_Display_Select_MULTIPLE_HBAs_For_OptionROMCmd(SDMDevice** out, std::int32_t* limit, const char* title,
                                                       std::int32_t command);

// ---- adapter and alias menus
int MENU_Display_Select_HBA(SDMDevice** out, const char* title);
int MENU_Display_Select_HBA_Level(SDMDevice** out, const char* title, std::int32_t command);
int MENU_Display_Select_HBA_Port_Alias(SDMDevice* device, const char* title);
int MENU_Display_Select_HBA_Alias(SDMDevice* device, const char* title);

// ---- NVRAM template menus: the OEM template number, -5, -3 or -1
int MENU_BuildNVRAMTemplatesForKXC2310Menu(SDMDevice* device);
int MENU_BuildNVRAMTemplatesForKXC2312Menu(SDMDevice* device);
int MENU_BuildNVRAMTemplatesForKXC2322Menu(SDMDevice* device);
int MENU_BuildNVRAMTemplatesForKXC24xxMenu(SDMDevice* device);
int MENU_BuildNVRAMTemplatesForKXC25xxMenu(SDMDevice* device);

// ---- target, LUN and boot device selection menus
// What a row over every port (and a LUN row) hands back; the records belong
// to the device list. Allocated by its size, so it is 12 bytes on the
// 32-bit deliverable and wider elsewhere.
typedef struct TargetLunRef {
  SDMDevice* device;
  SDMLun* lun;
  SDMTarget* target;
} TargetLunRef;
#if defined(__i386__)
static_assert(sizeof(TargetLunRef) == 12, "TargetLunRef");
#endif

// Each returns the number of rows built when a row was chosen (outputs set),
// or a negative menu result code (outputs as each code says).
int MENU_Display_Select_Targets_For_HBA(SDMDevice* device, SDMTarget** target, const char* title);
int MENU_Display_Select_Targets_to_Diagnostics_For_HBA(SDMDevice* device, SDMTarget** target);
int MENU_Display_Select_Targets_to_FlashBeacon_For_HBA(SDMDevice* device, SDMTarget** target);
int MENU_Display_Select_Targets_to_Set_Link_Speed(SDMDevice* device, SDMTarget** target);
// listMode non-zero: the list form; 0: the iiDMA form with an apply entry.
int MENU_Display_Select_Targets_From_ALL_HBAS(SDMDevice** device, SDMTarget** target, std::int32_t listMode,
                                              const char* title);

// Target lists with each target's binding state; they write the targets'
// TargetID and TargetBindFlags as they go.
int MENU_Display_Select_Targets_For_Binding_On_HBA(SDMDevice* device, SDMTarget** target);
int MENU_Display_Select_Targets_For_SelectiveLUN_On_HBA(SDMDevice* device, SDMTarget** target, const char* title);
int MENU_Display_Select_Targets_For_PersitentBinding_On_HBA(SDMDevice* device, SDMTarget** target,
                                                           std::int32_t byNames, const char* title);

int MENU_Display_Select_Luns_From_ALL_HBAS(SDMDevice** device, SDMTarget** target, SDMLun** lun);
int MENU_Display_Select_Luns_For_HBA(SDMDevice* device, SDMLun** lun);
// *target non-null skips the target menu.
int MENU_Display_Luns_Via_Targets_in_HBA(SDMDevice* device, SDMTarget** target, SDMLun** lun);
int MENU_Display_Select_Luns_For_HBA_Via_Targets(SDMDevice* device, SDMTarget** target, SDMLun** lun);
int MENU_Display_SelectiveLuns_Via_Targets_in_HBA(SDMDevice* device, SDMTarget** target, SDMLun** lun,
                                                  const char* title);
// name: at least 80 bytes.
int MENU_Display_Select_Persistent_LUN_Name_For_HBA(SDMDevice* device, SDMTarget* target, SDMLun* lun, char* name,
                                                    const char* title);

// kind: 1 the clearing entry, 2 a target. bootEntry: 0 primary, 1-3 alternates.
int MENU_Display_Select_Targets_For_Boot_Device_On_HBA(SDMDevice* device, SDMTarget** target, std::int32_t* kind,
                                                       std::uint32_t bootEntry);
int MENU_Display_SelectBootDeviceToConfigure(SDMDevice* device, SDMTarget** target, SDMLun** lun,
                                             std::int32_t* kind, std::int32_t* targetId, std::uint32_t bootEntry,
                                             const HBAParameters* settings);

}  // extern "C"

namespace zvmenus {

// The main menu as the command line's shell uses it: built from the menu
// control list into MainMenuContents, shown, freed.
int main_menu_init(const char* title, int entries);
int main_menu_display();
void main_menu_free();
// A standard menu of constant labels (labels[0] is never shown).
int show_standard(const char* title, const char* const* labels, int count);

// The services of the option-ROM and flash-region subsystems the menus ask,
// replaceable so tests describe a host; null puts the built-in ones back.
// Returns the previous table.
struct RegionServices {
  int (*option_rom_status)(SDMDevice* device);
  int (*fw_preload_version)(SDMDevice* device);
  int (*serdes_version)(SDMDevice* device);
  int (*mpi_cfg_version)(SDMDevice* device);
};
RegionServices set_region_services(const RegionServices* services);
const RegionServices& region_services();

}  // namespace zvmenus
