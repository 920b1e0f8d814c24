#pragma once
// How the fault settings decide one call; counting it is part of deciding.
#include <cstdint>
#include <optional>

#include "zvsim/host.h"

namespace zvsim::detail {

struct Verdict {
  enum class Kind { answer, status, answer_with_status, invoke_result };
  Kind kind;
  std::uint32_t value;  // the driver status or the invocation's result
};

Verdict on_call(const Host& host, Channel ch, std::uint64_t id);
std::optional<std::uint32_t> open_fault(const Host& host, Channel ch);

}  // namespace zvsim::detail
