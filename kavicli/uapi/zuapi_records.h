#pragma once
// The adapter inventory the unified API hands to its host: a list of
// adapters, each with a list of physical ports, each port with a list of
// protocol functions. The host reads these records directly, so their fields,
// order and widths are part of the API; the deliverable is 32-bit, and the
// layouts the host sees are pinned at the end for that lane.
#include <cstddef>
#include <cstdint>

#include "cna/cnaapi.h"
#include "fcmodel/devicedb.h"
#include "uapi/iscsi/iscsi_records.h"

extern "C" {

// Protocol types of a protocol entry.
enum : std::uint32_t {
  ZUAPI_PROTOCOL_FC = 0,
  ZUAPI_PROTOCOL_FCOE = 1,
  ZUAPI_PROTOCOL_NIC = 2,
  ZUAPI_PROTOCOL_ISCSI = 3,
};

// The data-center-bridging parameters of a converged port, copied whole from
// the engine's record (MpiConfigTableParams, the same fields at the same
// places).
typedef struct ZUAPI_DataCenterBridgingParams {
  std::int32_t PortAccessNo;
  std::int32_t DCBXEnable;
  std::int32_t SANPriorityCoS;
  std::int32_t FCPriorityCoS;
  std::int32_t PortPauseType;
  std::int32_t MaxFrameSize;
  std::int32_t Reserved;
  std::int32_t PriorityTxtMode;
  std::int32_t SANBandwidthPerc;
  std::int32_t SANUnusedBwToLAN;
  std::int32_t LANUnusedBwToSAN;
  std::int32_t Willing;
  std::uint8_t PriorityGroup[8];
  std::uint8_t iSCSIPriorityCoS;
  std::uint8_t ReservedSpace[55];
} ZUAPI_DataCenterBridgingParams;
static_assert(sizeof(ZUAPI_DataCenterBridgingParams) == 112, "ZUAPI_DataCenterBridgingParams");

// The copy of a Fibre Channel device record inside a protocol entry: the
// fields of SDMDevice up to QoSType at the same places, then the DCB cache in
// place of SDMDevice's list links.
typedef struct ZUAPI_SDMDevice {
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
  std::uint8_t MpiParamsCached;
  ZUAPI_DataCenterBridgingParams MpiParamsCache;
} ZUAPI_SDMDevice;

typedef struct ZUAPI_FCInfo {
  std::uint8_t WWNN[8];
  std::uint8_t WWPN[8];
  ZUAPI_SDMDevice SDMDevice;
} ZUAPI_FCInfo;

typedef struct ZUAPI_NICInfo {
  std::uint32_t AdapterIndex;
  CNA_ADAPTER_PROPERTIES AdapterProperties;
  CNA_VPD_INFO VPDInfo;
  CNA_PORT_PROPERTIES PortProperties;
  CNA_LINK_PROPERTIES LinkProperties;
  CNA_XGMAC_STATISTICS XGMACStatistics;
  CNA_ZV_NIC_STATISTICS NICStatistics;
  CNA_IF_RESOURCES IfResources;
} ZUAPI_NICInfo;

// The iSCSI port records are copied whole from the iSCSI device API.
typedef struct ZUAPI_iSCSIInfo {
  std::uint32_t DeviceInstance;  // the port's slot in the command-line port table
  char MACAddress[32];
  ZUAPI_CHIPINFO ChipInfo;
  ZUAPI_DRIVERINFO DriverInfo;
  ZUAPI_HBAISCSINODE NodeInfo;
  ZUAPI_HBAISCSIPORTAL PortalInfo;
  ZUAPI_HBATgtEntry_t* TgtTbl;  // borrowed from the iSCSI command-line libraries
  std::uint32_t ValidFlags;     // 0x1 chip, 0x2 driver, 0x4 node, 0x8 portal read
} ZUAPI_iSCSIInfo;

// The protocol data of an entry: one of three layouts from the first byte.
typedef union ZUAPI_ProtocolInfo {
  ZUAPI_FCInfo FCInfo;
  ZUAPI_NICInfo NICInfo;
  ZUAPI_iSCSIInfo iSCSIInfo;
} ZUAPI_ProtocolInfo;

typedef struct ZUAPI_ProtocolEntry {
  ZUAPI_ProtocolInfo Info;
  std::uint8_t BusNumber;
  std::uint8_t DeviceNumber;
  std::uint8_t FunctionNumber;
  std::uint8_t Reserved;
  std::uint32_t ProtocolType;
  struct ZUAPI_ProtocolEntry* Next;
} ZUAPI_ProtocolEntry;

typedef struct ZUAPI_ProtocolList {
  std::int32_t Count;
  ZUAPI_ProtocolEntry* Head;
  ZUAPI_ProtocolEntry* Tail;
} ZUAPI_ProtocolList;

typedef struct ZUAPI_PhyPortEntry {
  std::uint8_t PortNumber;
  std::uint8_t BusNumber;
  std::uint8_t DeviceNumber;
  std::uint8_t Reserved;
  ZUAPI_ProtocolList* ProtocolList;
  struct ZUAPI_PhyPortEntry* Next;
} ZUAPI_PhyPortEntry;

typedef struct ZUAPI_PhyPortList {
  std::int32_t Count;
  ZUAPI_PhyPortEntry* Head;
  ZUAPI_PhyPortEntry* Tail;
} ZUAPI_PhyPortList;

// Three 32-bit words on the deliverable: entry count, size, the data. The
// data comes from the core allocator and goes with the adapter entry.
typedef struct ZUAPI_NPARBuffer {
  std::uint32_t Count;
  std::uint32_t Size;
  void* Data;
} ZUAPI_NPARBuffer;

typedef struct ZUAPI_NPARInfo {
  std::uint32_t NparCapable;
  char IfName[64];
  CNA_NPAR_IFVERS_T InterfaceVersion;
  CNA_NPAR_PM_T PortMirror;
  ZUAPI_NPARBuffer NparConfig;
  ZUAPI_NPARBuffer PciFunctionConfig;
  ZUAPI_NPARBuffer ESwitchConfig;
  ZUAPI_NPARBuffer ActiveNparRegion;
  char PciBusId[32];
  std::uint8_t CamRamMacAddr[8 * 6 + 48];
  ZUAPI_NPARBuffer ESwitchGlobalStats;
  ZUAPI_NPARBuffer ESwitchVPortStats;
  std::uint32_t* CapabilityMasks;
  std::uint32_t CapabilityMaskCount;
  std::uint32_t FeatureExclusivityMask;
  std::uint32_t FeatureMask;
  std::uint32_t ValidFlags;
} ZUAPI_NPARInfo;

typedef struct ZUAPI_AdapterEntry {
  char SerialNumber[32];
  std::uint32_t FunctionType;
  char Manufacturer[80];
  std::uint16_t VendorID;
  std::uint16_t SubVendorID;
  std::uint16_t SubSystemID;
  std::uint16_t PciBusNumber;
  char FirmwareVersion[32];
  char Model[32];
  char FlashBIOSVersion[32];
  char FCodeVersion[32];
  char EFIVersion[32];
  char FlashFirmwareVersion[32];
  char FlashMultiBootVersion[32];
  std::uint32_t ChipRevision;
  char PXEVersion[32];
  ZUAPI_NPARInfo NparInfo;
  ZUAPI_PhyPortList* PhyPortList;
  struct ZUAPI_AdapterEntry* Next;
} ZUAPI_AdapterEntry;

typedef struct ZUAPI_AdapterEntryList {
  std::int32_t Count;
  ZUAPI_AdapterEntry* Head;
  ZUAPI_AdapterEntry* Tail;
} ZUAPI_AdapterEntryList;

// Allocation: each answers a zeroed record from the core allocator, or null
// when memory is short (the builders then leave that member out).
ZUAPI_AdapterEntryList* core_CreateAdapterEntryList(void);
ZUAPI_AdapterEntry* core_CreateAdapterEntry(void);
ZUAPI_PhyPortList* core_CreatePhyPortList(void);
ZUAPI_PhyPortEntry* core_CreatePhyPortEntry(void);
ZUAPI_ProtocolList* core_CreateProtocolList(void);
ZUAPI_ProtocolEntry* core_CreateProtocol(void);
ZUAPI_ProtocolEntry* core_CreateProtocolEntry(void);

int core_ZeroAdapterEntryListMem(ZUAPI_AdapterEntryList* list);
int core_ZeroAdapterEntryMem(ZUAPI_AdapterEntry* entry);
int core_ZeroPhyPortListMem(ZUAPI_PhyPortList* list);
int core_ZeroPhyPortMem(ZUAPI_PhyPortEntry* entry);
void core_ZeroProtocolListMem(ZUAPI_ProtocolList* list);
void core_ZeroProtocolMem(ZUAPI_ProtocolEntry* entry);

// Each frees the whole tree below the head, then the head; null is no error.
int core_FreeAdapterList(ZUAPI_AdapterEntryList* list);
int core_FreePhyPortList(ZUAPI_PhyPortList* list);
int core_FreeProtocolList(ZUAPI_ProtocolList* list);

}  // extern "C"

