#pragma once
// The utilities menu's NVRAM, template and flash-table dialogues: an adapter
// port (or all), the warning, the file or template, the version question of
// a table, and the hand-over to the operation that writes or saves.

struct SDMDevice;

extern "C" {

int HBA_UPDATE_NVRAM_MENU_Init(void);

// The utilities rows (their argument is not used): -3 or -10.
int HBA_UPDATE_NVRAM_MENU_Display(SDMDevice* unused);
int HBA_SAVE_NVRAM_MENU_Display(SDMDevice* unused);
int HBA_UPDATE_PARAMETERS_TEMPLATES_MENU_Display(SDMDevice* unused);
int HBA_UPDATE_FWAREA_MENU_Display(SDMDevice* unused);
int HBA_SAVE_FWAREA_MENU_Display(SDMDevice* unused);
int HBA_UPDATE_SERDES_PARAMS_MENU_Display(SDMDevice* unused);
int HBA_SAVE_SERDES_PARAMS_MENU_Display(SDMDevice* unused);
int HBA_UPDATE_MPI_CONFIG_MENU_Display(SDMDevice* unused);
int HBA_SAVE_MPI_CONFIG_MENU_Display(SDMDevice* unused);

// The dialogues the rows repeat.
int HBA_UPDATE_NVRAM_SelectHBAs(void);
int HBA_UPDATE_NVRAM_SelectAllHbas(void);
int HBA_SAVE_NVRAM_SelectHBAs(void);
int HBA_UPDATE_PARAMETERS_TEMPLATES_SelectHBAs(void);
int HBAFirmwareTableUpdateMenu(void);
int HBAFirmwareTableSaveMenu(void);
int HBASerdesTableUpdateMenu(void);
int HBASerdesTableSaveMenu(void);
int CNAMpiConfigUpdateMenu(void);
int CNAMpiConfigTableSaveMenu(void);

}  // extern "C"
