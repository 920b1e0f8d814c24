#pragma once
// Manufacturing and file-driven flash commands: the flash-from-file updates
// of one port or of every port of a chip family or adapter series, the save
// of a flash region to a binary file and its write back, the silent policy
// update and the management-port lookup.
#include <cstdint>
#include <string>

#include "zv/export.h"

struct SDMDevice;

extern "C" {

int ZMFGUpdateFlashFromFileToHBAPort(SDMDevice* device, const char* path, int family);
int ZMFGUpdateFlashFromFileToAllHBAs(const char* path, int family);
int ZMFGUpdateFlashFromFileToK7XHBAPort(SDMDevice* device, const char* path, int family);
int ZMFGUpdateFlashFromFileToBirchHBAPort(SDMDevice* device, const char* path, int family);
int ZMFGUpdateFlashFromFileToCedarHBAPort(SDMDevice* device, const char* path, int family);
int ZMFGUpdateFlashFromFileToFCHBAPort(SDMDevice* device, const char* path, int family);
int ZMFGUpdateFlashFromFileToAllK7XHBAs(const char* path, int family);
int ZMFGUpdateFlashFromFileToAllBirchHBAs(const char* path, int family);
int ZMFGUpdateFlashFromFileToAllCedarHBAs(const char* path, int family);
int ZMFGUpdateFlashFromFileToAllFCHBAs(const char* path, int family);

int DoFlashUpdateAdapterPortFromFile(SDMDevice* device, const char* path, std::uint16_t disableReset, int series,
                                     int allPorts, int xmlHeader, int xmlFooter);
int DoFlashUpdateAllAdaptersFromFile(const char* path, std::uint16_t disableReset, int series, int allPorts);

int ZMFGSaveAdapterFlashRegionToFile(SDMDevice* device, std::uint32_t region, const char* path);
int ZMFGSaveAllAdaptersFlashRegionToFile(std::uint32_t region, const char* path);
int ZMFGUpdateAdapterFlashRegionFromBinFile(SDMDevice* device, std::uint32_t region, const char* path);
int ZMFGUpdateAllAdaptersFlashRegionFromBinFile(std::uint32_t region, const char* path, int family);

ZV_EXPORT int DUPupdateFlashWizard(std::uint16_t disableReset);
ZV_EXPORT SDMDevice* GetAdapterMgmtPort(SDMDevice* device);

}  // extern "C"

namespace zv::optrom {

// Whether a chip code belongs to the ZMFG family, to the narrower family of
// the region writes, or to the adapter series.
bool family_accepts(int family, int chip);
bool region_family_accepts(int family, int chip);
bool series_accepts(int series, int chip);

// "<model>_<serial>_<name>" in the directory of path, the adapter's texts
// kept to letters, digits, '.', '_' and '-'.
std::string region_file_name(const char* model, const char* serial, const char* path);

}  // namespace zv::optrom
