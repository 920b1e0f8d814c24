// A driver's answer to the event trace request: any status, any claimed
// length, any bytes. The input is the caller's buffer size (u32, at most
// 0x50000), the driver status (u8), the length it claims (u32), then the
// first bytes of its buffer (the rest zero).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdmapi.h"
#include "zv/bytes.h"
#include "diag/zv_api_board.h"
#include "standin_driver.h"

namespace {

constexpr std::uint32_t kMaxCapacity = 0x50000;

struct Answer {
  std::uint8_t status = 0;
  std::uint32_t length = 0;
  std::span<const std::uint8_t> bytes;
};
Answer g_answer;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

bool standin_answer(std::uint64_t id, void* record) {
  if (id != ZV_GET_FCET_DUMP) return false;
  auto* r = static_cast<zv_get_fcet_dump_cb*>(record);
  r->status = g_answer.status;
  r->response_length = g_answer.length;
  std::memcpy(r->response_buffer, g_answer.bytes.data(),
              std::min<std::size_t>(g_answer.bytes.size(), sizeof r->response_buffer));
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv::Reader in(std::span<const std::uint8_t>(data, size));
  const std::uint32_t capacity = in.u32le() % (kMaxCapacity + 1);
  g_answer.status = in.u8();
  g_answer.length = in.u32le();
  if (!in.ok()) return 0;
  g_answer.bytes = in.bytes(in.left());

  std::vector<std::uint8_t> buf(capacity == 0 ? 1 : capacity, 0xEE);
  std::uint32_t got = capacity;
  const SDMGT_STATUS rc = SDGetTraceBuffer(standin_port(0x2532), buf.data(), &got);
  const std::uint32_t held = std::min<std::uint32_t>(g_answer.length, FCET_DUMP_SIZE);
  if (rc == SDMGT_NONE) {
    check(g_answer.status == 0 && got == capacity && held <= capacity);
    for (std::uint32_t i = 0; i < held; ++i)
      check(buf[i] == (i < g_answer.bytes.size() ? g_answer.bytes[i] : 0));
    for (std::uint32_t i = held; i < capacity; ++i) check(buf[i] == 0xEE);
  } else if (rc == SDMGT_BUFFER_TOO_SMALL) {
    check(got == SDMGT_FCE_TRACE_BUFSIZE || (got == held && held > capacity) || (g_answer.status == 16 && got == capacity));
  }
  return 0;
}
