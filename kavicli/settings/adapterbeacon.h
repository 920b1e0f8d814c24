#pragma once
// The beacon of one Fibre Channel port (its LED flashing so the adapter can
// be found in a rack): show, toggle, read and set it, and the interactive
// Beacon Menu that locates an adapter or targets.
#include <cstdint>

struct SDMDevice;

extern "C" {

// The port has no beacon.
#define ZV_BEACON_NOT_SUPPORTED 0x20000066u
// The state was not read, or is neither on nor off.
#define ZV_BEACON_UNKNOWN 0x20000075u

// 0, 8 no port, 243 no beacon (or a state neither on nor off).
int DisplayBeaconStatusOfSingleHBA(SDMDevice* device);
// Toggles the beacon; 0, 8, 242 the driver refused, 243.
int SetAdapterBeacon(SDMDevice* device);
// The driver's status (8 without port, 8 on chip codes 0 and 1) and the mode
// in *mode.
int GetAdapterBeaconStatus(SDMDevice* device, std::uint32_t* mode);
// Sets the beacon to mode; 0 (also when nothing had to change), 8, 242, 243.
int UpdateAdapterBeacon(SDMDevice* device, std::uint32_t mode);

int FlashBeacon_Menu_Init(void);
int TOGGLE_FLASH_HBA_LED_MENU_Init(void);
int FlashBeacon_Menu_Display(void);
int ToggleFlashHBALed_MENU_Display(void);
int FlashDeviceBeacon_Menu_Display(void);

}  // extern "C"
