#pragma once
// The interactive target list and target and LUN list menus: the targets of
// one port or of every port, and the LUNs with their persistent names.
#include "menus/buildmenu.h"

struct SDMDevice;
struct SDMTarget;

extern "C" {

extern MenuInfo MENU_HbaTargetInfoMenu;
extern MenuInfo MENU_HbaLunListInfoMenu;
extern MenuInfo MENU_HbaLunMenu;
extern MenuInfo MENU_HbaLunPersistentNamesMenu;
extern MenuInfo MENU_HbaAddLunPersistentNamesMenu;

int HBA_TARGETS_MENU_Init(void);
int HBA_TARGETS_MENU_Display(void);
int HBA_TARGETS_Display_SelectedSingleHBAsTargets(SDMDevice* device);
int HBA_TARGETS_Display_SelectAllHBAs(void);
int HBA_TARGETS_Display_SelectedALLHBAsTargets(void);
int HBA_TARGETS_PrintSingleTargetInformation(SDMDevice* device, SDMTarget* target);
int HBA_TARGETS_PrintAllTargetsOnThisHBA(SDMDevice* device);

int HBA_LUN_LIST_MENU_Init(void);
int HBA_LUN_LIST_MENU_Display(void);
int HBA_LUN_LIST_Display_SelectedSingleHBAsLuns(SDMDevice* device);
int HBA_LUN_LIST_Display_SelectAllHBAs(void);
// name: at least 80 bytes. 0 with the name filed as a request entry, -2 an
// empty line with abortOnEmpty, 344 no buffer, or the filing's failure.
int PromptForPersistentNames(std::uint16_t targetId, std::uint16_t lunId, char* name, int abortOnEmpty);

}  // extern "C"
