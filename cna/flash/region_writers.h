#pragma once
// The library's own region writers for its converged road: one region
// written through the Fibre Channel library's entry points, retried while
// the adapter says it is busy. The main library has writers of the same
// names with other rules; these stay hidden inside this library.
#include <cstdint>

#include "cna_log.h"

namespace cna {

using RegionWrite = std::uint32_t (*)(int device, std::uint16_t disable_reset, std::uint8_t* buffer,
                                      std::uint32_t size, std::uint32_t region);
// At most 10 attempts, 1 s apart, retried only on the busy status; the
// status of the last attempt. Never a reset-disabled answer taken for success.
std::uint32_t write_region_with_retries(RegionWrite write, const char* name, int device, std::uint8_t* buffer,
                                        std::uint32_t region, std::uint32_t size);

}  // namespace cna

extern "C" {
CNA_INTERNAL std::uint32_t AppUpdateOptionRomEx(int device, std::uint8_t* buffer, std::uint32_t region,
                                                std::uint32_t size);
CNA_INTERNAL std::uint32_t AppUpdateOptionRomEx2(int device, std::uint8_t* buffer, std::uint32_t region,
                                                 std::uint32_t size);
}