// The copy keeps SDMDevice's places for every field it mirrors, in both lanes.
#define ZUAPI_SAME_PLACE(f) \
  static_assert(offsetof(ZUAPI_SDMDevice, f) == offsetof(SDMDevice, f), "ZUAPI_SDMDevice." #f)
ZUAPI_SAME_PLACE(DeviceChipProperty);
ZUAPI_SAME_PLACE(DeviceNodeProperty);
ZUAPI_SAME_PLACE(DevicePortProperty);
ZUAPI_SAME_PLACE(DeviceStatistics);
ZUAPI_SAME_PLACE(DeviceFlashSequenceNumber);
ZUAPI_SAME_PLACE(DeviceInitialNVRAM);
ZUAPI_SAME_PLACE(DeviceCurrentNVRAM);
ZUAPI_SAME_PLACE(TargetList);
ZUAPI_SAME_PLACE(QoSType);
#undef ZUAPI_SAME_PLACE

// What the host of the 32-bit deliverable reads.
#if defined(__i386__)
static_assert(offsetof(ZUAPI_SDMDevice, MpiParamsCached) == 1988, "ZUAPI_SDMDevice.MpiParamsCached");
static_assert(offsetof(ZUAPI_SDMDevice, MpiParamsCache) == 1992, "ZUAPI_SDMDevice.MpiParamsCache");
static_assert(sizeof(ZUAPI_SDMDevice) == 2104, "ZUAPI_SDMDevice");
static_assert(sizeof(ZUAPI_NICInfo) == 9236, "ZUAPI_NICInfo");
static_assert(sizeof(ZUAPI_ProtocolInfo) == 9236, "the NIC layout is the largest");
static_assert(offsetof(ZUAPI_ProtocolEntry, BusNumber) == 9236, "ZUAPI_ProtocolEntry.BusNumber");
static_assert(offsetof(ZUAPI_ProtocolEntry, ProtocolType) == 9240, "ZUAPI_ProtocolEntry.ProtocolType");
static_assert(sizeof(ZUAPI_ProtocolEntry) == 9248, "ZUAPI_ProtocolEntry");
static_assert(sizeof(ZUAPI_ProtocolList) == 12, "ZUAPI_ProtocolList");
static_assert(sizeof(ZUAPI_PhyPortEntry) == 12, "ZUAPI_PhyPortEntry");
static_assert(sizeof(ZUAPI_NPARBuffer) == 12, "ZUAPI_NPARBuffer");
static_assert(offsetof(ZUAPI_NPARInfo, NparConfig) == 124, "ZUAPI_NPARInfo.NparConfig");
static_assert(offsetof(ZUAPI_NPARInfo, ValidFlags) == 340, "ZUAPI_NPARInfo.ValidFlags");
static_assert(sizeof(ZUAPI_NPARInfo) == 344, "ZUAPI_NPARInfo");
static_assert(offsetof(ZUAPI_AdapterEntry, FunctionType) == 32, "ZUAPI_AdapterEntry.FunctionType");
static_assert(offsetof(ZUAPI_AdapterEntry, VendorID) == 116, "ZUAPI_AdapterEntry.VendorID");
static_assert(offsetof(ZUAPI_AdapterEntry, FirmwareVersion) == 124, "ZUAPI_AdapterEntry.FirmwareVersion");
static_assert(offsetof(ZUAPI_AdapterEntry, ChipRevision) == 348, "ZUAPI_AdapterEntry.ChipRevision");
static_assert(offsetof(ZUAPI_AdapterEntry, NparInfo) == 384, "ZUAPI_AdapterEntry.NparInfo");
static_assert(offsetof(ZUAPI_AdapterEntry, PhyPortList) == 728, "ZUAPI_AdapterEntry.PhyPortList");
static_assert(sizeof(ZUAPI_AdapterEntry) == 736, "ZUAPI_AdapterEntry");
static_assert(sizeof(ZUAPI_AdapterEntryList) == 12, "ZUAPI_AdapterEntryList");
#endif
