#pragma once
// The utilities menu's "Update Flash", "Save Flash" and EDC firmware
// dialogues: an adapter, what to write, the image file, and the hand-over to
// the option-ROM update, the flash save or the EDC loader.

struct SDMDevice;

extern "C" {

int HBA_UPDATE_BIOS_FCODE_MENU_Init(void);
int HBA_BIOS_FCODE_UTILITY_MENU_Display(void);
// The utilities rows (their argument is not used): -3 or -10.
int HBA_UPDATE_BIOS_FCODE_MENU_Display(SDMDevice* unused);
int HBA_SAVE_BIOS_FCODE_MENU_Display(SDMDevice* unused);
int HBA_UPDATE_EDC_FW_MENU_Display(SDMDevice* unused);

// -3, -5, -10, or the file status 1 or 13.
int HBA_UPDATE_BIOS_FCODE_SelectHBAs(void);
// -5, or -10 when no file was named.
int HBA_UPDATE_BIOS_FCODE_SelectAllHbas(void);
// The update kind (0 entire image, 1 boot code, 2 firmware), -3, -5, or -1
// when the menu cannot be allocated.
int BuildFlashUpdateMenu(SDMDevice* device);
// -3, -5 or -10.
int HBA_SAVE_BIOS_FCODE_SelectHBAs(void);
int HBAEDCFirmwareUpdateMenu(void);

}  // extern "C"
