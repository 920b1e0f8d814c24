// The ELS echo test's reading of each answer: any run of driver statuses and
// response sizes, added to a record that may hold anything on entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "uapi/fc/fc_diag.h"

namespace {

std::uint32_t word(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZUAPI_ElsEchoTestResult r;
  const std::size_t start = size < sizeof r ? size : sizeof r;
  std::memset(&r, 0xA5, sizeof r);
  std::memcpy(&r, data, start);
  const std::uint32_t sentBefore = r.FrameSent;
  const std::uint32_t receivedBefore = r.FrameReceived;
  std::uint32_t answers = 0, good = 0;
  for (std::size_t at = start; at + 8 <= size; at += 8) {
    const std::uint32_t status = word(data + at);
    fc_diag::count_echo(&r, status, word(data + at + 4));
    ++answers;
    if (status == 0) ++good;
    if (r.ElsEchoTestStatus != 0 && r.ElsEchoTestStatus != 196 && r.ElsEchoTestStatus != 197) std::abort();
  }
  if (r.FrameSent != sentBefore + answers || r.FrameReceived != receivedBefore + good) std::abort();
  if (answers > 0 && strnlen(r.ElsEchoTestMessage, sizeof r.ElsEchoTestMessage) == sizeof r.ElsEchoTestMessage)
    std::abort();
  return 0;
}
