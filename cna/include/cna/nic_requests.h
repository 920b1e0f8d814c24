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
};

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
#pragma pack(pop)

}  // namespace cna::nicreq
