#pragma once
// Chip families by PCI device ID.
#include <cstdint>
#include <initializer_list>

namespace zv::fcdrv {

constexpr bool chip_in(std::uint16_t device_id, std::initializer_list<std::uint16_t> ids) {
  for (std::uint16_t id : ids)
    if (id == device_id) return true;
  return false;
}

// The 27xx family: online firmware update and two image sets.
constexpr bool is_27xx(std::uint16_t device_id) { return chip_in(device_id, {0x2071, 0x2271, 0x2261}); }

constexpr bool is_25xx(std::uint16_t device_id) { return chip_in(device_id, {0x2532, 0x2533}); }

// The converged chips with a 1024-byte VPD in flash region 0x81.
constexpr bool is_converged_vpd(std::uint16_t device_id) {
  return chip_in(device_id, {0x0101, 0x8021, 0x8031, 0x8044});
}

}  // namespace zv::fcdrv
