#pragma once
// The core device database: one SDMDevice per Fibre Channel port that the
// device-management library reports, each with its discovered targets and
// their LUNs, and the list operations on them. Whoever holds a list owns its
// records: removing all devices frees every device, target and LUN.
#include <cstddef>
#include <cstdint>

#include "sdmapi.h"

// DeviceControlFlags bits.
inline constexpr std::uint32_t kSdmControlAenEnabled = 0x80000000;
inline constexpr std::uint32_t kSdmControlTargetFailover = 0x08000000;
inline constexpr std::uint32_t kSdmControlLunFailover = 0x04000000;

// TargetType of a target whose type is not known.
inline constexpr std::uint32_t kSdmTargetTypeUnknown = 999;

// The driver packs a port's PCI device (bits 7-3) and function (bits 2-0)
// into one slot number.
inline std::uint16_t pci_device_of(const CHIPPROPERTY& chip) {
  return static_cast<std::uint16_t>((chip.PciSlotNumber >> 3) & 0x1F);
}
inline std::uint16_t pci_function_of(const CHIPPROPERTY& chip) {
  return static_cast<std::uint16_t>(chip.PciSlotNumber & 0x7);
}

extern "C" {

struct SDMDevice;
struct SDMTarget;
struct SDMLun;

// All three list heads: the number of records, the first and the last.
typedef struct SDMLunList {
  std::uint32_t count;
  struct SDMLun* firstLun;
  struct SDMLun* lastLun;
} SDMLunList;

typedef struct SDMTargetList {
  std::uint32_t count;
  struct SDMTarget* firstTarget;
  struct SDMTarget* lastTarget;
} SDMTargetList;

typedef struct SDMDeviceList {
  std::uint32_t count;
  struct SDMDevice* firstDevice;
  struct SDMDevice* lastDevice;
} SDMDeviceList;

typedef struct SDMLun {
  std::uint16_t LunID;
  std::uint8_t LunData;
  std::uint8_t LunNewData;
  std::uint8_t LunHasPhysicalPath;
  std::uint8_t LunPhysicalPath;
  std::uint8_t LunInquiryHeader[8];
  char LunVendorID[8];
  char LunProductID[16];
  char LunRevision[4];
  std::uint8_t LunIsCurrentPath;
  std::uint8_t WWULN[32];
  std::uint8_t LunWWULNSize;
  std::uint64_t LunMaxLogicalBlockAddress;
  std::uint32_t LunBytesPerBlock;
  std::uint32_t LunOSSDeviceNumber;
  char LunOSSDeviceName[256];
  std::uint32_t LunOSSRaidType;
  std::uint32_t LunOSSNumberOfPartitions;
  std::uint32_t LunOnPassivePath;
  struct SDMLun* next;
  struct SDMLun* prev;
} SDMLun;

typedef struct SDMTarget {
  // The first 19 bytes (node name, port name, port ID) identify the target.
  DISCTARGETPROPERTY DiscTargetProperty;
  std::uint8_t TargetInquiryHeader[8];
  char TargetVendorID[8];
  char TargetProductID[16];
  char TargetRevision[4];
  std::uint8_t TargetMultipathControl;
  std::uint8_t TargetNewMultipathControl;
  std::uint16_t TargetAgentFlags;
  std::uint32_t TargetFlags;
  std::uint32_t TargetBindFlags;
  std::uint16_t TargetLoopID;
  std::uint16_t TargetBaseLunNumber;
  std::uint32_t TargetAbilityFlags;
  std::uint32_t TargetWWULNOffset;
  std::uint16_t lunNumberForInquiry;
  SDMLunList LunList;
  std::uint32_t TargetType;
  std::uint32_t BeaconControlFlags;
  std::uint32_t TargetSerialOffset;
  std::uint8_t SerialNumber[64];
  std::uint32_t SerialSize;
  struct SDMTarget* next;
  struct SDMTarget* prev;
} SDMTarget;

typedef struct SDMDevice {
  std::uint32_t DeviceStatus;
  std::uint32_t DeviceHandle;
  std::uint32_t DeviceNumber;
  CHIPPROPERTY DeviceChipProperty;
  DRIVERPROPERTY DeviceDriverProperty;
  DEVICENODEPROPERTY DeviceNodeProperty;
  DEVICEPORTPROPERTY DevicePortProperty;
  STATISTICS DeviceStatistics;
  std::uint32_t LastIOCount;
  std::uint32_t LastMegabyteCount;
  std::uint32_t LastPollTime;
  // The engine keeps the port's hardware port number on its adapter here.
  std::uint32_t DeviceFlashSequenceNumber;
  std::uint32_t DeviceNVRAMSequenceNumber;
  std::uint8_t DeviceReserved[8];
  std::uint8_t DeviceInitialNVRAM[512];
  std::uint8_t DeviceCurrentNVRAM[512];
  std::uint32_t DeviceControlFlags;
  SDMTargetList TargetList;
  std::uint32_t BeaconControlFlags;
  std::uint32_t QoSVal;
  std::uint32_t QoSType;
  struct SDMDevice* next;
  struct SDMDevice* prev;
} SDMDevice;

// PCI location of a port, six 16-bit fields.
typedef struct AdapterPCIProperty {
  std::uint16_t DeviceID;
  std::uint16_t ChipType;
  std::uint16_t PairPosition;
  std::uint16_t PCIDevice;
  std::uint16_t PCIBus;
  std::uint16_t PCIFunction;
} AdapterPCIProperty;

// ---- the core device list

SDMDeviceList* GetDeviceList(void);
void InitDeviceList(void);
SDMDevice* CreateNewDevice(void);
int DeleteDevice(SDMDevice* device);
int AddDeviceToDeviceList(SDMDevice* device);
int RemoveAllDevicesFromDeviceList(void);
SDMDevice* FindDeviceInDeviceList(const SDMDevice* device);
SDMDevice* FindSDMAPIAdapterByWWPN(const std::uint8_t* wwpn);
SDMTarget* FindTargetInTargetListPrim(const std::uint8_t* nodeName, const std::uint8_t* portName);

// ---- the targets of one device

SDMDevice* InitTargetList(SDMDevice* device);
SDMTarget* CreateNewTarget(void);
int DeleteTarget(SDMTarget* target);
int AddTargetToTargetList(SDMDevice* device, SDMTarget* target);
int RemoveAllTargetsFromTargetList(SDMDevice* device);
SDMTarget* FindTargetInTargetList(SDMDevice* device, const SDMTarget* target);
SDMTarget* FindTargetByWWNNInTargetList(SDMDevice* device, const std::uint8_t* nodeName);
SDMTarget* FindTargetByWWNNAndWWPNInTargetList(SDMDevice* device, const std::uint8_t* nodeName,
                                               const std::uint8_t* portName);
SDMTarget* FindTargetByWWNNAndWWPNOrPortIdInTargetList(SDMDevice* device, const std::uint8_t* nodeName,
                                                       const std::uint8_t* portName, const std::uint8_t* portId);
// The status of the driver feature query; *portNameFlag is written only when
// the driver reports the binding feature. Callers start the flag at 0 and
// treat a failed query as binding by port name.
SDMGT_STATUS isBindByPortName(SDMDevice* device, int* portNameFlag);

// ---- the LUNs of one target

SDMTarget* InitLunList(SDMTarget* target);
SDMLun* CreateNewLun(void);
int DeleteLun(SDMLun* lun);
int AddLunToLunList(SDMTarget* target, SDMLun* lun);
int RemoveAllLunsFromLunList(SDMTarget* target);
SDMLun* FindLunInLunList(SDMTarget* target, const SDMLun* lun);

// ---- PCI location and snapshot copies

int CoreGetAdapterPCIProperty(SDMDevice* device, AdapterPCIProperty* property);
// A chain of byte-for-byte copies of the listed devices, for their device
// fields only: the copies share the listed records' targets.
SDMDevice* CloneCopySDMDeviceList(const SDMDeviceList* list);
int CloneFreeSDMDeviceList(SDMDevice* first);

}  // extern "C"

