#pragma once
#include <cstdint>

namespace zv {

// The adapter maker's own PCI vendor ID: the one place that names it.
inline constexpr std::uint16_t kMakerPciVendorId = 0x1E5A;

}  // namespace zv

namespace zv {

// The maker's two IEEE company identifiers, as they stand inside the
// world-wide names of its switches.
inline constexpr std::uint32_t kMakerCompanyIds[2] = {0x00E5A0, 0x00E5A1};

}  // namespace zv

namespace zv {

// The maker's six-letter name as its transceivers carry it at the start of
// their vendor-specific area: six bytes, no terminator.
inline constexpr char kMakerSfpName[6] = {'Z', 'e', 'l', 'v', 'o', 'r'};

}  // namespace zv
