#pragma once
// The texts every report and menu of the engine names a port by: its status
// word, serial number, description, header lines, PCI link width and speed
// and chip revision, with the small accessors behind them.
#include <cstdint>

#include "fcmodel/devicedb.h"

extern "C" {

// The status word into buffer (cleared to size first); its length, 0 without
// device or buffer. Sets the link-down bit of DeviceStatus when several bits
// are set.
int GetAdapterStatus(SDMDevice* device, char* buffer, int size);
// PortState or ConnectionMode of a fresh port-property read, else the read's
// status; SDMGT_DEV_NOT_FOUND without device.
std::uint32_t GetAdapterPortState(const SDMDevice* device);
std::uint32_t GetAdapterConnectionMode(const SDMDevice* device);
// Buffers of at least 32 bytes; 0, or -1 without buffer.
int GetLinkState2String(int code, char* buffer);
int GetPCIWidthString(int code, char* buffer);
int GetPCISpeedString(int code, char* buffer);
// One static text, overwritten by the next call: callers copy it.
char* GetFCChipVersionMappingStr(int revision, int chipClass);

// Serial numbers into buffers of at least 32 bytes.
int GetAdapterSerialNo(SDMDevice* device, char* serial);
int GetSerialNo(SDMDevice* device, char* serial);
int GetAdapterSerialNoFromAPIs(const SDMDevice* device, char* serial);

int GetAdapterDescription(const SDMDevice* device, char* buffer, int size);
int GetAdapterOSInstance(const SDMDevice* device);
std::uint32_t GetAdapterBeaconState(const SDMDevice* device);
int UpdateAdapterBeaconState(const SDMDevice* device, std::uint32_t value);
int GetVirtualPortID(const SDMDevice* device);
void PrintHBAHeader(SDMDevice* device);
int GetAdapterFlashFirmwareVersion(const SDMDevice* device, char* buffer, int length);
int GetSupportedDataRateSetting(const SDMDevice* device, int bit);
// The number of failed alias saves; 8 without device.
int UpdateAdapterAlias(SDMDevice* device, const char* alias, int type);

}  // extern "C"
