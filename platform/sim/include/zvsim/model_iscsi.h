#pragma once
// The iSCSI part of a PCI function of the simulated host.
#include <array>
#include <cstdint>
#include <optional>

namespace zvsim {

struct IscsiFunction {
  std::optional<std::array<std::uint8_t, 6>> mac;  // none described: none reported
};

}  // namespace zvsim
