#pragma once
// The driver's event answers: what one fetch hands over, and the API code
// of each driver event code.
#include <cstdint>
#include <span>

#include "events/zv_event.h"

namespace zv::fcdrv {

// The API code SDGetAen gives for a driver event code, 0 for none.
std::uint32_t aen_api_code(std::uint32_t driver_code);

// The answer of an event fetch (the whole callback record): copies the
// events the driver says it filled, at most the 1024 bytes offered, into
// out (ZV_AEN_BUF_SIZE bytes) and writes the low 32 bits of host_no into
// each event. Returns the bytes copied, a multiple of 16.
std::uint32_t take_aen_answer(std::span<const std::uint8_t> record, std::uint64_t host_no,
                              std::span<std::uint8_t, ZV_AEN_BUF_SIZE> out);

}  // namespace zv::fcdrv
