#pragma once
// The building blocks of the engine device list: the ordered chain of
// physical-port copies from the device database, the virtual ports attached
// after each physical port, and one adapter-port entry per port with the
// enable flag and description of the adapters properties file.
#include <cstdint>

struct SDMDevice;
struct SDMDeviceList;
struct AdapterEntry;

// The adapters properties file in the installation directory.
#define ZV_ADAPTERS_PROPERTIES_FILE "adapters_adapter_provider.properties"

extern "C" {

// An FCoE port was seen by the last entry build.
extern int bFoundFcoEDevice;
// An FCoE engine copy was made by the last sort.
extern int bHasAlderDevice;

// Chains are linked through next and prev, owned by the caller, and freed
// with CloneFreeTCLIDeviceList; null on allocation failure.
SDMDevice* SortAdapterList(SDMDeviceList* list);
SDMDevice* AddVirtualPortsToAdapterList(SDMDevice* first);
int BuildAdapterEntryList(SDMDevice* first);
int CreateAdapterEntryFromSDMDevice(SDMDevice* device, AdapterEntry* entry);
int FindLocationInList(SDMDevice* a, SDMDevice* b, int vmwareDriver);
std::uint32_t ConvertPortSpeedToDecimal(std::uint32_t code);

}  // extern "C"
