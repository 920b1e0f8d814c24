#pragma once
// The NIC part of a PCI function of the simulated host.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zvsim {

struct NicCounter {
  std::string name;  // at most 31 characters: a 32-byte name slot with its end
  std::uint64_t value = 0;
};

// What the NIC driver answers to the ethtool requests until a set changes it.
struct NicEthtool {
  std::string driver = "zvnic";
  std::string version = "1.0.0";
  std::string fw_version;  // empty: the adapter's firmware version
  std::string bus_info;    // empty: the function's PCI address, "0000:09:00.0"
  // The statistics in the driver's order; none described: a default set
  // whose values follow from the function's position.
  std::optional<std::vector<NicCounter>> stats;
  // rx_max_pending, rx_mini_max_pending, rx_jumbo_max_pending,
  // tx_max_pending, rx_pending, rx_mini_pending, rx_jumbo_pending, tx_pending
  std::array<std::uint32_t, 8> ring = {4096, 0, 1024, 4096, 1024, 0, 256, 1024};
  // The 22 coalescing values in the order of the ethtool record.
  std::array<std::uint32_t, 22> coalesce = {3, 0, 0, 0, 8, 0, 0, 0};
  bool tso = true;
  bool tx_checksum = true;
  bool rx_checksum = true;
};

struct NicLink {
  std::uint32_t state = 1;  // 1 up
  std::uint32_t speed_mbps = 10000;
  std::uint32_t duplex = 1;  // 1 full
  std::uint32_t mtu = 1500;
  std::uint32_t autoneg = 1;
};

struct NicIpAddress {
  std::uint32_t type = 4;  // 4 or 6
  std::array<std::uint8_t, 16> addr{};
  std::uint32_t prefix = 0;
};

struct NicIp {
  bool dhcp = false;
  std::optional<NicIpAddress> ipv4, mask, gateway;
  std::vector<NicIpAddress> ipv6;
  std::vector<NicIpAddress> dns;
};

// What the driver reports of the adapter; the adapter's first NIC function
// says it for all of them.
struct NicAdapterInfo {
  std::string mpi_firmware;  // empty: the adapter's firmware version
  std::string pxe, fcode, efi, option_rom, flash_firmware, flash;
  std::string chip_version = "B0";
  std::optional<std::uint32_t> physical_ports;  // default: the NIC functions
  bool can_reset_chip = false;
};

struct NicFunction {
  std::optional<std::array<std::uint8_t, 6>> mac;  // none described: none reported
  NicEthtool ethtool;
  // What the converged-adapter library's private requests read.
  NicAdapterInfo adapter;
  std::optional<std::uint32_t> physical_port;  // default: its place among the adapter's NIC functions
  NicLink link;
  // None described: counters that follow from the function's position.
  std::optional<std::vector<std::uint64_t>> nic_counters, xgmac_counters;
  std::optional<std::uint64_t> mem_base;
  std::uint64_t mem_length = 0x100000;
  std::optional<std::uint32_t> irq;
  NicIp ip;
  // Partitioning: the function's capability mask says NPAR, and whether it
  // answers the management-capability request.
  bool npar_capable = false;
  bool management = false;
  std::uint32_t sriov_vfs = 8;  // VFs the function can have
  std::uint32_t test_steps = 3;   // steps a port test takes to end
  std::uint32_t test_errors = 0;  // a port test with errors fails
};

}  // namespace zvsim
