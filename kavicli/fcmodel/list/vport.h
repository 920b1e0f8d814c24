#pragma once
// Virtual (NPIV) ports in the adapter-port list: lookups between a virtual
// port and the physical port of its adapter, the configuration mark of the
// virtual ports a physical port names in its slot table, the refill of that
// table, a sort for arrays of virtual-port summaries and the QoS texts.
#include <cstdint>

#include "fcmodel/list/adapterlist.h"

extern "C" {

typedef struct VPortSummary {
  std::uint32_t Instance;
  std::uint32_t VPortId;
  std::uint8_t PortName[8];
  std::uint8_t NodeName[8];
  std::uint8_t PortId[3];
} VPortSummary;

// ---- virtual and physical ports

AdapterEntry* FindVirtualPortInAdapterListByVPortID(int vPortId);
// The first entry of the same adapter serial number that is not a virtual
// port: on a multi-port adapter, the first physical port in list order.
AdapterEntry* FindPhysicalAdapterEntryByVirtualPortInAdapterList(const AdapterEntry* entry);
SDMDevice* FindPhysicalPortByVirtualPortInAdapterList(const AdapterEntry* entry);
AdapterEntry* UpdatePhysicalAdapterEntryByVirtualPortInAdapterList(const AdapterEntry* entry);
// Copies the entry into the listed one of the same serial number and names
// (the listed one keeps its links and slot buffers), then sets its
// ConfigStatus to value (useValue nonzero) or toggles it.
int UpdateAdapterEntryNodeInAdapterList(const AdapterEntry* entry, int value, int useValue);

// ---- the slot table of a physical port

// 286 for a virtual port's device.
int UpdatePhysicalAdapterEntryVportArray(const SDMDevice* device, AdapterEntry* entry);
int UpdateAllAdapterEntryNodesInAdapterList(const SDMDevice* device, int value);
int CheckAdapterEntryConfigStatusInAdapterList(const SDMDevice* device);
int CheckvPortConfigStatusInAdapterList(const SDMDevice* device, int state);
int UpdateAdapterEntryVportList(AdapterEntry* entry);

// ---- sort and comparisons (qsort comparators over VPortSummary records,
// and over AdapterEntry records for the last)

// Key 1 port name, 2 port ID, 3 virtual port ID, any other instance number.
void SortVirtualPortArray(VPortSummary* array, int count, int key);
int ComparePortName(const void* a, const void* b);
int ComparePortID(const void* a, const void* b);
int CompareVportId(const void* a, const void* b);
int CompareInstanceNumber(const void* a, const void* b);
int CompareAdapterEntryWWPN(const void* a, const void* b);

// ---- QoS texts: the whole buffer is zeroed, the text written within size;
// the buffer is returned, null without one

char* GetAdapterQoSType(int type, char* buffer, int size);
char* GetAdapterQoSValue(int type, int bandwidthForm, int value, std::uint32_t portSpeed, char* buffer, int size);
char* GetAdapterLock(int flag, char* buffer, int size);
char* GetAdapterEnable(int flag, char* buffer, int size);

}  // extern "C"
