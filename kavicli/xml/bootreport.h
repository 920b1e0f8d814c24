#pragma once
// The boot device report of one port: the boot switch, the boot target and,
// in the second format, the alternate boot targets its NVRAM holds.
struct SDMDevice;
struct HBAParameters;

extern "C" {

// Nothing is written without a port or a record; selector is not read.
void XML_PrintBootDeviceInfo(SDMDevice* device, HBAParameters* params, int selector, int complete, int hbaWrapper);
void XML_2_PrintBootDeviceInfo(SDMDevice* device, HBAParameters* params, int selector, int complete,
                               int hbaWrapper);

}  // extern "C"
