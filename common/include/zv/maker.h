#pragma once
#include <cstdint>

namespace zv {

// The adapter maker's own PCI vendor ID: the one place that names it.
inline constexpr std::uint16_t kMakerPciVendorId = 0x1E5A;

}  // namespace zv
