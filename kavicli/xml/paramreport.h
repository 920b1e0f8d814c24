#pragma once
// The adapter parameter report of one port: its NVRAM settings as the
// attributes of one Param element, the set per chip family.
struct SDMDevice;
struct HBAParameters;

extern "C" {

// 0 when written; 8 for a null device, 286 for a virtual port (each with a
// status block only). The selector (0 initial, 1 current) is not read.
int XML_EmitHbaParametersSettingInfo(SDMDevice* device, HBAParameters* params, int selector, int complete,
                                     int hbaWrapper);
int XML_2_EmitHbaParametersSettingInfo(SDMDevice* device, HBAParameters* params, int selector, int complete,
                                       int hbaWrapper);
// Only the document frame, when complete is set; 0.
int XML_2_EmitAllHbaParametersSettingInfo(int complete);

}  // extern "C"
