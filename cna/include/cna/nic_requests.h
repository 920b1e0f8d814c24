#pragma once
// The converged-adapter library's private requests to its NIC driver, sent
// on the interface's character device like an ethtool request: an interface
// request (16-byte name, then a pointer) whose pointer leads to a head and
// the payload room right behind it. The driver answers at most `offered`
// bytes and says how many in `answered`; an answer that would not fit sets
// status kNicTooSmall and `answered` to the size it needs. Every multi-byte
// field is little-endian.
#include <cstddef>
#include <cstdint>

namespace cna::nicreq {

inline constexpr unsigned long kRequest = 0x89F1;  // the first private device request + 1

enum Command : std::uint32_t {
  kAdapter = 1,     // AdapterAnswer
  kPort = 2,        // PortAnswer
  kLink = 3,        // LinkAnswer
  kNicStats = 4,    // 64-bit counters
  kXgmacStats = 5,  // 64-bit counters
  kResources = 6,   // ResourcesAnswer
  kIp = 7,          // IpAnswer, then its IPv6 and DNS entries
  kVpd = 8,         // the adapter's VPD bytes
  kFlashRead = 9,   // `offered` bytes of the adapter's flash at `offset`
  kFlashWrite = 10, // the payload written at `offset`
  // The backends' reads and writes. `offset` selects the item (an Item
  // below) and, in its upper 16 bits, a virtual function or test number.
  kGet = 11,        // the item's record
  kSet = 12,        // the payload replaces the item's record
  kGetList = 13,    // ListHead, then the item's elements (see ListHead)
  kMiniDump = 14,   // `offered` bytes of the firmware mini-dump at `offset`
  kTestStart = 15,  // payload CNA_PORT_TEST_CFG; answers the test number (u32)
  kTestStep = 16,   // `offset` the test number; answers TestAnswer
  kTestStop = 17,   // `offset` the test number
  kChipReset = 18,  // resets the adapter's chip
};

// Items of kGet, kSet and kGetList.
enum Item : std::uint32_t {
  kNparIfVersion = 1,     // CNA_NPAR_IFVERS_T
  kNparPortMirror = 2,    // CNA_NPAR_PM_T (get, set)
  kNparPciBusId = 3,      // 32 characters
  kNparSerial = 4,        // 32 characters
  kNparCamMacs = 5,       // 8 x 6 bytes
  kNparFeatureMasks = 6,  // exclusivity mask, feature mask (u32 each)
  kNparCapMasks = 7,      // one u32 per PCI function (8 or 16)
  kNparMgmtCapable = 8,   // u32: 1 on a management function
  kNparRegion = 9,        // the 2048-byte active region (get, set; list)
  kNparPciCfg = 10,       // list of CNA_NPAR_PCI_CFG_V2
  kNparCfg = 11,          // list of CNA_NPAR_CFG_V2 (set: the list)
  kNparEswCfg = 12,       // list of CNA_NPAR_ESW_CFG_T_V2 (set: the list)
  kNparGlbStats = 13,     // list of CNA_NPAR_STATS_V2
  kNparVportStats = 14,   // list of CNA_NPAR_STATS_V2
  kSriovCaps = 20,        // two u32
  kSriovStatus = 21,      // SriovStatus (get, set)
  kSriovPf = 22,          // CNA_SRIOV_PF_INFO
  kSriovVf = 23,          // CNA_SRIOV_VF_INFO of the VF in the upper bits (get, set)
  kSriovCreate = 24,      // set: u32 VF count
  kSriovVport = 25,       // CNA_SRIOV_VPORT_INFO
  kDcbx = 30,             // CNA_DCBX_PORT_CONFIG (get, set)
  kDcbxTlv = 31,          // raw TLV bytes
  kWol = 32,              // CNA_WAKEONLAN_CFG (get, set)
  kPxe = 33,              // u32 (get, set)
  kVlan = 34,             // u32 (get, set)
  kMiniDumpState = 35,    // u32 (get, set)
  kMiniDumpMask = 36,     // u32 (get, set)
  kMiniDumpSize = 37,     // u32: the dump's size in bytes
  kTransceiverDmi = 38,   // the DMI page
  kTestCaps = 39,         // CNA_PORT_TEST_CAPABILITIES
};

inline constexpr std::uint32_t item_of(std::uint32_t item, std::uint32_t index) { return item | (index << 16); }

enum Status : std::uint32_t {
  kNicOk = 0,
  kNicTooSmall = 1,
  kNicBadCommand = 2,
  kNicOutOfRange = 3,  // a flash access beyond the flash
  kNicFailed = 4,
};

#pragma pack(push, 1)
struct Head {
  std::uint32_t cmd;
  std::uint32_t status;
  std::uint32_t offered;   // payload bytes the caller made room for
  std::uint32_t answered;  // payload bytes the driver wrote (or needs)
  std::uint32_t offset;    // flash requests
  std::uint32_t reserved;
};
static_assert(sizeof(Head) == 24);

struct AdapterAnswer {
  char serial[32];
  char model[32];
  char manufacturer[80];
  char mpi_firmware[32];
  char pxe[32];
  char fcode[32];
  char efi[32];
  char option_rom[32];
  char flash_firmware[32];
  char flash[32];
  char chip_version[16];
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint16_t sub_vendor_id;
  std::uint16_t sub_system_id;
  std::uint32_t physical_ports;
  std::uint32_t flags;  // kCanResetChip
};
static_assert(sizeof(AdapterAnswer) == 400);
inline constexpr std::uint32_t kCanResetChip = 0x1;

struct PortAnswer {
  std::uint8_t mac[6];
  std::uint16_t reserved;
  std::uint32_t physical_port;
  std::uint32_t pci_function;
};
static_assert(sizeof(PortAnswer) == 16);

struct LinkAnswer {
  std::uint32_t state;
  std::uint32_t speed_mbps;
  std::uint32_t duplex;
  std::uint32_t mtu;
  std::uint32_t autoneg;
};
static_assert(sizeof(LinkAnswer) == 20);

struct ResourcesAnswer {
  std::uint64_t mem_base;
  std::uint64_t mem_end;
  std::uint32_t irq;
  std::uint16_t bus;
  std::uint8_t device;
  std::uint8_t function;
};
static_assert(sizeof(ResourcesAnswer) == 24);

struct IpEntry {
  std::uint32_t type;  // 4 or 6
  std::uint8_t addr[16];
  std::uint32_t prefix;
};
static_assert(sizeof(IpEntry) == 24);

struct IpAnswer {
  std::uint32_t dhcp;
  IpEntry ipv4;
  IpEntry mask;
  IpEntry gateway;
  std::uint32_t ipv6_count;
  std::uint32_t dns_count;
};
static_assert(sizeof(IpAnswer) == 84);

// A list answer: how many elements the driver has and the bytes they take.
// The caller's room after the head holds its elements in (their `map`
// fields say which to fill); the driver copies them only when they all fit,
// and otherwise answers the head alone.
struct ListHead {
  std::uint32_t count;
  std::uint32_t size;
};
static_assert(sizeof(ListHead) == 8);

struct SriovStatus {
  std::uint32_t status;  // 1 enabled
  std::uint32_t vf1;     // VFs of the first and second port
  std::uint32_t vf2;
  std::uint32_t reserved;
};
static_assert(sizeof(SriovStatus) == 16);

struct TestAnswer {
  std::uint32_t state;  // CNA_PORT_TEST_STATE_
  std::uint32_t iterations_done;
  std::uint32_t errors;
  std::uint32_t code;
};
static_assert(sizeof(TestAnswer) == 16);
#pragma pack(pop)

}  // namespace cna::nicreq
