// The database image, byte by byte: the instance table and the event queues.
#include <cstring>

#include "zv/bytes.h"
#include "events/zv_api_db.h"

namespace zv::fcdrv {
namespace {

// Keeps the eight-instance table and the event queues of a database image, addressing each by
// computed byte offsets. Assigning or releasing an instance changes its flag bits and zeroes its
// queue. deliver fills entries at the tail, drain frees matching entries wherever they lie, and
// squeeze closes the gaps so that space can be used again. Those three share one convention: an
// entry with event code 0 is free, so an all-zero queue is an empty one. The queue walks rely on
// usable having checked the instance number, the image size and both indexes first.
constexpr std::size_t kEntry = sizeof(EXT_ASYNC_EVENT);
constexpr std::size_t kQueue = sizeof(zvapi_hbaptevq_t);
constexpr std::size_t kHostNoAt = offsetof(EXT_ASYNC_EVENT, Payload.RSCN.host_no);
constexpr std::uint32_t kEntries = EXT_DEF_MAX_AEN_QUEUE;

}  // namespace

// An instance number of 8 or more reads as 0, so it looks like an instance neither in use nor
// assigned.
std::uint32_t SharedDb::flags(std::uint32_t inst) const {
  std::uint32_t v = 0;
  if (inst < ZV_MAX_LIB_INSTANCES) zv::read_u32_le(b_, offsetof(zvapi_shared_t, libinst_flags) + 4 * inst, v);
  return v;
}

void SharedDb::set_flags(std::uint32_t inst, std::uint32_t flags) {
  if (inst < ZV_MAX_LIB_INSTANCES) zv::write_le(b_, offsetof(zvapi_shared_t, libinst_flags) + 4 * inst, flags);
}

std::uint8_t SharedDb::assign_instance(bool& recycled) {
  recycled = false;
  std::uint32_t inst = 0;
  while (inst < ZV_MAX_LIB_INSTANCES && (flags(inst) & LIBINST_ASSIGNED) != 0) ++inst;
  // Only the assigned bit of 1 to 7 is dropped below. Their in-use bit and queues stay, so a
  // process still running under such a number keeps getting events until the number is handed out
  // again.
  if (inst == ZV_MAX_LIB_INSTANCES) {
    // Processes that ended without giving their instance back keep it
    // marked; the ninth assignment starts the numbers over.
    for (std::uint32_t i = 1; i < ZV_MAX_LIB_INSTANCES; ++i) set_flags(i, flags(i) & ~LIBINST_ASSIGNED);
    inst = 0;
    recycled = true;
  }
  // The other flag bits survive: 0x02 becomes 0x07 here, and release_instance turns 0x07 back into
  // 0x02.
  set_flags(inst, flags(inst) | LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED);
  clear_queue(inst);
  return static_cast<std::uint8_t>(inst);
}

void SharedDb::release_instance(std::uint32_t inst) {
  set_flags(inst, flags(inst) & ~(LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED));
  clear_queue(inst);
}

// Instance 1 starts at 32 + 16404 = 16436, and its entry 2 at 16436 + 2 * 16 = 16468. Neither this
// nor entry_at checks a range.
std::size_t SharedDb::queue_at(std::uint32_t inst) const { return offsetof(zvapi_shared_t, hbaptevq) + inst * kQueue; }

std::size_t SharedDb::entry_at(std::uint32_t inst, std::uint32_t entry) const {
  return queue_at(inst) + entry * kEntry;
}

std::uint32_t SharedDb::code_of(std::uint32_t inst, std::uint32_t entry) const {
  std::uint32_t code = 0;
  zv::read_u32_le(b_, entry_at(inst, entry), code);
  return code;
}

std::uint16_t SharedDb::head(std::uint32_t inst) const {
  std::uint16_t v = 0;
  zv::read_u16_le(b_, queue_at(inst) + offsetof(zvapi_hbaptevq_t, q_head), v);
  return v;
}

std::uint16_t SharedDb::tail(std::uint32_t inst) const {
  std::uint16_t v = 0;
  zv::read_u16_le(b_, queue_at(inst) + offsetof(zvapi_hbaptevq_t, q_tail), v);
  return v;
}

void SharedDb::set_head(std::uint32_t inst, std::uint16_t v) {
  zv::write_le(b_, queue_at(inst) + offsetof(zvapi_hbaptevq_t, q_head), v);
}

void SharedDb::set_tail(std::uint32_t inst, std::uint16_t v) {
  zv::write_le(b_, queue_at(inst) + offsetof(zvapi_hbaptevq_t, q_tail), v);
}

void SharedDb::clear_queue(std::uint32_t inst) {
  if (inst >= ZV_MAX_LIB_INSTANCES || !zv::in_bounds(b_.size(), queue_at(inst), kQueue)) return;
  std::memset(b_.data() + queue_at(inst), 0, kQueue);
}

// The two limits differ on purpose: tail 1024 is the valid mark of a full queue, while a head of
// 1024 names no entry.
bool SharedDb::usable(std::uint32_t inst) {
  if (inst >= ZV_MAX_LIB_INSTANCES || b_.size() < ZV_SHARED_DB_SIZE) return false;
  // An index out of range would send the walks past the queue: whatever
  // wrote it, the queue cannot be trusted.
  if (head(inst) >= kEntries || tail(inst) > kEntries) clear_queue(inst);
  return true;
}

// Keeps the order of the used entries. With entries 0, 1, 3 and 5 in use, entry 3 moves to 2 and
// entry 5 to 3, and 4 is returned.
std::uint32_t SharedDb::squeeze(std::uint32_t inst) {
  std::uint32_t free_at = 0;
  while (free_at < kEntries && code_of(inst, free_at) != 0) ++free_at;
  if (free_at == kEntries) return kEntries;
  std::uint32_t next = free_at;
  for (std::uint32_t e = free_at + 1; e < kEntries; ++e) {
    if (code_of(inst, e) == 0) continue;
    std::memmove(b_.data() + entry_at(inst, next), b_.data() + entry_at(inst, e), kEntry);
    // The source must be freed after the copy, or the event would be in the queue twice. The
    // target always lies below e, so this never wipes the entry just moved.
    std::memset(b_.data() + entry_at(inst, e), 0, kEntry);
    ++next;
  }
  return next;
}

void SharedDb::compact(std::uint32_t inst) {
  if (!usable(inst)) return;
  std::uint32_t used = squeeze(inst);
  // The next event goes right behind the used entries.
  if (used < kEntries) set_tail(inst, static_cast<std::uint16_t>(used));
}

void SharedDb::deliver(std::uint32_t inst, std::span<const std::uint8_t, sizeof(EXT_ASYNC_EVENT)> event) {
  if (!usable(inst)) return;
  std::uint32_t at = tail(inst);
  // Entries freed below the tail are not reused until the tail reaches 1024; only then is the
  // queue squeezed.
  if (at == kEntries) {
    std::uint32_t used = squeeze(inst);
    at = used < kEntries ? used : 0;  // no free entry: overwrite from the start
  }
  std::memcpy(b_.data() + entry_at(inst, at), event.data(), kEntry);
  // The entry index is at most 1023 here, so the tail never passes 1024.
  set_tail(inst, static_cast<std::uint16_t>(at + 1));
}

std::uint32_t SharedDb::drain(std::uint32_t inst, std::uint64_t host_no, std::span<std::uint8_t> out,
                              std::uint32_t max) {
  if (!usable(inst)) return 0;
  if (max > out.size() / kEntry) max = static_cast<std::uint32_t>(out.size() / kEntry);
  std::uint32_t taken = 0;
  // Events carry the low 32 bits of the host number; a port whose number
  // does not fit has none.
  if (host_no <= 0xFFFFFFFFu) {
    // The walk runs to the end of the queue and not to the tail: once a full queue is overwritten
    // from its start, used entries also lie behind the tail.
    for (std::uint32_t e = head(inst); e < kEntries && taken < max; ++e) {
      std::uint32_t owner = 0;
      zv::read_u32_le(b_, entry_at(inst, e) + kHostNoAt, owner);
      if (code_of(inst, e) == 0 || owner != host_no) continue;
      std::memcpy(out.data() + taken * kEntry, b_.data() + entry_at(inst, e), kEntry);
      std::memset(b_.data() + entry_at(inst, e), 0, kEntry);
      ++taken;
    }
  }
  // Events left behind, whether for other ports or beyond max, may lie anywhere in the queue, so
  // the next drain has to start from entry 0.
  set_head(inst, 0);
  return taken;
}

}  // namespace zv::fcdrv
