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

struct NicFunction {
  std::optional<std::array<std::uint8_t, 6>> mac;  // none described: none reported
  NicEthtool ethtool;
};

}  // namespace zvsim
