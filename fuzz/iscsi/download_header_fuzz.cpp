// A firmware download header or the first bytes of an option-ROM file (any
// content): every mode and port model reads only the header's bytes, and the
// reported version text always ends within its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fwupdate.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy of the 144 bytes an option-ROM read takes.
  std::vector<std::uint8_t> header(144, 0);
  std::memcpy(header.data(), data, size < header.size() ? size : header.size());
  static constexpr std::int32_t kModels[] = {0x4010, 0x4022, 0x4032, 0x4000};
  for (std::int32_t model : kModels) {
    globalDevice[1].hbaModel = model;
    for (std::int32_t mode = 0; mode <= 3; ++mode) {
      std::uint32_t id = 0;
      char version[32];
      std::memset(version, 0x7F, sizeof version);
      const SDMGT_STATUS rc = zvutil_ValidateDownloadHeader(1, header.data(), mode, &id, version);
      if (mode == 2 && rc == 0 && id != 0) check(std::memchr(version, 0, sizeof version) != nullptr);
    }
  }
  return 0;
}
