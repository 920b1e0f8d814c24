#pragma once
// The manufacturing DCBX update of the K7X boards: a data file merged into
// their two E-port regions (0x76, 0x85), the adapter's MAC words kept.
#include <cstdint>

struct SDMDevice;

extern "C" {

// One port, both regions: 0, the first failing region's result, 115, or 491
// (no device, a port that is not a K7X physical port, a kind other than 2).
int ZMFGUpdateDCBXParametersFromFileToK7XHBAPort(SDMDevice* device, const char* path, int kind);
// Every K7X adapter once: 491 after a failure, 1 / 13 for the file.
int ZMFGUpdateDCBXParametersFromFileToAllK7XHBAs(const char* path, int kind);
// One region: 0, 1, 13, 121, 286, 1700 (no size, or a region larger than
// its 1024-byte slot), or the update's result.
int UpdateK7XDCBXParametersFromDatFile(SDMDevice* device, const char* path, std::uint8_t* buffer, int region);
int UpdateK7XAdapterDCBXConfigFromFile(SDMDevice* device, const char* path, std::uint8_t* buffer, int region,
                                       int size);
// The two MAC words (bytes 36-43) of an image copied from source to destination.
void PreserveDCBXMACData(std::uint8_t* destination, const std::uint8_t* source);
// By kind (1-6; only 2 acts): the file check's failure, 491 / 8 without a
// port or for another kind (said), or the K7X form's result.
int ZMFGUpdateDCBXParametersFromFileToHBAPort(SDMDevice* device, const char* path, int kind);
int ZMFGUpdateDCBXParametersFromFileToAllHBAs(const char* path, int kind);

}  // extern "C"
