#pragma once
// The all-information report as one XML document: the host, then per port
// every report about it, in the first or the second format.
struct SDMDevice;

extern "C" {

// device null: every port that is not an FCoE engine port. complete: write
// the document's header, host element, status block and closing line. 0,
// or 81 when a port's parameters could not be read (the status says so).
int XML_EmitAllInfo(SDMDevice* device, int complete);
int XML_2_EmitAllInfo(SDMDevice* device, int complete);
// The result of restoring the terminal's echo.
int XML_EmitAllInfoForThisOneDevice(SDMDevice* device);
int XML_2_EmitAllInfoForThisOneDevice(SDMDevice* device);

}  // extern "C"
