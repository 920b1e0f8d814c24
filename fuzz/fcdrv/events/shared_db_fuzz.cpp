// The shared database as another process or whoever wrote the file may have
// left it: any instance flags, any queue indexes, any entries. The input is
// the eight flag words, eight (head, tail) pairs, then bytes spread over the
// eight queues' first entries. Every operation must stay inside the image
// and leave indexes in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zv/bytes.h"
#include "events/zv_api_db.h"

namespace {

constexpr std::size_t kQueue = sizeof(zvapi_hbaptevq_t);

void check(bool ok) {
  if (!ok) std::abort();
}

std::size_t queue_at(std::uint32_t inst) { return offsetof(zvapi_shared_t, hbaptevq) + inst * kQueue; }

// A queue that was used has its indexes in range, whatever it held before.
void check_indexes(const zv::fcdrv::SharedDb& db, std::uint32_t i) {
  check(db.head(i) < EXT_DEF_MAX_AEN_QUEUE);
  check(db.tail(i) <= EXT_DEF_MAX_AEN_QUEUE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  std::vector<std::uint8_t> image(ZV_SHARED_DB_SIZE, 0);
  std::span<std::uint8_t> img(image);
  zv::Reader r(in);
  for (std::uint32_t i = 0; i < ZV_MAX_LIB_INSTANCES && r.left() >= 4; ++i)
    zv::write_le(img, 4 * i, r.u32le());
  for (std::uint32_t i = 0; i < ZV_MAX_LIB_INSTANCES && r.left() >= 4; ++i) {
    zv::write_le(img, queue_at(i) + offsetof(zvapi_hbaptevq_t, q_head), r.u16le());
    zv::write_le(img, queue_at(i) + offsetof(zvapi_hbaptevq_t, q_tail), r.u16le());
  }
  std::span<const std::uint8_t> rest = r.bytes(r.left());
  const std::size_t share = rest.size() / ZV_MAX_LIB_INSTANCES;
  for (std::uint32_t i = 0; i < ZV_MAX_LIB_INSTANCES && share > 0; ++i)
    std::memcpy(image.data() + queue_at(i), rest.data() + i * share, share < kQueue - 20 ? share : kQueue - 20);

  zv::fcdrv::SharedDb db(img);
  bool recycled = false;
  std::uint8_t inst = db.assign_instance(recycled);
  check(inst < ZV_MAX_LIB_INSTANCES);
  check((db.flags(inst) & (LIBINST_ASSIGNED | LIBINST_INSTANCE_EXIST)) == (LIBINST_ASSIGNED | LIBINST_INSTANCE_EXIST));

  std::uint8_t ev[sizeof(EXT_ASYNC_EVENT)] = {0x11, 0x80};
  std::vector<std::uint8_t> out(EXT_DEF_MAX_AEN_PER_PORT * sizeof(EXT_ASYNC_EVENT));
  for (std::uint32_t i = 0; i < ZV_MAX_LIB_INSTANCES; ++i) {
    std::uint32_t host_no = i % 3;
    ev[8] = static_cast<std::uint8_t>(host_no);
    db.deliver(i, std::span<const std::uint8_t, sizeof ev>(ev));
    check_indexes(db, i);
    std::uint32_t max = 1 + i * 9;
    std::uint32_t n = db.drain(i, host_no, out, max);
    check(n <= max && n <= EXT_DEF_MAX_AEN_PER_PORT);
    for (std::uint32_t k = 0; k < n; ++k) {
      std::uint32_t code = 0, owner = 0;
      check(zv::read_u32_le(out, k * 16, code) && zv::read_u32_le(out, k * 16 + 8, owner));
      check(code != 0 && owner == host_no);
    }
    db.compact(i);
    check_indexes(db, i);
  }
  db.release_instance(inst);
  check((db.flags(inst) & (LIBINST_ASSIGNED | LIBINST_INSTANCE_EXIST)) == 0);
  return 0;
}
