// What discovery reads from outside: the sysfs "dev" text of a driver, the
// 64-byte operating-system device name the driver answers (possibly
// unterminated), and iSNS attribute lists walked with their own lengths.
// The first input byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "zvutil.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0] % 3;
  ++data;
  --size;
  if (pick == 0) {
    // Up to 80 bytes, as read from sysfs.
    const std::size_t n = size < 80 ? size : 80;
    unsigned major = 0, minor = 0;
    if (isdm::parse_dev_numbers(std::string_view(reinterpret_cast<const char*>(data), n), &major, &minor))
      check(n >= 3);
  } else if (pick == 1) {
    // The driver's 64 bytes, terminated or not, into a short destination.
    char name[64];
    std::memset(name, 'x', sizeof name);
    std::memcpy(name, data, size < sizeof name ? size : sizeof name);
    char dest[30];
    check(zvutil_ExtractHostDevice(name, sizeof dest, dest) == 0);
    check(std::memchr(dest, '\0', sizeof dest) != nullptr);
  } else {
    // An attribute list in a buffer of its own size: the walk never leaves it.
    std::vector<std::uint8_t> list(data, data + size);
    const std::uint8_t* end = list.data() + list.size();
    const std::uint8_t* at = list.data();
    while (VALIDATE_ATTR(at, end) == 1) {
      const std::uint8_t* next = NEXT_ATTR(at);
      check(next > at && next <= end);
      at = next;
    }
  }
  return 0;
}
