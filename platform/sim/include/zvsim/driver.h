#pragma once
// The simulated drivers as the management platform reaches them: a channel
// opening and one callback invocation on a record.
#include <cstdint>
#include <span>

#include "zvsim/callbacks.h"

namespace zvsim {

// The platform's answer when user and kernel record layouts disagree.
inline constexpr std::uint32_t kLayoutMismatch = 0x0BAD0013;

// 0, or the failure code a fault asks for. Throws DescriptionError or
// StateError when the host cannot be read.
std::uint32_t open_channel(Channel ch);

// Runs callback_id of ch on record, which has the size of the callback's row.
// layouts_agree is false when the caller's signature gave another size: then
// the record is not touched. Returns what the management invocation returns;
// the driver's verdict is the record's status word. Throws as open_channel.
std::uint32_t invoke(Channel ch, std::uint64_t callback_id, std::span<std::uint8_t> record, bool layouts_agree);

}  // namespace zvsim
