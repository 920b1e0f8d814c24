/*
 * Declares the base types, status codes, records and calls through which a caller counts and opens
 * adapters, opens their ports, and reads or updates them. An index becomes an adapter handle
 * through cnaOpenAdapter, and a port handle comes from that adapter or straight from an interface
 * name; queries then fill a caller's record or hand back a buffer. The linkage is C, but typed
 * enums and static_assert without a message need a C++17 compiler. The include of cna_backends.h
 * has to stay last, because that header uses types declared here.
 */
#pragma once
// The converged-adapter library's calls and records, shared with the
// unified API that uses them. Records are packed and little-endian; a size
// the callers rely on is pinned here. Fields beyond those named by the
// callers are this library's own.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef std::uint32_t CNA_STATUS;
// Adapters, ports and tests share this one integer type, so passing the wrong kind of handle
// compiles without a warning.
typedef std::uint32_t CNA_HANDLE;

// The numbers are part of the binary interface and have gaps (2 is followed by 9), so a table
// indexed by status needs entries for the unlisted values.
enum : CNA_STATUS {
  CNA_STATUS_OK = 0,
  CNA_STATUS_INVALID_PARAMETER = 1,
  CNA_STATUS_BUFFER_TOO_SMALL = 2,
  CNA_STATUS_INVALID_INDEX = 9,
  CNA_STATUS_INVALID_HANDLE = 10,
  CNA_STATUS_NOT_LOADED = 11,
  CNA_STATUS_CANNOT_OPEN_FILE = 12,
  CNA_STATUS_LOCK_FAILED = 21,
  CNA_STATUS_NOT_SUPPORTED = 29,
  CNA_STATUS_INVALID_FLASH_IMAGE = 30,  // the image is not one for this adapter
  CNA_STATUS_FLASH_UPDATE_FAILED = 31,
};

// Progress stages of a flash load.
enum : std::int32_t {
  CNA_FLASH_STAGE_CHIP_RESET = 101,
  // This is not the highest stage value: a check such as stage >= CNA_FLASH_STAGE_DONE would also
  // match post validation, so compare for equality.
  CNA_FLASH_STAGE_DONE = 102,
  CNA_FLASH_STAGE_POST_VALIDATION = 103,
};
// The callback gets the stage and no context pointer, so a caller that needs its own state must
// reach it another way.
typedef void (*CNA_FLASH_PROGRESS_FN)(std::int32_t stage);

#pragma pack(push, 1)

// The first 384 bytes, through ChipVersion, match the driver's AdapterAnswer, but after that the
// order differs: the port count is at 384 here, where the driver puts the four IDs, with its port
// count at 392. A single block copy would misplace them.
struct CNA_ADAPTER_PROPERTIES {
  char SerialNumber[32];
  char Model[32];
  char Manufacturer[80];
  char MPIFirmwareVersion[32];
  char PXEVersion[32];
  char FCodeVersion[32];
  char EFIVersion[32];
  char OptionRomVersion[32];
  char FlashFWVersion[32];
  char FlashVersion[32];
  char ChipVersion[16];
  std::uint32_t PhysicalPortIDCount;
  std::uint16_t VendorID;
  std::uint16_t DeviceID;
  std::uint16_t SubVendorID;
  std::uint16_t SubSystemID;
  std::uint32_t Backend;  // which road reaches it: 0 none, 1 converged, 2 NIC
  std::uint8_t Reserved[48];
};
static_assert(sizeof(CNA_ADAPTER_PROPERTIES) == 448);

struct CNA_PORT_PROPERTIES {
  std::uint8_t PhysicalAddr[8];  // the MAC address, two zero bytes after it
  char IfName[64];
  // Distinct from PhysPortNo, which must not be passed to cnaOpenPortByAdapter in its place.
  std::uint32_t PortIndex;   // the index for cnaOpenPortByAdapter
  std::uint32_t PhysPortNo;  // the physical port, from 0
  std::uint32_t PciFunction;
  std::uint32_t Backend;
  std::uint8_t Reserved[48];
};
static_assert(sizeof(CNA_PORT_PROPERTIES) == 136);
static_assert(offsetof(CNA_PORT_PROPERTIES, IfName) == 8);

