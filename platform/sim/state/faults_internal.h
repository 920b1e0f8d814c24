#pragma once
// How a channel's opening is decided.
#include <cstdint>
#include <optional>

#include "zvsim/host.h"

namespace zvsim::detail {

std::optional<std::uint32_t> open_fault(const Host& host, Channel ch);

}  // namespace zvsim::detail
