// A VPD image as read from flash (1024 bytes, any content): the tag checks,
// the checksum, every keyword lookup, the record append and the package
// version must stay inside the image and the value buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zvutil.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t image[1024];
  std::memset(image, 0, sizeof image);
  std::memcpy(image, data, size < sizeof image ? size : sizeof image);
  std::uint32_t end = 0;
  (void)VerifyVpdStartTag(image, sizeof image);
  (void)VerifyVpdEndTag(sizeof image, &end, image);
  check(end < sizeof image);
  (void)VerifyVpdChecksum(image, sizeof image);
  (void)isBlankVpd(image, sizeof image);
  static constexpr const char* kKeys[] = {"PN", "SN", "EC", "MN", "RV", "V1", "VA", "VV", "RM"};
  for (const char* k : kKeys) {
    char value[32];
    std::uint32_t offset = 0;
    if (GetVpdFieldFromBuf(image, sizeof image, k, value, &offset) == 0) check(offset >= 3 && offset <= sizeof image);
  }
  // Short buffers: a field never reads past its buffer's length.
  for (std::uint32_t n : {0u, 1u, 3u, 5u, 40u}) {
    char value[32];
    std::uint32_t offset = 0;
    if (GetVpdFieldFromBuf(image, n, "PN", value, &offset) == 0) check(offset + image[offset - 1] <= n);
  }
  static VPD_V2 record;
  std::memset(&record, 0, sizeof record);
  for (const char* k : kKeys) zvutil_ManualVpdSearchIfNeeded(&record, image, k);
  check(record.NumEntries <= VPD_V2_ENTRIES);
  for (std::uint32_t i = 0; i < record.NumEntries; ++i) check(std::memchr(record.Entries[i].FieldData, 0, 128) != nullptr);
  char version[6];
  (void)zvutil_GetVPDEmbeddedFlashPackageVersion(image, version);
  (void)zvutil_UpdateVPDEmbeddedFlashPackageVersion(image, "050210");
  return 0;
}
