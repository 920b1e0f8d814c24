#pragma once
// The main menu's "HBA Parameters" row: pick a physical port (or all), then
// show, configure or restore its parameters.
extern "C" {

int HBA_PARAMS_MENU_Init(void);
// -3 or -5.
int HBA_PARAMS_MENU_Display(void);
// One pass of the port selection; -3 or -5.
int Display_NVRAM_Settings_HBA_or_All(void);

}  // extern "C"