struct FEATURE_GET_LIST;

namespace zvfcmodel {

// The driver feature query that isBindByPortName makes; tests put a fake in
// place. Returns the previous query; null puts the real one back.
using FeatureListQuery = std::uint32_t (*)(std::uint32_t handle, FEATURE_GET_LIST* list);
FeatureListQuery set_feature_list_query(FeatureListQuery query);
// The driver's feature list through the query in place.
std::uint32_t query_feature_list(std::uint32_t handle, FEATURE_GET_LIST* list);

}  // namespace zvfcmodel

// The deliverable is 32-bit: other libraries and the unified API's device
// copy rely on these places.
#if defined(__i386__)
static_assert(sizeof(SDMLun) == 368, "SDMLun");
static_assert(offsetof(SDMLun, LunMaxLogicalBlockAddress) == 76, "SDMLun.LunMaxLogicalBlockAddress");
static_assert(offsetof(SDMLun, LunOSSDeviceName) == 92, "SDMLun.LunOSSDeviceName");
static_assert(offsetof(SDMLun, next) == 360, "SDMLun.next");
static_assert(sizeof(SDMTarget) == 320, "SDMTarget");
static_assert(offsetof(SDMTarget, TargetMultipathControl) == 192, "SDMTarget.TargetMultipathControl");
static_assert(offsetof(SDMTarget, LunList) == 220, "SDMTarget.LunList");
static_assert(offsetof(SDMTarget, SerialNumber) == 244, "SDMTarget.SerialNumber");
static_assert(offsetof(SDMTarget, next) == 312, "SDMTarget.next");
static_assert(sizeof(SDMDevice) == 1996, "SDMDevice");
static_assert(offsetof(SDMDevice, DeviceChipProperty) == 12, "SDMDevice.DeviceChipProperty");
static_assert(offsetof(SDMDevice, DeviceDriverProperty) == 92, "SDMDevice.DeviceDriverProperty");
static_assert(offsetof(SDMDevice, DeviceNodeProperty) == 196, "SDMDevice.DeviceNodeProperty");
static_assert(offsetof(SDMDevice, DevicePortProperty) == 584, "SDMDevice.DevicePortProperty");
static_assert(offsetof(SDMDevice, DeviceStatistics) == 732, "SDMDevice.DeviceStatistics");
static_assert(offsetof(SDMDevice, LastIOCount) == 908, "SDMDevice.LastIOCount");
static_assert(offsetof(SDMDevice, DeviceReserved) == 928, "SDMDevice.DeviceReserved");
static_assert(offsetof(SDMDevice, DeviceInitialNVRAM) == 936, "SDMDevice.DeviceInitialNVRAM");
static_assert(offsetof(SDMDevice, DeviceCurrentNVRAM) == 1448, "SDMDevice.DeviceCurrentNVRAM");
static_assert(offsetof(SDMDevice, DeviceControlFlags) == 1960, "SDMDevice.DeviceControlFlags");
static_assert(offsetof(SDMDevice, TargetList) == 1964, "SDMDevice.TargetList");
static_assert(offsetof(SDMDevice, BeaconControlFlags) == 1976, "SDMDevice.BeaconControlFlags");
static_assert(offsetof(SDMDevice, QoSType) == 1984, "SDMDevice.QoSType");
static_assert(offsetof(SDMDevice, next) == 1988, "SDMDevice.next");
static_assert(offsetof(SDMDevice, prev) == 1992, "SDMDevice.prev");
#endif
