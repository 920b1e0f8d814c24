// Image-status regions as the Dorrit flows read them: the 16-byte header's
// checks, getters and rewrites, on a copy of the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "optrom/imagestatus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  std::uint8_t header[16];
  std::memcpy(header, data, 16);
  const int valid = isImageStatusRegionValid(header);
  // Testing must leave the header as it was.
  if (std::memcmp(header, data, 16) != 0) std::abort();
  getImageStatusMask(header);
  getImageStatusGenerationNumber(header);
  validateImageStatusChecksum(header, 16, 8);
  // After the writer stored the checksum, a header with the signature is valid.
  if (getImageStatusSignature(header) == IMAGE_STATUS_SIGNATURE && !isImageStatusRegionValid(header)) std::abort();
  if (valid && std::memcmp(header, data, 16) != 0) std::abort();
  std::uint8_t* p = header;
  resetImageStatusHeader(&p, data[0] & 1 ? 1 : 2);
  if (!isImageStatusRegionValid(header)) std::abort();
  return 0;
}
