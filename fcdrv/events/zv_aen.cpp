// The driver's event answers: what one fetch hands over, and the API code
// of each driver event code.
#include "events/zv_aen.h"

#include <cstring>

#include "sdmapi.h"
#include "zv/bytes.h"
#include "events/zv_event.h"

namespace zv::fcdrv {
namespace {

struct CodeRow {
  std::uint32_t driver;
  std::uint32_t api;
};

const CodeRow kCodes[] = {
    {EXT_DEF_LIP_OCCURRED, AEVENT_CODE_LIP_OCCURRED},
    {EXT_DEF_LINK_UP, AEVENT_CODE_LINK_UP},
    {EXT_DEF_LINK_DOWN, AEVENT_CODE_LINK_DOWN},
    {EXT_DEF_LIP_RESET, AEVENT_CODE_LIP_RESET_OCCURRED},
    {EXT_DEF_DEVICE_UPDATE, AEVENT_CODE_DEVICE_UPDATE},
    {EXT_DEF_RSCN, AEVENT_CODE_SCR_UPDATE},
    {EXT_DEF_FIRMWARE_RESTART_DONE, AEVENT_CODE_FIRMWARE_RESTART_DONE},
    {EXT_DEF_DPORT_DIAGNOSIS, AEVENT_CODE_DPORT_DIAGNOSIS},
};

// Where the fetch record keeps its answer (callback 36).
constexpr std::size_t kResponseLengthAt = 8;
constexpr std::size_t kDataAt = 10;
constexpr std::size_t kEventSize = sizeof(EXT_ASYNC_EVENT);

}  // namespace

std::uint32_t aen_api_code(std::uint32_t driver_code) {
  for (const CodeRow& r : kCodes)
    if (r.driver == driver_code) return r.api;
  return 0;
}

std::uint32_t take_aen_answer(std::span<const std::uint8_t> record, std::uint64_t host_no,
                              std::span<std::uint8_t, ZV_AEN_BUF_SIZE> out) {
  std::uint16_t filled = 0;
  if (!zv::read_u16_le(record, kResponseLengthAt, filled)) return 0;
  // The driver may claim more than it was offered; whole events only.
  std::uint32_t n = filled < ZV_AEN_BUF_SIZE ? filled : ZV_AEN_BUF_SIZE;
  n -= n % kEventSize;
  std::span<const std::uint8_t> data = zv::sub(record, kDataAt, n);
  if (data.size() != n) return 0;
  std::memcpy(out.data(), data.data(), n);
  for (std::uint32_t at = 0; at < n; at += kEventSize)
    zv::write_le(std::span<std::uint8_t>(out), at + offsetof(EXT_ASYNC_EVENT, Payload.RSCN.host_no),
                 static_cast<std::uint32_t>(host_no));
  return n;
}

}  // namespace zv::fcdrv
