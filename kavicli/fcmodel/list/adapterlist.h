#pragma once
// The engine's ordered adapter-port list: one AdapterEntry per Fibre Channel
// port it manages (physical, FCoE and virtual), its lookups and the updates
// the rebuild of the engine device list makes. The list owns its entries and
// each entry owns the buffers of its virtual-port slots. No lock: callers run
// one at a time on the engine's command path.
#include <cstdint>

#include "fcmodel/devicedb.h"

// A physical port's table of virtual-port names.
inline constexpr int kAdapterVPortSlots = 126;
inline constexpr int kAdapterVPortNameSize = 8;

// InterfaceType of entries and of the node property of device records.
inline constexpr std::uint16_t kPortTypePhysical = 1;
inline constexpr std::uint16_t kPortTypeVirtual = 3;
inline constexpr std::uint16_t kPortTypeFCoE = 4;

extern "C" {

typedef struct AdapterEntry {
  std::uint32_t Number;
  std::uint16_t OSNumber;
  std::uint32_t PortNumber;
  std::uint32_t Handle;
  std::uint8_t ConfigStatus;
  std::uint8_t PciDeviceNumber;
  std::uint8_t PciBusNumber;
  std::uint8_t PciFunctionNumber;
  std::uint32_t BeaconStatus;
  std::uint32_t EnableStatus;
  std::uint16_t NVRAMType;
  std::uint16_t vPortId;
  std::uint16_t SubVendorID;
  std::uint16_t SubSystemID;
  std::uint16_t DeviceID;
  std::uint16_t ChipType;
  std::uint8_t WWNN[8];
  std::uint8_t WWPN[8];
  std::uint8_t MacAddress[6];
  char Model[32];
  char SerialNumber[32];
  char cPortName[24];
  char cNodeName[24];
  char Description[128];
  std::uint8_t PortID[3];
  std::uint16_t InterfaceType;
  std::int16_t vSANBound;
  std::int16_t QoSType;
  std::int16_t QoSBwType;
  std::int16_t QoSSettingLock;
  std::int16_t QoSSettingEnable;
  std::int16_t QoSVal;
  std::uint32_t PortSpeed;
  // Slot i is null or an 8-byte buffer holding a virtual port's name.
  std::uint8_t* WindowsVPortArray[kAdapterVPortSlots];
  char cAdapterState[32];
  std::uint32_t FlashAccess;
  struct AdapterEntry* next;
  struct AdapterEntry* prev;
} AdapterEntry;

typedef struct AdapterEntryList {
  std::uint32_t count;
  AdapterEntry* firstDevice;
  AdapterEntry* lastDevice;
} AdapterEntryList;

// ---- the list

// The one list, g_AdapterList; never null.
AdapterEntryList* GetAdapterList(void);
int GetCountOfEntryInAdapterList(void);
// Empties the head; frees nothing.
void InitAdapterList(void);
// A zeroed entry with all slots null; null when memory is short.
AdapterEntry* CreateNewAdapter(void);
// Frees the entry's slot buffers and the entry; 0, or 8 for no entry.
int DeleteAdapter(AdapterEntry* entry);
// Inserts the entry itself at its ordered place; the list owns it from then
// on. -1 for no entry or when its node and port names are listed already (the
// caller still owns it then).
int AddAdapterToAdapterList(AdapterEntry* entry);
// Appends a copy at the tail; the copy takes over the slot buffers, so the
// caller frees only its own record afterwards. -1 for no entry, a duplicate or
// no memory.
int AddNewAdapterToAdapterList(const AdapterEntry* entry);
// Unlinks and frees the listed entry with the same node and port names; -1
// when none matches.
int DeleteAdapterNodeFromAdapterList(const AdapterEntry* entry);
int RemoveAllAdaptersFromAdapterList(void);
// Sign of the insert order of b against the listed a (see the .cpp).
int FindLocationInAdapterEntryList(const AdapterEntry* a, const AdapterEntry* b);

// ---- lookups (first match in list order, or null)

// The caller's entry when one with its node and port names is listed.
AdapterEntry* FindAdapterInAdapterList(AdapterEntry* entry);
AdapterEntry* FindAdapterInAdapterListBySDMDevice(const SDMDevice* device);
AdapterEntry* FindAdapterInAdapterListByWWN(const std::uint8_t* wwpn);
AdapterEntry* FindAndUpdateAdapterInAdapterListBySDMDevice(SDMDevice* device);
SDMDevice* FindDeviceInDeviceListByAdapterEntry(const AdapterEntry* entry);
// 1 when some entry is enabled, else 0.
int DetectSupportedAdapter(void);

// ---- updates

AdapterEntry* UpdateAdapterEntryInAdapterList(const AdapterEntry* entry);
int UpdateAdapterEntryList(SDMDevice* device);
int UpdateFlashAccessAdapterEntry(const SDMDevice* device, std::uint32_t value);

// ---- chip families of an entry

int isK7XAdapter(const AdapterEntry* entry);
int isBirchAdapter(const AdapterEntry* entry);

}  // extern "C"
