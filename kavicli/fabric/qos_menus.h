#pragma once
// The interactive QoS screens: pick a physical port, the QoS type and a
// virtual port, edit its enable and lock states and its priority or
// bandwidth, apply, and offer a refresh of the configuration on leaving.
#include <cstdint>

#include "fabric/qos_model.h"

struct SDMDevice;
struct AdapterEntry;

extern "C" {

// The user asked to set the QoS value of the selected virtual port.
#define TCFX_SET_QOS_VALUE (-28)

int HBA_QOS_MENU_Init(void);
int HBA_QOS_MENU_Display(void);
// 1 priority, 2 bandwidth, -3, -8, or -1 when the menu cannot be built.
int BuildQoSTypeConfigMenu(SDMDevice* device, std::int32_t* size, int currentType);
int VirtualPortQoSMenu(SDMDevice* device, int type);
int vPortQoSConfigMenu(SDMDevice* device, AdapterEntry* entry, int bandwidthTitle);
int QoSEnableDisableSettingMenu(SDMDevice* device, AdapterEntry* entry, int bandwidthTitle);
int QoSLockUnlockSettingMenu(SDMDevice* device, AdapterEntry* entry, int bandwidthTitle);
int CheckvPortEnableStatus(SDMDevice* device, const AdapterEntry* entry);
int SetvPortPriorityQoSMenu(SDMDevice* device, AdapterEntry* entry, int* adjusted);
int SetvPortBandwidthTypeQoSMenu(SDMDevice* device, AdapterEntry* entry, int bandwidthType, int* adjusted);
int QoSSettingsPromptMenu(AdapterEntry* entry, int bandwidthType, std::int16_t* percent);
int SelectAndSetBandwidth(int slot, int position);

}  // extern "C"
