#pragma once
// What a port is: its portal, node, firmware state, firmware and driver
// versions, the targets its device database found, its limits, and the
// records the firmware answers them with.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ddb.h"
#include "fwblocks.h"
#include "sdmgt.h"
#include "targets.h"

#pragma pack(push, 1)
// The firmware's state as SDGetHbaFWStateProps gives it.
struct FWSTATEPROPS {
  std::uint16_t fwState;
  std::uint16_t dhcpState;
  std::uint16_t linkStatus;   // 0x10: link up
  std::uint16_t flwDupLSpeed; // flow control, duplex and speed (0x7F00)
  std::uint8_t libraryState;  // the library's state byte; 0 on the other roads
};

struct HBAISCSINODE {
  char DeviceName[128];
  std::uint16_t PortNumber;
  std::uint16_t BoardPortNum;
  std::uint16_t PhysPortCount;
  std::uint16_t PCIFunction;
  std::uint16_t NumIscsiPciFuncs;
  NODEINFOISCSI NodeInfoISCSI;
  char DevicePath[32];
  char PCI_ID[32];
  std::uint8_t Reserved[8];
};

// The driver's answer to the node query (Query sub-code 1).
struct DRVR_NODE_ISCSI {
  char DeviceName[128];
  std::uint16_t PortNumber;
  std::uint8_t IPAddress[16];
  std::uint16_t IPType;
  std::uint8_t Reserved0[2];
  char iSCSIName[256];
  char Alias[32];
  std::uint16_t PortalCount;
  std::uint8_t Reserved1[12];
};

// The driver's description of itself (Query sub-code 6), copied as it stands.
struct DRIVERINFO {
  char Version[128];
  std::uint16_t Word128, Word130, Word132, Word134;
  std::uint32_t Long136, Long140;
  std::uint16_t Word144, Word146;
  std::uint32_t Long148, Long152, Long156, Long160, Long164;
  std::uint32_t LibraryMode;  // 1: the port is served by the low-level library
  std::uint8_t Reserved[28];
};

// The versions of the two firmware images in flash.
struct FWPROPERTYISCSI {
  char FWVersion[128];
  std::uint32_t FWAttr;
  char FWVersion2[128];
  std::uint32_t FWAttr2;
};

// A target's portal as the device database found it.
struct DISCPORTALISCSI {
  std::uint8_t IPAddress[16];
  std::uint16_t Type;
  std::uint16_t EntryValue;  // what the device database read gives beside the entry
  std::uint8_t Data22[128];
  std::uint16_t Word150;
};

// A target's node as the device database found it, with the SCSI address
// the host gives its session (0xFFFF in all three when it is not up).
struct DISCNODEISCSI {
  std::uint16_t Word0, Word2, Word4;
  NODEINFOISCSI NodeInfoISCSI;
  SCSIADDRISCSI Addr;
};

struct DEVICELIMITSISCSI {
  std::uint32_t MaxFlashDDBsPerPort;
  std::uint32_t MaxRAMDDBsPerPort;
  std::uint32_t MaxCHAPPerPort;
  std::uint32_t NumPhysPorts;
  std::uint32_t NumIscsiPciFunctions;
};

// One ARP entry as the caller gets it.
struct ARPENTRYISCSI {
  ISCSIIPADDR IPAddr;  // the first four address bytes and Type written
  std::uint8_t MacAddr[6];
  std::uint8_t Valid;
  std::uint8_t State;
};

// One entry of the firmware's connection-error ring.
struct CONNERRORISCSI {
  std::uint32_t Word0;
  std::uint32_t Word4;
  std::uint16_t Word8;
  std::uint16_t Word10;
  std::uint16_t Reserved12;
  std::uint16_t Word14;
  std::uint8_t Reserved16[4];
};
#pragma pack(pop)

