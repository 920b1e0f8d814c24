#pragma once
// Chip families by PCI device ID.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace zv::fcdrv {

constexpr bool chip_in(std::uint16_t device_id, std::span<const std::uint16_t> ids) {
  return std::find(ids.begin(), ids.end(), device_id) != ids.end();
}
constexpr bool chip_in(std::uint16_t device_id, std::initializer_list<std::uint16_t> ids) {
  return chip_in(device_id, std::span<const std::uint16_t>(ids.begin(), ids.size()));
}

// The 27xx family: online firmware update and two image sets.
constexpr bool is_27xx(std::uint16_t device_id) { return chip_in(device_id, {0x2071, 0x2271, 0x2261}); }

constexpr bool is_25xx(std::uint16_t device_id) { return chip_in(device_id, {0x2532, 0x2533}); }

// The 16 Gb and 32 Gb chips.
inline constexpr std::uint16_t k16And32GbChips[] = {0x2031, 0x2071, 0x2261, 0x2271};

// The chips whose firmware the driver resets on the library's request: after
// a region was rewritten and when a loopback test asks for it.
inline constexpr std::uint16_t kResettableChips[] = {0x2532, 0x2533, 0x2031, 0x2071, 0x2271, 0x2261,
                                                     0x8001, 0x0101, 0x8021, 0x8031, 0x8044};

// The converged chips with a 1024-byte VPD in flash region 0x81.
constexpr bool is_converged_vpd(std::uint16_t device_id) {
  return chip_in(device_id, {0x0101, 0x8021, 0x8031, 0x8044});
}

}  // namespace zv::fcdrv
