// A driver's answer to an event fetch: any response_length, any entries.
// The input is the fetch record from its start (host number, then
// response_length, then the events); the rest of the record is zero. What
// one fetch hands over is then queued and drained as the event thread and
// SDGetAen do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zv/bytes.h"
#include "events/zv_api_db.h"
#include "events/zv_event.h"
#include "events/zv_aen.h"

namespace {

constexpr std::size_t kRecordSize = 262158;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> record(kRecordSize, 0);
  std::memcpy(record.data(), data, size < kRecordSize ? size : kRecordSize);
  std::uint64_t host_no = 0;
  zv::read_u64_le(record, 0, host_no);

  std::vector<std::uint8_t> events(ZV_AEN_BUF_SIZE, 0xA5);
  std::uint32_t n = zv::fcdrv::take_aen_answer(record, host_no,
                                               std::span<std::uint8_t, ZV_AEN_BUF_SIZE>(events.data(), ZV_AEN_BUF_SIZE));
  check(n <= ZV_AEN_BUF_SIZE && n % sizeof(EXT_ASYNC_EVENT) == 0);

  std::vector<std::uint8_t> image(ZV_SHARED_DB_SIZE, 0);
  zv::fcdrv::SharedDb db(image);
  for (std::uint32_t at = 0; at < n; at += sizeof(EXT_ASYNC_EVENT)) {
    std::uint32_t owner = 0;
    check(zv::read_u32_le(events, at + 8, owner) && owner == static_cast<std::uint32_t>(host_no));
    db.deliver(0, std::span<const std::uint8_t, sizeof(EXT_ASYNC_EVENT)>(events.data() + at, sizeof(EXT_ASYNC_EVENT)));
  }
  std::vector<std::uint8_t> out(ZV_AEN_BUF_SIZE);
  std::uint32_t drained = db.drain(0, host_no, out, EXT_DEF_MAX_AEN_PER_PORT);
  check(drained <= n / sizeof(EXT_ASYNC_EVENT));
  for (std::uint32_t k = 0; k < drained; ++k) {
    std::uint32_t code = 0;
    check(zv::read_u32_le(out, k * 16, code) && code != 0);
    std::uint32_t api = zv::fcdrv::aen_api_code(code);
    check(api <= 8);
  }
  return 0;
}
