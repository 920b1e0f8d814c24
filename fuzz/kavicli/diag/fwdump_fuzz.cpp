// A firmware dump over what the driver answers: the input picks the size
// call's status and the size it reports (0, 1, 260, huge or any), the bytes
// it writes into its buffer, then the status of the dump read; the dump
// goes to the null device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/ossimpl.h"
#include "diag/monitor/fwdump.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "zv/bytes.h"

namespace {

std::span<const std::uint8_t> g_in;

constexpr std::uint32_t kStatuses[] = {0,
                                       SDMGT_BUFFER_TOO_SMALL,
                                       SDMGT_FW_DUMP_GZIP_FILE,
                                       SDMGT_HBA_NOT_READY,
                                       SDMGT_COMMAND_NOT_SUPPORTED,
                                       SDMGT_OUT_OF_MEMORY,
                                       0xFFFFFFFFu};
constexpr std::int32_t kSizes[] = {0, 1, 260, 0x7FFFFFFF, -1, 409600001};

int size_call(SDMDevice*, char* text, int* size) {
  if (g_in.size() < 6) return -1;
  const std::uint32_t status = kStatuses[g_in[0] % std::size(kStatuses)];
  std::int32_t reported = 0;
  if (g_in[1] < 0x80) {
    reported = kSizes[g_in[1] % std::size(kSizes)];
  } else {
    std::uint32_t raw = 0;
    zv::read_u32_le(g_in, 2, raw);
    reported = static_cast<std::int32_t>(raw % 100000);
  }
  g_in = g_in.subspan(6);
  // The driver fills the buffer with up to its room.
  const std::size_t n = std::min<std::size_t>(g_in.size(), static_cast<std::size_t>(*size));
  std::memcpy(text, g_in.data(), n);
  *size = reported;
  return static_cast<int>(status);
}

int data_call(SDMDevice*, std::uint8_t* buffer, std::uint32_t length) {
  std::memset(buffer, 0xA5, length);
  return g_in.empty() ? 0 : static_cast<int>(kStatuses[g_in[0] % std::size(kStatuses)]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  static const zvmonitor::DumpCalls kCalls = {size_call, data_call};
  zvmonitor::set_dump_calls(&kCalls);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_in = std::span<const std::uint8_t>(data, size);
  SDMDevice device{};
  device.DeviceChipProperty.DeviceID = 0x2071;
  GetAdapterFirmwareDump(&device, 1, "/dev/null");
  return 0;
}
