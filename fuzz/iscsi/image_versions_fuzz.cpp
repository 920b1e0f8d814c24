// What an image file or a port's boot region holds (any content): the
// first-generation signature and version text of each port model, and the
// walk of the boot region's expansion-ROM chain, which reads only the bytes
// it was given and leaves every text terminated within its slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sdupdate.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x20000) return 0;
  // An exact-size copy: a read past the input is caught.
  const auto n = static_cast<std::uint32_t>(size);
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[n == 0 ? 1 : n]);
  if (n != 0) std::memcpy(bytes.get(), data, n);

  static constexpr std::uint32_t kModels[] = {0x4010, 0x4022, 0x4032};
  for (std::uint32_t model : kModels) {
    ISDM_FILE_IMAGE_VERSION v;
    std::memset(&v, 0x7F, sizeof v);
    if (isdm::first_gen_file_version(model, bytes.get(), n, &v) == SDMGT_NONE) {
      check(n >= 108);
      check(std::memcmp(v.FirmwareVersion + 11, "00000", 5) == 0);
    } else {
      check(v.FirmwareVersion[0] == 0x7F);
    }
  }

  ISDM_BOOT_VERSIONS boot;
  std::memset(&boot, 0, sizeof boot);
  std::memcpy(boot.BIOS, "NA", 2), std::memcpy(boot.FCode, "NA", 2), std::memcpy(boot.EFI, "NA", 2);
  const SDMGT_STATUS rc = isdm::boot_chain_versions(0, bytes.get(), n, &boot);
  check(rc == SDMGT_NONE || rc == SDMGT_UNKNOWN);
  for (const char* text : {boot.BIOS, boot.FCode, boot.EFI}) check(std::memchr(text, 0, 16) != nullptr);
  return 0;
}