static_assert(sizeof(FWSTATEPROPS) == 9);
static_assert(offsetof(FWSTATEPROPS, libraryState) == 8);
static_assert(sizeof(HBAISCSINODE) == 530);
static_assert(offsetof(HBAISCSINODE, NodeInfoISCSI) == 138);
static_assert(offsetof(HBAISCSINODE, DevicePath) == 458);
static_assert(offsetof(HBAISCSINODE, PCI_ID) == 490);
static_assert(sizeof(DRVR_NODE_ISCSI) == 452);
static_assert(offsetof(DRVR_NODE_ISCSI, IPAddress) == 130);
static_assert(offsetof(DRVR_NODE_ISCSI, IPType) == 146);
static_assert(offsetof(DRVR_NODE_ISCSI, iSCSIName) == 150);
static_assert(offsetof(DRVR_NODE_ISCSI, Alias) == 406);
static_assert(offsetof(DRVR_NODE_ISCSI, PortalCount) == 438);
static_assert(sizeof(DRIVERINFO) == 200);
static_assert(offsetof(DRIVERINFO, Long136) == 136);
static_assert(offsetof(DRIVERINFO, Word144) == 144);
static_assert(offsetof(DRIVERINFO, Long164) == 164);
static_assert(offsetof(DRIVERINFO, LibraryMode) == 168);
static_assert(sizeof(FWPROPERTYISCSI) == 264);
static_assert(offsetof(FWPROPERTYISCSI, FWVersion2) == 132);
static_assert(sizeof(DISCPORTALISCSI) == 150);
static_assert(offsetof(DISCPORTALISCSI, Data22) == 20);
static_assert(sizeof(DISCNODEISCSI) == 6 + sizeof(NODEINFOISCSI) + 6);
static_assert(offsetof(DISCNODEISCSI, Addr) == 6 + sizeof(NODEINFOISCSI));
static_assert(sizeof(DEVICELIMITSISCSI) == 20);
static_assert(sizeof(ARPENTRYISCSI) == 28);
static_assert(offsetof(ARPENTRYISCSI, MacAddr) == 20);
static_assert(sizeof(CONNERRORISCSI) == 20);
static_assert(offsetof(CONNERRORISCSI, Word14) == 14);
// The boot-time record is the event map's time stamp: seconds, then milliseconds.
static_assert(offsetof(SDMGT_TIMESTAMP, millitm) == 4);

namespace isdm {

inline constexpr std::size_t kNodeAnswerSize = 452;
inline constexpr std::size_t kSysInfoSize = 356;
inline constexpr std::size_t kSysInfoSerialAt = 336;
inline constexpr std::size_t kFwStateSize = 48;
inline constexpr std::size_t kDriverAnswerSize = 200;

// The firmware's state, as the portal and state calls decode it.
struct FwStateWords {
  std::uint16_t state = 0, dhcp = 0, link = 0, speed = 0;
};
// Decodes a state word s1 and a bit word s3 over w (whose DHCP and link
// bits are kept). A Gen2 board reports its link speed as the 0x7000 bits
// with 0x0800.
void decode_fw_state(std::uint32_t s1, std::uint32_t s3, bool gen2, FwStateWords& w);

// The adapter model name of a board id (the device id 0x8042 names board
// 0x42 whatever the id says); nullptr for a board not recognised.
const char* board_model(std::uint16_t board_id, std::int32_t device_id);

// Major, minor, patch and build of a firmware version text (at most 127
// characters read): pieces split at blank, '.', newline and tab, each read
// with atoi; missing pieces are 0.
void split_fw_version(std::span<const char> text, std::int32_t out[4]);

// The text after the last '/' of a path of at most `size` bytes, at most
// 31 characters and a terminator into out (32 bytes); false when the path
// is empty or holds no '/'.
bool last_component(std::span<const char> path, char* out);

// The four IPv6 tables of the firmware, one row each: the call's name,
// the Get Data sub-code, the entry count and size, where an entry's valid
// marker stands and its width (1 or 2 bytes). Answers carry an 8-byte
// header before the entries.
struct Ipv6TableRow {
  const char* name;
  std::uint32_t sub_code, entries, entry_size, marker_at, marker_width;
};
extern const Ipv6TableRow kIpv6Rows[4];
bool ipv6_entry_valid(const Ipv6TableRow& row, std::span<const std::uint8_t> entry);
std::uint32_t count_ipv6_valid(const Ipv6TableRow& row, std::span<const std::uint8_t> answer);
// Copies the valid entries whole into out, at most capacity of them;
// SDMGT_BUFFER_TOO_SMALL when a valid entry finds the array full.
SDMGT_STATUS copy_ipv6_valid(const Ipv6TableRow& row, std::span<const std::uint8_t> answer, std::uint8_t* out,
                             std::uint32_t capacity, std::uint32_t* copied);

// The connection-error ring (100 entries of 20 bytes) oldest first into
// out, given the number of errors recorded; the number of entries given.
std::uint32_t order_conn_errors(std::span<std::uint8_t> ring, std::uint32_t recorded, std::uint8_t* out);

// The firmware's ARP entries (12 bytes) of a chunk as records, the valid
// ones only, at most room; *more tells whether the chunk's last entry
// says more follow.
inline constexpr std::size_t kArpEntrySize = 12;
std::uint32_t arp_records(std::span<const std::uint8_t> chunk, ARPENTRYISCSI* out, std::uint32_t room, bool* more);

}  // namespace isdm