// The first five fields have the order and widths of the driver's LinkAnswer, 20 bytes, and the
// reserved tail brings the record to 172.
struct CNA_LINK_PROPERTIES {
  std::uint32_t LinkState;  // 1 up, 0 down
  std::uint32_t LinkSpeed;  // megabits per second
  std::uint32_t Duplex;     // 1 full
  std::uint32_t MTU;
  std::uint32_t AutoNegotiation;
  std::uint8_t Reserved[152];
};
static_assert(sizeof(CNA_LINK_PROPERTIES) == 172);

struct CNA_ZV_NIC_STATISTICS {
  std::uint64_t Counters[136];  // in the driver's order
};
static_assert(sizeof(CNA_ZV_NIC_STATISTICS) == 1088);

struct CNA_XGMAC_STATISTICS {
  std::uint64_t Counters[120];
};
static_assert(sizeof(CNA_XGMAC_STATISTICS) == 960);

// Bus, device and function are wider here than in the driver's ResourcesAnswer (32, 16 and 16 bits
// against 16, 8 and 8), so they must be assigned one by one.
struct CNA_IF_RESOURCES {
  std::uint64_t MemoryAddrBase;
  std::uint64_t MemoryAddrEnd;
  std::uint32_t IRQ;
  std::uint32_t BusNo;
  std::uint16_t DeviceNo;
  std::uint16_t FunctionNo;
  std::uint32_t Reserved;
};
static_assert(sizeof(CNA_IF_RESOURCES) == 32);

// Has the same layout as the driver's IpEntry, 4 + 16 + 4 = 24 bytes; keep the two in step.
struct CNA_IPADDR {
  std::uint32_t Type;  // 4 or 6
  std::uint8_t Addr[16];
  std::uint32_t PrefixLength;
};
static_assert(sizeof(CNA_IPADDR) == 24);

// One buffer: the record, then the address lists its pointers lead to.
struct CNA_IF_IP_PROPERTIES {
  char IfName[64];
  std::uint32_t DHCPEnabled;
  CNA_IPADDR IPv4Addr;
  CNA_IPADDR IPv4Mask;
  CNA_IPADDR IPv4Gateway;
  std::uint32_t NumIPv6Addrs;
  std::uint32_t NumDNSAddrs;
  // 8 bytes in both lanes, so the record has one layout.
  union {
    // The pointer leads into the same buffer as the record, so it must not be freed separately and
    // dies with that buffer; a copy of the record still points into the original. Packing puts
    // this slot at offset 148, which is not a multiple of 8.
    CNA_IPADDR* IPv6Addrs;
    std::uint64_t IPv6AddrsSlot;
  };
  union {
    CNA_IPADDR* DNSAddrs;
    std::uint64_t DNSAddrsSlot;
  };
  std::uint8_t Reserved[140];
};
static_assert(sizeof(CNA_IF_IP_PROPERTIES) == 304);

struct CNA_VPD_ENTRY {
  char Tag[4];
  char FieldData[128];
  char Description[81];
};
static_assert(sizeof(CNA_VPD_ENTRY) == 213);

struct CNA_VPD_INFO {
  std::uint32_t NumEntries;
  CNA_VPD_ENTRY Entries[30];
};

struct CNA_IMAGEVERSIONS {
  char RunningMPIVersion[32];
  char RunningFirmwareVersion[32];
  char RunningPXEVersion[32];
  char RunningFCodeVersion[32];
  char RunningEFIVersion[32];
  char FlashMPIVersion[32];
  char FlashFirmwareVersion[32];
  char FlashPXEVersion[32];
  char FlashFCodeVersion[32];
  char FlashEFIVersion[32];
  char FlashEDCVersion[32];
  char FlashOptionRomVersion[32];
  char FlashVersion[32];
  std::uint8_t Reserved[64];
};
static_assert(sizeof(CNA_IMAGEVERSIONS) == 480);

struct CNA_FCOE_LINKAGE {
  std::uint8_t NicMacAddr[8];
  std::uint8_t FcoeMacAddr[8];
  std::uint8_t WWNN[8];
  std::uint8_t WWPN[8];
  char NicIfName[32];
  std::uint32_t FcoePortIndex;
  std::uint8_t Reserved[20];
};
static_assert(sizeof(CNA_FCOE_LINKAGE) == 88);

struct CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY {
  std::uint16_t VendorID;
  std::uint16_t DeviceID;
  std::uint16_t SubVendorID;
  std::uint16_t SubSystemID;
  std::uint8_t Reserved[8];
};
static_assert(sizeof(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY) == 16);

