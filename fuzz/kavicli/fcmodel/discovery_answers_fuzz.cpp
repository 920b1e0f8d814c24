// What targets and the driver answer during target and LUN discovery: each
// call takes the next piece of the input as its answer. The first two bytes
// give the number of discovered targets and the LUN report's capacity; a
// piece is a status selector, a two-byte little-endian length and that many
// bytes, copied into the answer area (cut to it) and, on a check condition,
// into the sense data as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/ossimpl.h"
#include "fcmodel/discovery.h"
#include "zv/clock.h"

namespace {

std::span<const std::uint8_t> g_input;

constexpr SDMGT_STATUS kStatuses[] = {SDMGT_NONE,
                                      SDMGT_SCSISTAT_CHECK_CONDITION,
                                      SDMGT_DEVICE_BUSY,
                                      SDMGT_SCSISTAT_RESERVATION_CONFLICT,
                                      SDMGT_API_BUILT_DATA,
                                      SDMGT_DATA_UNDERRUN,
                                      SDMGT_BUFFER_TOO_SMALL,
                                      SDMGT_DEV_NOT_FOUND};

SDMGT_STATUS take(void* answer, std::uint32_t size, void* sense, std::uint32_t senseSize) {
  if (g_input.size() < 3) return SDMGT_DEV_NOT_FOUND;
  const SDMGT_STATUS status = kStatuses[g_input[0] % std::size(kStatuses)];
  std::size_t n = static_cast<std::size_t>(g_input[1] | g_input[2] << 8);
  g_input = g_input.subspan(3);
  n = std::min(n, g_input.size());
  if (answer != nullptr) std::memcpy(answer, g_input.data(), std::min<std::size_t>(n, size));
  if (sense != nullptr && status == SDMGT_SCSISTAT_CHECK_CONDITION)
    std::memcpy(sense, g_input.data(), std::min<std::size_t>(n, senseSize));
  g_input = g_input.subspan(n);
  return status;
}

SDMGT_STATUS pass_thru(std::int32_t, DESTINATIONADDRESS*, std::uint8_t*, std::uint32_t, void*, std::uint32_t,
                       void* answer, std::uint32_t size, void* sense, std::uint32_t senseSize) {
  return take(answer, size, sense, senseSize);
}
SDMGT_STATUS scsi(std::int32_t, DESTINATIONADDRESS*, void* answer, std::uint32_t size, void* sense,
                  std::uint32_t senseSize) {
  return take(answer, size, sense, senseSize);
}
SDMGT_STATUS os_name(std::int32_t, std::uint16_t, std::uint16_t, char* name) { return take(name, 256, nullptr, 0); }
SDMGT_STATUS disc_target(std::int32_t, std::uint16_t, std::uint32_t, std::uint32_t, DISCTARGETPROPERTY* p) {
  return take(p, sizeof *p, nullptr, 0);
}
SDMGT_STATUS port_database(std::int32_t, std::uint16_t, DEVICEINFO* info, std::uint32_t size) {
  return take(info, size, nullptr, 0);
}

const zvfcmodel::DiscoveryCalls kCalls{pass_thru, scsi, scsi, scsi, os_name, disc_target, port_database};
zv::VirtualClock g_clock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  zvfcmodel::set_discovery_calls(&kCalls);
  zv::set_clock(&g_clock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  SDMDevice device{};
  device.DevicePortProperty.DiscTargetCount = data[0] % 8;
  device.DeviceDriverProperty.LunsPerTarget = data[1];
  g_input = std::span<const std::uint8_t>(data + 2, size - 2);
  RetrieveTargetSummaryForDevice(&device);
  RetrievePortSummaryForDevice(&device);
  RemoveAllTargetsFromTargetList(&device);
  return 0;
}