extern "C" {

SDMGT_STATUS SDGetHbaFWStateProps(SDMGT_HANDLE device, FWSTATEPROPS* state);
SDMGT_STATUS SDGetHbaDeviceNodePropertyiSCSI(SDMGT_HANDLE device, HBAISCSINODE* node);
SDMGT_STATUS SDQueryDeviceCurrentIP(SDMGT_HANDLE device, std::uint32_t ddb, void* record);
SDMGT_STATUS SDGetIPState(SDMGT_HANDLE device, std::uint32_t index, void* record);
SDMGT_STATUS SDGetFWBootTime(SDMGT_HANDLE device, SDMGT_TIMESTAMP* boot);

SDMGT_STATUS SDGetHbaDeviceFirmwarePropertyiSCSI(SDMGT_HANDLE device, FWPROPERTYISCSI* fw);
SDMGT_STATUS SDGetHbaDeviceDriverPropertyiSCSI(SDMGT_HANDLE device, DRIVERINFO* driver);
SDMGT_STATUS SDGetDiscPortalPropertyiSCSI(SDMGT_HANDLE device, std::uint16_t reserved, std::uint32_t ddb,
                                          std::uint32_t reserved2, DISCPORTALISCSI* out);
SDMGT_STATUS SDGetDiscNodePropertyiSCSI(SDMGT_HANDLE device, std::uint16_t reserved, std::uint32_t ddb,
                                        std::uint32_t reserved2, DISCNODEISCSI* out);
SDMGT_STATUS SDGetHBAModel(SDMGT_HANDLE device, std::int32_t* model);
SDMGT_STATUS SDGetiDeviceLimits(SDMGT_HANDLE device, DEVICELIMITSISCSI* limits);

SDMGT_STATUS SDGetVMWareOSDevName(SDMGT_HANDLE device, char* name);
SDMGT_STATUS SDGetSystemBootTime(std::uint32_t* boot_time);
std::int32_t SDGetDriverVersionNoIoctl(char* version);
SDMGT_STATUS GetLocalTimeStrAndAbsTime(char* buffer, std::int32_t length, std::int64_t* now);

SDMGT_STATUS SDGetNeighborCacheSize(SDMGT_HANDLE device, std::uint32_t* count);
SDMGT_STATUS SDGetDestinationCacheSize(SDMGT_HANDLE device, std::uint32_t* count);
SDMGT_STATUS SDGetNeighborCache(SDMGT_HANDLE device, std::uint32_t reserved, void* array, std::uint32_t* count);
SDMGT_STATUS SDGetDestinationCache(SDMGT_HANDLE device, std::uint32_t reserved, void* array, std::uint32_t* count);
SDMGT_STATUS SDGetDefaultRouterList(SDMGT_HANDLE device, void* array, std::uint32_t* count);
SDMGT_STATUS SDGetLocalPrefixList(SDMGT_HANDLE device, void* array, std::uint32_t* count);
// Log type 1: the connection errors (an array of 100 CONNERRORISCSI);
// 2: the ARP table (an array of ARPENTRYISCSI as large as the table, 512
// on Gen2 ports, else 128).
SDMGT_STATUS SDGetLogs(SDMGT_HANDLE device, std::uint32_t log_type, std::uint32_t* count, void* array);

}  // extern "C"
