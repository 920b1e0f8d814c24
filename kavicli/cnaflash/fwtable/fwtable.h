#pragma once
// The firmware preload table (region 19) and serdes table (region 43, or
// inside region 186 on the Birch and Dorrit boards) commands: save to a data
// file, update one adapter or every adapter from one, and the manufacturing
// commands that write preload, FC board configuration, flash jump table and
// serdes tables per family. Each printing command reports its outcome itself
// (console line, or XML status element).
#include <cstdint>

struct SDMDevice;

extern "C" {

// ---- preload table
int SaveFwAreaDataToFile(SDMDevice* device, const char* outputPath);
int SaveAdapterFirmwareTableToFile(SDMDevice* device, const char* outputPath);
int UpdateAdapterFirmwareTableFromFile(SDMDevice* device, const char* dataFilePath);
// Regions 19, 43 and 65; the last failing adapter's status when any
// attempted adapter failed, else the last adapter's; 8 when none fitted.
int UpdateFirmwareTableFromFileToAllAdapters(int region, const char* dataFilePath);
int UpdateAllHBAsWithSpecificFlashRegionFromFile(int region, const char* dataFilePath);

// ---- serdes table
int SaveSerdesParametersToDatFile(SDMDevice* device, int region, const char* outputPath);
int SaveAdapterSerdesRegionToFile(SDMDevice* device, const char* outputPath);
int UpdateSerdesTableFromDatFile(SDMDevice* device, int region, const char* dataFilePath);
int UpdateAdapterSerdesRegionFromFile(SDMDevice* device, const char* dataFilePath);
int UpdateSerdesTableToAllHBAsFromFile(const char* dataFilePath);

// A region image held in a binary file, saved as a data file (no validation).
int SaveDbgFwAreaDataToFile(SDMDevice* device, int region, const char* binaryPath, const char* outputPath);

// ---- manufacturing commands; selector 2 K7X, 3 Birch, 5 8 Gb FC, 6 Cedar,
// 7 Dorrit.
int UpdateFCBoardCfgFromDatFile(SDMDevice* device, int region, const char* dataFilePath);
int UpdateAdapterFlashJumpTableFromFile(SDMDevice* device, const char* dataFilePath);
int UpdateSpecificFlashRegionFromFile(SDMDevice* device, int region, const char* dataFilePath);
// The data file name is a plain file name inside each adapter's payload
// directory: a name with a separator or "..", or an empty one, is found
// nowhere.
int UpdateFWPreloadTableToAllHBAs(const char* dataFileName, int selector);

int ZMFGUpdateFirmwarePreloadTableFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector);
int ZMFGUpdateFirmwarePreloadTableFromFileToAllHBAs(const char* dataFilePath, int selector);
int ZMFGUpdateFirmwarePreloadTableFromFileToBirchHBAPort(SDMDevice* device, const char* dataFilePath, int selector);
int ZMFGUpdateFirmwarePreloadTableFromFileToAllBirchHBAs(const char* dataFilePath, int selector);
int ZMFGUpdateFirmwarePreloadTableFromFileToFCHBAPort(SDMDevice* device, const char* dataFilePath, int selector);
int ZMFGUpdateFirmwarePreloadTableFromFileToAllFCHBAs(const char* dataFilePath, int selector);
int ZMFGUpdateFCBoardConfigFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector);
int ZMFGUpdateFCBoardConfigFromFileToAllHBAs(const char* dataFilePath, int selector);
int ZMFGUpdatePreloadTableJumpAreaFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector);
int ZMFGUpdatePreloadTableJumpAreaFromFileToAllHBAs(const char* dataFilePath, int selector);
int ZMFGUpdateFCSerdesAreaFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector);
int ZMFGUpdateFCSerdesAreaFromFileToAllHBAs(const char* dataFilePath, int selector);

}  // extern "C"
