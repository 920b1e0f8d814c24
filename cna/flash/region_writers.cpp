/*
 * Writes one flash region through a given entry point of the Fibre Channel library, trying again
 * while the adapter answers busy.
 */
#include "region_writers.h"

#include "cna_lib.h"
#include "zv/clock.h"

namespace cna {

namespace {
constexpr int kAttempts = 10;
constexpr std::uint64_t kPauseMs = 1000;
}  // namespace

std::uint32_t write_region_with_retries(RegionWrite write, const char* name, int device, std::uint8_t* buffer,
                                        std::uint32_t region, std::uint32_t size) {
  TCLILogMessage(100, "%s: handle=%d region=0x%x size=0x%x", name, device, region, size);
  // A null entry point is told as unsupported before any attempt is made.
  if (write == nullptr) return SDMGT_COMMAND_NOT_SUPPORTED;
  std::uint32_t status = SDMGT_DEVICE_BUSY;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // The 0 is disable_reset, so resets stay allowed. A status other than busy, success or failure
    // alike, ends the loop at once.
    status = write(device, 0, buffer, size, region);
    if (status != SDMGT_DEVICE_BUSY) break;
    TCLILogMessage(2, "%s: attempt %d: the adapter is busy (0x%x)", name, attempt, status);
    // An adapter that stays busy costs ten pauses, about 10 s besides the writes, before the busy
    // status is returned.
    zv::sleep_ms(kPauseMs);
  }
  if (status != 0) TCLILogMessage(3, "%s: region 0x%x not written (0x%x)", name, region, status);
  return status;
}

}  // namespace cna

CNA_INTERNAL std::uint32_t AppUpdateOptionRomEx(int device, std::uint8_t* buffer, std::uint32_t region,
                                                std::uint32_t size) {
  return cna::write_region_with_retries(cna::sd().update_option_rom_ex, "AppUpdateOptionRomEx", device, buffer, region,
                                        size);
}

CNA_INTERNAL std::uint32_t AppUpdateOptionRomEx2(int device, std::uint8_t* buffer, std::uint32_t region,
                                                 std::uint32_t size) {
  return cna::write_region_with_retries(cna::sd().update_option_rom_ex2, "AppUpdateOptionRomEx2", device, buffer,
                                        region, size);
}
