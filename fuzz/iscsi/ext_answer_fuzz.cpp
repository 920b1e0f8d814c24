// A driver's answers to an extended ioctl: whatever it writes back into the
// header (status, detail status, response length, vendor status words) on
// each attempt of the busy loop, and whether the ioctl itself fails. The
// input is the caller's response buffer size (u8), then per attempt one
// byte of ioctl result (odd: fails) and the 106 header bytes the driver
// writes back; the last answer repeats.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "osd.h"
#include "zv/devnode.h"

namespace {

constexpr std::size_t kAnswer = 1 + sizeof(ISCSI_EXT_IOCTL);

std::span<const std::uint8_t> g_input;
std::size_t g_next = 0;

void check(bool ok) {
  if (!ok) std::abort();
}

std::int32_t fake_open(std::int32_t, const char*, std::int32_t) { return 0; }
std::int32_t fake_close(std::int32_t) { return 0; }

std::int32_t fake_ioctl(std::int32_t, unsigned long, void* arg) {
  std::size_t answers = g_input.size() / kAnswer;
  if (answers == 0) return -EIO;
  std::size_t at = std::min(g_next++, answers - 1) * kAnswer;
  auto* ext = static_cast<ISCSI_EXT_IOCTL*>(arg);
  ISCSI_EXT_IOCTL sent;
  std::memcpy(&sent, ext, sizeof sent);
  std::memcpy(ext, g_input.data() + at + 1, sizeof *ext);
  // The driver writes results only; the buffers stay the caller's.
  ext->RequestAdr = sent.RequestAdr;
  ext->ResponseAdr = sent.ResponseAdr;
  return (g_input[at] & 1) != 0 ? -EIO : 0;
}

const zv_devnode_backend kBackend = {
    sizeof(zv_devnode_backend), fake_open, fake_close, fake_ioctl, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ZV_SLEEP_SCALE", "0", 1);
  zv::set_devnode_backend(&kBackend);
  OSD_Kernel2_4 = 1;
  OSD_Kernel64bit = 0;
  globalDevice[0].handle = zv::dev_open(zv::DevDir::kDev, "zva4xxx", 0);
  check(globalDevice[0].handle > 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::vector<std::uint8_t> response(data[0], 0xCC);
  g_input = std::span<const std::uint8_t>(data + 1, size - 1);
  g_next = 0;
  std::uint32_t returned = 0xFFFFFFFF, vendor = 0;
  SDMGT_STATUS rc = OSD_ioctl(0, 0xc06a7a03, 14, nullptr, 0, response.data(),
                              static_cast<std::uint32_t>(response.size()), &returned, 0, 0, 1, &vendor);
  // Never more attempts than the loop allows, and never a length past the buffer.
  check(g_next <= 30);
  check(returned <= response.size());
  check(rc == 0 || (rc & 0x20000000u) != 0 || static_cast<std::int32_t>(rc) < 0);
  check(vendor == 0 || (vendor >= 10 && vendor <= 13) || vendor == SDMGT_UNKNOWN);
  check(SDGetErrorStringiSCSI(rc) != nullptr);
  return 0;
}
