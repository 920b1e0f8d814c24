// A boot-code file (any content): the header walk, the suitability check,
// the file validation, the three patch steps and the version scan must stay
// inside the bytes and end on every chain. The first byte picks the port model.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bootcode.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A file in memory, named through its descriptor.
struct MemFile {
  explicit MemFile(const char* name) : fd(memfd_create(name, 0)) { check(fd >= 0); }
  ~MemFile() { close(fd); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
  int fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::int32_t kModels[] = {0x4010, 0x4022, 0x4032, 0x8242};
  globalDevice[1].hbaModel = kModels[data[0] & 3];
  // An exact-size copy, so a read past the bytes is caught.
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  std::size_t at = 0;
  for (int n = 0; n < 64 && at < bytes.size(); ++n) {
    BOOTCODEHEADERVALS v{};
    std::uint8_t level = 0;
    if (!isdm::bootcode_header(std::span(bytes).subspan(at), &v, &level)) break;
    check(v.length > 0);
    (void)isdm::bootcode_suits(globalDevice[1].hbaModel, v, level, true, 1);
    char text[80];
    isdm::bootcode_version_text(std::span(bytes).subspan(at, std::min<std::size_t>(v.length, bytes.size() - at)),
                                text, sizeof text);
    check(std::strlen(text) < sizeof text);
    if ((v.indicator & isdm::kLastImage) != 0) break;
    at += v.length;
  }
  MemFile in("in"), out("out");
  check(write(in.fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  (void)zvutil_ValidateBootcodeHeader(1, in.path().c_str(), 0);
  (void)zvutil_modifyVendorID(1, in.path().c_str(), out.path().c_str(), 0x1234);
  (void)zvutil_modifyBoardModel(1, in.path().c_str(), out.path().c_str(), "ABC");
  (void)zvutil_modifyForNewBootcode(1, in.path().c_str(), out.path().c_str(), "ZVA4032C");
  (void)zvutil_bootCodeCheckSumFile(1, in.path().c_str(), static_cast<std::uint32_t>(bytes.size()));
  return 0;
}
