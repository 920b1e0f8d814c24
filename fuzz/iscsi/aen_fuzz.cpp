// The AEN read path against what other parties write: the driver's Get AEN
// answer (any length claimed, any records) and the shared AEN map, which
// other processes write (version, notice count, write index, generation,
// user slots). The input is 64 bytes of map and port fields, then the
// length the driver claims (u32) and the bytes it answers.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "osd.h"
#include "sdaen.h"
#include "fake_port.h"
#include "zv/devnode.h"

namespace {

// A view into the current input, not a copy, so it is good only for the run that set it.
std::span<const std::uint8_t> g_answer;
std::uint32_t g_claimed = 0;

void check(bool ok) {
  if (!ok) std::abort();
}

std::int32_t fake_open(std::int32_t, const char*, std::int32_t) { return 0; }
std::int32_t fake_close(std::int32_t) { return 0; }

// Answers each request alike, whatever its code: copy the input's bytes out, report status 0 and
// put the claimed length in ResponseLen. That field carries the caller's room on entry, so it has
// to be read before it is overwritten.
std::int32_t fake_ioctl(std::int32_t, unsigned long, void* arg) {
  auto* ext = static_cast<ISCSI_EXT_IOCTL*>(arg);
  std::uint64_t adr = 0;
  std::uint32_t room = 0;
  std::memcpy(&adr, reinterpret_cast<std::uint8_t*>(ext) + offsetof(ISCSI_EXT_IOCTL, ResponseAdr), sizeof adr);
  std::memcpy(&room, reinterpret_cast<std::uint8_t*>(ext) + offsetof(ISCSI_EXT_IOCTL, ResponseLen), sizeof room);
  if (adr != 0) {
    auto* out = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(adr));
    // Bounded by both sides: room 100 with a 40-byte answer copies 40, and the rest of the buffer
    // keeps what it held even if g_claimed says more.
    std::memcpy(out, g_answer.data(), std::min<std::size_t>(room, g_answer.size()));
  }
  const std::uint32_t zero = 0;
  std::memcpy(reinterpret_cast<std::uint8_t*>(ext) + offsetof(ISCSI_EXT_IOCTL, Status), &zero, sizeof zero);
  std::memcpy(reinterpret_cast<std::uint8_t*>(ext) + offsetof(ISCSI_EXT_IOCTL, ResponseLen), &g_claimed,
              sizeof g_claimed);
  return 0;
}

const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), fake_open, fake_close, fake_ioctl, nullptr, nullptr, nullptr, nullptr,
};

template <typename T>
T take(const std::uint8_t* p, std::size_t at) {
  T v;
  std::memcpy(&v, p + at, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  iscsi_fuzz::open_fake_port(kBackend);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 64 bytes of fields plus the 4-byte length; at exactly 68 the answer is empty.
  if (size < 68) return 0;
  auto map = std::make_unique<SDMGT_AEN_MAP>();
  std::memset(map.get(), 0, sizeof *map);
  map->Version = data[0];
  map->NoticeCount = data[1];
  map->WriteIndex = take<std::uint32_t>(data, 2);
  map->Generation = take<std::uint32_t>(data, 6);
  map->UserCount = take<std::uint32_t>(data, 10);
  for (int u = 0; u < 10; ++u) {
    map->Users[u].UserId = static_cast<std::int8_t>(data[14 + u]);
    map->Users[u].PollInterval = take<std::int32_t>(data, 24) ^ u;
    // Added as unsigned, so a time near the top of the range wraps instead of overflowing a signed
    // value.
    map->Users[u].LastRead.time = static_cast<std::int32_t>(take<std::uint32_t>(data, 28) + static_cast<std::uint32_t>(u));
  }
  SDMGT_DEVICE_ENTRY& e = globalDevice[0];
  e.aenMap = map.get();
  e.localInstanceID = take<std::int32_t>(data, 32);
  e.aenGeneration = take<std::int32_t>(data, 36);
  e.aenReadIndex = take<std::int32_t>(data, 40);
  e.aenOutOfSync = data[44] & 1;
  e.aenNoticeTime.time = take<std::int32_t>(data, 45);
  e.aenValidTime.time = (data[49] & 1) != 0 ? take<std::int32_t>(data, 50) : 0;
  // Nine bits, 0 to 511: bytes 0xFF and 1 give 255 + 256 = 511.
  const std::uint32_t capacity = data[54] | (data[55] & 1u) << 8;
  const bool clean_self = (data[56] & 1) != 0;
  g_claimed = take<std::uint32_t>(data, 64);
  g_answer = std::span<const std::uint8_t>(data + 68, size - 68);

  // The spare record keeps the pointer valid at capacity 0, where a count of 1 is accepted below.
  std::vector<SDMGT_AEN_RECORD> out(capacity + 1);
  // Nothing is reset between rounds, so the second read starts from the map and device entry as
  // the first left them.
  for (int round = 0; round < 2; ++round) {
    std::uint32_t count = 0;
    std::int32_t more = 0;
    const SDMGT_STATUS rc = SDGetAeniSCSI(0, out.data(), capacity, &count, &more);
    if (rc == SDMGT_NONE || rc == SDMGT_BUFFER_TOO_SMALL) check(count <= capacity || (capacity == 0 && count <= 1));
    check(more == 0 || more == 1);
  }
  zvutil_CleanUpQueue(0, clean_self ? 1 : 0);
  // The input may set any 32-bit UserCount; after the clean-up it must fit the ten slots filled
  // above.
  check(map->UserCount <= 10);
  // The device entry is global and outlives the map, which is freed on return.
  e.aenMap = nullptr;
  return 0;
}
