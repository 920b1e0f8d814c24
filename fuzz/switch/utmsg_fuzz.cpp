// Reply frames from a switch: the header accessors, the error-flag check and
// the checksum read only the bytes received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zsw_utmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size heap copy, so a read past the end is caught.
  std::vector<std::uint8_t> frame(data, data + size);
  const int n = static_cast<int>(size > 4096 ? 4096 : size);
  std::uint8_t* p = frame.empty() ? nullptr : frame.data();
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  ZSW_FCADDR_T addr{};
  zsw_umGetCommand(p, n, &u16);
  zsw_umGetLength(p, n, &u16);
  zsw_umGetSequenceNo(p, n, &u32);
  zsw_umGetFCAddr(p, n, &addr);
  zsw_umGetErrorFlag(p, n, &u16);
  zsw_umVerifyChksum(p, n);
  if (n >= 16) {
    const ZSW_RESULT_T rc = zsw_umCheckHeader1(p, size & 1 ? ZSW_TRUE : ZSW_FALSE);
    if (rc != 0 && (rc < 80 || rc > 87) && rc != 34 && rc != 194) std::abort();
    zsw_umIsRoutingError(p);
  }
  return 0;
}