struct CNA_DCBX_PORT_CONFIG {
  std::uint32_t Enabled;
  std::uint32_t Willing;
  std::uint8_t PriorityGroups[8];
  std::uint8_t Bandwidth[8];
  std::uint32_t PfcEnabledMask;
  std::uint32_t AppPriority;
  std::uint8_t Reserved[24];
};
static_assert(sizeof(CNA_DCBX_PORT_CONFIG) == 56);

#pragma pack(pop)

// That is 6394 bytes. Without packing, the alignment of NumEntries would add two trailing bytes
// and make it 6396.
static_assert(sizeof(CNA_VPD_INFO) == 4 + 30 * 213);

}  // extern "C"

extern "C" {

CNA_STATUS cnaLoadLibrary(void);
CNA_STATUS cnaFreeLibrary(void);
// Releases buffers that the library hands back, such as the records from cnaGetFCoELinkage; the
// caller's own free may belong to a different allocator.
CNA_STATUS cnaFreeMem(void* buffer);
const char* cnaGetStatusDescription(CNA_STATUS status);
CNA_STATUS cnaSetEventLogFile(const char* name);
CNA_STATUS cnaSetEventLogFilter(std::uint32_t filter);

CNA_STATUS cnaSetCacheDataMode(std::uint8_t mode);
CNA_STATUS cnaRefreshCacheData(void);
CNA_STATUS cnaDeleteCacheData(void);

CNA_STATUS cnaGetNumberOfAdapters(std::uint32_t* count);
CNA_STATUS cnaOpenAdapter(std::uint32_t index, CNA_HANDLE* adapter);
CNA_STATUS cnaCloseAdapter(CNA_HANDLE adapter);
CNA_STATUS cnaOpenPortByAdapter(CNA_HANDLE adapter, std::uint32_t port_index, CNA_HANDLE* port);
CNA_STATUS cnaOpenPortByIfName(const char* ifname, CNA_HANDLE* port);
CNA_STATUS cnaClosePort(CNA_HANDLE port);

CNA_STATUS cnaGetAdapterProperties(CNA_HANDLE adapter, CNA_ADAPTER_PROPERTIES* props);
CNA_STATUS cnaGetAdapterVersions(CNA_HANDLE adapter, CNA_IMAGEVERSIONS* versions);
CNA_STATUS cnaGetAdapterVPDInfo(CNA_HANDLE adapter, CNA_VPD_INFO* vpd);
CNA_STATUS cnaGetPortProperties(CNA_HANDLE port, CNA_PORT_PROPERTIES* props);
CNA_STATUS cnaGetLinkProperties(CNA_HANDLE port, CNA_LINK_PROPERTIES* link);
CNA_STATUS cnaGetNICStatistics(CNA_HANDLE port, CNA_ZV_NIC_STATISTICS* stats);
CNA_STATUS cnaGetXGMACStatistics(CNA_HANDLE port, CNA_XGMAC_STATISTICS* stats);
CNA_STATUS cnaGetIfResources(const char* ifname, CNA_IF_RESOURCES* resources);
// Returns a buffer through a pointer to pointer, instead of filling a caller's record, because the
// address lists that follow the record vary in length.
CNA_STATUS cnaGetIPProperties(const char* ifname, CNA_IF_IP_PROPERTIES** props);

CNA_STATUS cnaLoadFlashImageV2(CNA_HANDLE adapter, const char* image_path, std::uint8_t reset_chip,
                               CNA_FLASH_PROGRESS_FN progress);
// Works on image bytes in memory and needs no adapter handle, whereas cnaLoadFlashImageV2 takes a
// file path and an open adapter.
CNA_STATUS cnaGetFlashImageVersion(CNA_IMAGEVERSIONS* versions, const std::uint8_t* image, std::uint32_t size);
CNA_STATUS cnaGetFlashImageSupportedAdapters(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters, std::uint32_t* count,
                                             const std::uint8_t* image, std::uint32_t size);
CNA_STATUS cnaGetFlashImageSupportedAdaptersV2(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters, std::uint32_t* count,
                                               char** chip_ids, const std::uint8_t* image, std::uint32_t size);
// Has exactly the same parameters as the V2 call, so the compiler cannot tell when one is used in
// place of the other.
CNA_STATUS cnaGetFlashImageSupportedAdaptersV3(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters, std::uint32_t* count,
                                               char** chip_ids, const std::uint8_t* image, std::uint32_t size);

}  // extern "C"

#include "cna/cna_backends.h"
