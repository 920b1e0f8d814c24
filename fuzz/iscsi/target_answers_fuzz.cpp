// What targets and iSNS servers answer during discovery: a SendTargets
// key=value answer, an iSNS attribute answer in the driver's buffer, and the
// address texts inside them. The first input byte picks the reader; the
// rest is the answer as it came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "targets.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0] % 4;
  ++data;
  --size;
  if (pick == 0) {
    // The text in a buffer of its own size; records never pass the capacity.
    std::vector<std::uint8_t> text(data, data + size);
    const std::uint32_t capacity = size % 5;
    std::vector<SENDTARGETENTRYISCSI> out(capacity + 1);
    std::memset(out.data(), 0xA5, out.size() * sizeof out[0]);
    std::uint32_t count = capacity, found = 0;
    ISCSIIPADDR dflt{};
    const SDMGT_STATUS rc = zvutil_ParseTextCommandPDU(0, out.data(), text.data(),
                                                       static_cast<std::uint32_t>(text.size()), &count, 3260, dflt,
                                                       &found);
    check(count <= capacity && count <= found);
    check((rc == SDMGT_BUFFER_TOO_SMALL) == (found > capacity) || rc == SDMGT_UNKNOWN);
    check(rc == 0 || rc == SDMGT_BUFFER_TOO_SMALL || rc == SDMGT_UNKNOWN);
    check(static_cast<std::uint8_t>(out[capacity].iscsiname[0]) == 0xA5);
    for (std::uint32_t i = 0; i < count; ++i) check(std::memchr(out[i].iscsiname, 0, 256) != nullptr);
  } else if (pick == 1) {
    // The PDU from byte 288 of the driver's buffer; the usable length is
    // the driver's claim, whatever it is.
    std::vector<std::uint8_t> buffer(isdm::kIsnsBufferSize, 0);
    const std::size_t n = size < buffer.size() - isdm::kIsnsPduAt ? size : buffer.size() - isdm::kIsnsPduAt;
    std::memcpy(buffer.data() + isdm::kIsnsPduAt, data, n);
    std::vector<ISNSTARGETISCSI> out(3);
    std::memset(out.data(), 0xA5, out.size() * sizeof out[0]);
    ISNSTARGETISCSI* cursor = out.data();
    std::uint32_t count = 0;
    const std::uint32_t usable = static_cast<std::uint32_t>(isdm::kIsnsPduAt + n + (size % 7) * 1000);
    zvutil_parseiSNSBuffer(0, &cursor, buffer.data(), &count, 2, usable);
    check(cursor >= out.data() && cursor <= out.data() + 2 && cursor - out.data() == (count < 2 ? count : 2));
    check(out[2].PortalCount == 0xA5A5A5A5u);
    for (int i = 0; i < 2; ++i)
      if (out[i].PortalCount == 1) check(std::memchr(out[i].iSCSIName, 0, 256) != nullptr);
  } else if (pick == 2) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::uint8_t out[17];
    out[16] = 0xA5;
    zvutil_inet6_addr(text.c_str(), out);
    check(out[16] == 0xA5);
  } else {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::uint8_t out[5];
    out[4] = 0xA5;
    check(zvutil_parseIPAddress(text.data(), out, 4) <= 4);
    check(out[4] == 0xA5);
  }
  return 0;
}
