#pragma once
// How a channel's opening is decided, and where a held call waits.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "zvsim/faults.h"
#include "zvsim/host.h"

namespace zvsim::detail {

std::optional<std::uint32_t> open_fault(const Host& host, Channel ch);

// Waits at the call numbered n of r when hold (the request's entry of the
// fault table's holds) names that call, until the test lets it go.
void wait_if_held(const Request& r, const nlohmann::json& hold, std::uint64_t n);

}  // namespace zvsim::detail
