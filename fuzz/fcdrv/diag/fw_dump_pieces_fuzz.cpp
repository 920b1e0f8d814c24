// A driver's answers to the pieces of a firmware dump, any sequence of
// them. The input is the caller's buffer size (u32, at most 2 MiB; the top
// bit asks with no buffer), then per piece the driver status (u8), the
// complete length and the piece length it claims (u32 each); a request past
// the last piece is answered with an error. The bytes a piece brings follow
// from their place in the dump, so whatever the library assembles can be
// checked.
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

constexpr std::size_t kPieceBytes = 9;
constexpr std::uint32_t kMaxCapacity = 0x200000;

zv::Reader* g_pieces = nullptr;

void check(bool ok) {
  if (!ok) std::abort();
}

std::uint8_t dump_byte(std::size_t at) { return static_cast<std::uint8_t>(at * 13 + 5); }

void answer(zv_fw_dump_op_cb& r) {
  if (g_pieces == nullptr || g_pieces->left() < kPieceBytes) {
    r.status = 1;
    return;
  }
  r.status = g_pieces->u8();
  const std::uint32_t complete = g_pieces->u32le();
  const std::uint32_t length = g_pieces->u32le();
  const std::uint32_t written = length < sizeof r.fw_dump.buffer ? length : sizeof r.fw_dump.buffer;
  for (std::uint32_t i = 0; i < written; ++i) r.fw_dump.buffer[i] = dump_byte(std::size_t{r.fw_dump.offset} + i);
  r.fw_dump.complete_length = complete;
  r.fw_dump.length = length;
}

}  // namespace

bool standin_answer(std::uint64_t id, void* record) {
  if (id != ZV_FW_DUMP_OP) return false;
  answer(*static_cast<zv_fw_dump_op_cb*>(record));
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zv::Reader in(std::span<const std::uint8_t>(data, size));
  const std::uint32_t head = in.u32le();
  if (!in.ok()) return 0;
  const bool no_buffer = (head & 0x80000000u) != 0;
  const std::uint32_t capacity = (head & 0x7FFFFFFFu) % (kMaxCapacity + 1);
  g_pieces = &in;
  // Exactly the caller's size, so a write past it is caught.
  std::vector<std::uint8_t> buf(capacity);
  std::uint32_t got = capacity;
  const SDMGT_STATUS rc = SDGetFwDump(standin_port(0x2071), 0, no_buffer || capacity == 0 ? nullptr : buf.data(), &got);
  g_pieces = nullptr;
  if (rc == SDMGT_NONE) {
    check(!no_buffer && got != 0 && got <= capacity);
    for (std::uint32_t i = 0; i < got; ++i) check(buf[i] == dump_byte(i));
  } else if (rc != SDMGT_BUFFER_TOO_SMALL) {
    check(got == capacity);
  }
  return 0;
}
