// Statistics blocks as the driver answers them: every request of a
// statistics call gets the input's bytes in its response buffer (shorter or
// longer than the block, with any response length claimed) and a status
// from the input's first byte; each record must stay within its bytes.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "osd.h"
#include "sdstats.h"
#include "fake_port.h"
#include "zv/devnode.h"

namespace {

std::span<const std::uint8_t> g_input;

void check(bool ok) {
  if (!ok) std::abort();
}

std::int32_t fake_open(std::int32_t, const char*, std::int32_t) { return 0; }
std::int32_t fake_close(std::int32_t) { return 0; }

std::int32_t fake_ioctl(std::int32_t, unsigned long, void* arg) {
  auto* ext = reinterpret_cast<std::uint8_t*>(arg);
  std::uint64_t adr = 0;
  std::uint32_t room = 0;
  std::memcpy(&adr, ext + offsetof(ISCSI_EXT_IOCTL, ResponseAdr), sizeof adr);
  std::memcpy(&room, ext + offsetof(ISCSI_EXT_IOCTL, ResponseLen), sizeof room);
  if (adr != 0 && g_input.size() > 5) {
    auto* out = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(adr));
    std::memcpy(out, g_input.data() + 5, std::min<std::size_t>(room, g_input.size() - 5));
  }
  // Status 0 mostly, now and then one the layer translates.
  const std::uint32_t status = !g_input.empty() && g_input[0] > 240 ? g_input[0] & 0x1F : 0;
  std::uint32_t claimed = 0;
  if (g_input.size() >= 5) std::memcpy(&claimed, g_input.data() + 1, sizeof claimed);
  std::memcpy(ext + offsetof(ISCSI_EXT_IOCTL, Status), &status, sizeof status);
  std::memcpy(ext + offsetof(ISCSI_EXT_IOCTL, ResponseLen), &claimed, sizeof claimed);
  return 0;
}

const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), fake_open, fake_close, fake_ioctl, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  iscsi_fuzz::open_fake_port(kBackend);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_input = std::span<const std::uint8_t>(data, size);
  for (std::int32_t model : {0x4010, 0x4022, 0x4032, 0x8242}) {
    globalDevice[0].hbaModel = model;
    STATISTICSISCSI g;
    STATISTICSISCSIEXT x;
    STATISTICSISCSI4032 f;
    STATISTICSISCSI8242 e;
    std::memset(&g, 0xAB, sizeof g);
    std::memset(&x, 0xAB, sizeof x);
    std::memset(&f, 0xAB, sizeof f);
    SDGetStatisticsiSCSI(0, &g);
    SDGetStatisticsiSCSIExtend(0, &x);
    SDGetStatisticsiSCSI4032(0, &f);
    SDGetStatisticsiSCSI8242(0, &e);
    // What the records do not carry keeps the caller's bytes.
    check(g.Reserved[9] == 0xABABABABABABABABull && x.Reserved[48] == 0xABABABABABABABABull);
    check(f.Reserved[7] == 0xAB);
    std::vector<std::uint8_t> block(1048);
    zvutil_GetStatisticsPassthru(0, 0, block.data());
  }
  return 0;
}
