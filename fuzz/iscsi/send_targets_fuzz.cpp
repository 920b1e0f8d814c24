// What the low-level library answers to a SendTargets discovery: a
// bytes-returned word, a status word and entries in the work buffer,
// whatever they claim. The input is the output length (u16), the
// bytes-returned and status words (u32 each), then the bytes the library
// writes into the buffer it was given (never more than its length).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ildapi.h"

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

void check(bool ok) {
  if (!ok) std::abort();
}

std::uint32_t word_at(std::size_t at) {
  std::uint32_t v = 0;
  if (at + 4 <= g_size) std::memcpy(&v, g_data + at, 4);
  return v;
}

ILD_STATUS fake(ILD_HANDLE, ILD_PVOID, ILD_UINT32 out_length, ILD_UINT32* returned, ILD_UINT32* status, ILD_PVOID out) {
  *returned = word_at(2);
  *status = word_at(6);
  const std::size_t have = g_size > 10 ? g_size - 10 : 0;
  std::memcpy(out, g_data + 10, have < out_length ? have : out_length);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  g_data = data;
  g_size = size;
  g_DRVAPILibInitStatus = 1;
  g_DRVAPILIB_ptrs[ildif::kSlot_ILDSetInteractiveSendTarget] = reinterpret_cast<void*>(&fake);
  const std::uint32_t out_length = static_cast<std::uint32_t>(data[0] | data[1] << 8);
  std::vector<std::uint8_t> out(out_length + 1, 0xA5);
  std::uint8_t request[552] = {};
  std::uint32_t returned = 0, status = 0;
  IFILDSetInteractiveSendTarget(0, request, out_length, &returned, &status, out.data());
  // The caller's buffer is never written past its length.
  check(out[out_length] == 0xA5);
  return 0;
}
