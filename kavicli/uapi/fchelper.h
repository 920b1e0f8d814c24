#pragma once
// The Fibre Channel layer of the inventory: one adapter entry per serial
// number, one port entry per physical port, one protocol entry per port of
// the engine's device list holding a deep copy of the device record; the
// chip classification of the layer and the version texts of an adapter.
#include <cstddef>
#include <cstdint>

#include "fcmodel/devicedb.h"
#include "uapi/zuapi_records.h"

extern "C" {

// Where the multiboot version of the adapter being populated is formed.
extern char g_multibootVersion[2048];

int BuildAdapterInfoForFC(ZUAPI_AdapterEntryList* list);
int CheckFCStructureSizes(void);

std::uint32_t GetAdapterFunctionType(std::uint16_t deviceId);
int GetKXCType(const SDMDevice* device);
int GetKXC4GbType(const SDMDevice* device);
int GetKXC8GbType(const SDMDevice* device);
int GetKXC4GbOrNewerType(const SDMDevice* device);

ZUAPI_AdapterEntry* FindAdapterEntryUsingSerialNo(ZUAPI_AdapterEntryList* list, const char* serial);
ZUAPI_AdapterEntry* CreateAdapterEntry(SDMDevice* device);
void PopulateAdapterEntryInfo(ZUAPI_AdapterEntry* entry, SDMDevice* device);
void GetHBAOptionROMVersions(ZUAPI_AdapterEntry* entry, SDMDevice* device);
int GetHBAVPDData2(SDMDevice* device);
// The VPD walk; an entry whose data would run past length is not used.
void PrintVPD(const std::uint8_t* vpd, std::uint32_t length);
void PrintVPDField(const std::uint8_t* entry, const std::uint8_t* data, std::uint32_t length);
SDMGT_STATUS FC_GetVpd(std::uint32_t handle, std::uint16_t port, std::uint8_t* buffer, std::uint32_t* size);

ZUAPI_PhyPortEntry* FindPhyPortEntry(ZUAPI_PhyPortList* list, SDMDevice* device);
ZUAPI_PhyPortEntry* CreatePhyPortEntry(SDMDevice* device);
std::uint8_t GetPhyPortNumber(SDMDevice* device);
ZUAPI_ProtocolEntry* FindProtocolEntry(ZUAPI_ProtocolList* list, const SDMDevice* device);
ZUAPI_ProtocolEntry* CreateProtocolEntry(const SDMDevice* device);
void PopulateProtocolEntryInfo(ZUAPI_ProtocolEntry* entry, SDMDevice* device);

// The copy owns new target and LUN records. It clears the record it is given
// without freeing what it held (a host's own copy may hold lists that are not
// the library's); PopulateProtocolEntryInfo frees an entry's earlier copy.
void CopyToZUAPISDMDevice(const SDMDevice* device, ZUAPI_SDMDevice* copy);
// The same for every field but the target list, which stays the copy's.
void CopyToZUAPISDMDeviceKeepingLists(const SDMDevice* device, ZUAPI_SDMDevice* copy);
int CopyTargetList(const SDMTargetList* source, SDMTargetList* copy);
int CopyLunList(const SDMLunList* source, SDMLunList* copy);
void FreeTargetList(SDMTargetList* list);
void FreeLunList(SDMLunList* list);

}  // extern "C"
