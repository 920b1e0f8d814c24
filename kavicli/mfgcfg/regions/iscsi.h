#pragma once
// The iSCSI regions of the converged boards the manufacturing mode touches:
// the factory defaults (0x6F) with the firmware control block built from
// them (0x69), the parameters (0x65) and the port's iSCSI boot mode read
// from them, the erase of the driver-use region (0x6E), and their wrappers.
#include <cstdint>

#include "zv/export.h"

struct SDMDevice;

extern "C" {

// Region 0x6E all 0xFF, then a 5-second wait: the write's status, or 1901,
// 286, 121, 115, a region size query's status.
int EraseiSCSIDriverUseRegion(SDMDevice* port);

// The port's iSCSI boot mode (0 none, 1-4; modes above 4 read as 4) from
// the high byte of its boot flags in region 0x65: 0, 8, 121, 115, or a
// region query's status (the mode untouched). A port number outside 1-4
// answers 0 with mode 0xFF, "not configured".
int GetiSCSIBootConfigInfo(SDMDevice* port, std::uint8_t* mode);

int ZMFGEraseiSCSIDriverRegionK7XHBAPort(SDMDevice* port, int selector);
int ZMFGEraseiSCSIDriverRegionHBAPort(SDMDevice* port, int selector);
int ZMFGEraseiSCSIDriverRegionAllK7XHBAs(int selector);
int ZMFGEraseiSCSIDriverRegionAllHBAs(int selector);

}  // extern "C"

// ---- factory defaults (0x6F), parameters (0x65), firmware control block (0x69)

extern "C" {

// The updates: 0, or 8, 286, 121, 7 (K7X), 1, 2, 13 (also a region shorter
// than the record it holds), 14, 15, 36 / 115 (Birch and Cedar), a region
// query's status, 1900 / 1901 (write failed), 1902 (the control block could
// not be built or written).
int UpdateAdapterIscsiFactoryDefaultsFromDatFile(SDMDevice* port, const char* path);
int UpdateAdapterIscsiParametersFromDatFile(SDMDevice* port, const char* path);
int UpdateBirchAdapterIscsiFactoryDefaultsFromDatFile(SDMDevice* port, const char* path);
int UpdateBirchAdapterIscsiParametersFromDatFile(SDMDevice* port, const char* path);

// 1 valid, 0 invalid or missing input: signature, and the record's IDs
// equal to the board's.
int IsIscsiFactoryDefaultsValid(const std::uint8_t* record, const std::uint8_t* board);
int IsBirchIscsiFactoryDefaultsValid(const std::uint8_t* record, const std::uint8_t* board);
// Log only: 1 (the K7X one also for missing input; the Birch one answers 0).
int IsIscsiParametersValid(const std::uint8_t* record, const std::uint8_t* board);
int IsBirchIscsiParametersValid(const std::uint8_t* record, const std::uint8_t* board);
// The four iSCSI names from MAC slots 4 and 5 into a 6176-byte record.
void DeriveIqnInfoFromBrdConfig(std::uint8_t* record, const std::uint8_t* board);
void DeriveIqnInfoFromBirchBrdConfig(std::uint8_t* record, const std::uint8_t* board);
// The two iSCSI MACs, first octet first, into a 2048-byte record.
void DeriveMacIscsiMacAddressesFromBrdConfig(std::uint8_t* record, const std::uint8_t* board);
void DeriveBirchMacIscsiMacAddressesFromBrdConfig(std::uint8_t* record, const std::uint8_t* board);

// Zero the checksum field (4-7; 2046-2047) when the length covers it and
// answer the two's complement of the word sum; the validations answer the
// word sum (0 valid). A partial last word is left out.
std::uint32_t ComputeIscsiFactoryDefaultsChecksum(std::uint8_t* buffer, std::uint32_t length);
std::uint32_t ComputeBirchIscsiFactoryDefaultsChecksum(std::uint8_t* buffer, std::uint32_t length);
std::uint32_t ValidateIscsiFactoryDefaultsChecksum(const std::uint8_t* buffer, std::uint32_t length);
std::uint32_t ValidateBirchIscsiFactoryDefaultsChecksum(const std::uint8_t* buffer, std::uint32_t length);
std::uint16_t ComputeIscsiParametersChecksum(std::uint8_t* buffer, std::uint32_t length);
std::uint16_t ValidateIscsiParametersChecksum(const std::uint8_t* buffer, std::uint32_t length);

// The per-port block size of the control block: 1536.
int GetFCBSizeFromISCSIFactoryDefault(const std::uint8_t* record);
// Port 1's block (record 0x20) to offset 0 and port 2's (record 0x620) to
// 0x8000 of a control block buffer of size bytes. The K7X step copies
// nothing when the buffer is too small; the Birch step answers 0 when it
// copied, -1 otherwise (no record, no buffer, too small).
void PopulateIFCBfromIscsiFactoryDefaults(const std::uint8_t* record, std::uint8_t* block, std::uint32_t size);
int PopulateBirchIFCBfromIscsiFactoryDefaults(const std::uint8_t* record, std::uint8_t* block, std::uint32_t size);
// Region 0x69 of a Birch port rebuilt from the factory defaults in flash: 0,
// or 8, 286, 121, 36, 115, 1902, 1903 (signature), 1904 (checksum).
ZV_EXPORT int PopulateIscsiFwCtrBlkFromIscsiFactoryDefaults(SDMDevice* port);

// Manufacturing-mode wrappers (selector 2 K7X, 3 Birch, 6 Cedar).
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllK7XHBAs(const char* path, int selector);
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllBirchHBAs(const char* path, int selector);
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllCedarHBAs(const char* path, int selector);
int ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdateiSCSIParametersFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateiSCSIParametersFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateiSCSIParametersFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateiSCSIParametersFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateiSCSIParametersFromFileToAllK7XHBAs(const char* path, int selector);
int ZMFGUpdateiSCSIParametersFromFileToAllBirchHBAs(const char* path, int selector);
int ZMFGUpdateiSCSIParametersFromFileToAllCedarHBAs(const char* path, int selector);
int ZMFGUpdateiSCSIParametersFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdatePopuldateiSCSIFCBFromiSCSIFactoryDefaultRegion(SDMDevice* port, int selector);

}  // extern "C"
