// Firmware images and fault values as a switch or a file hands them over:
// the image checks read only inside the image whatever its length field
// says, and a fault value either fills a record with terminated texts or is
// refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_swfirmware.h"
#include "zsw_swops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so a read past the end is seen by the sanitizer.
  const std::vector<std::uint8_t> image(data, data + size);
  const int length = static_cast<int>(image.size());
  const std::uint8_t* bytes = image.empty() ? nullptr : image.data();
  for (ZSW_RESULT_T rc : {zsw_ValidateWendalChecksum(length, bytes),
                          zsw_ValidateParvisChecksum(length, bytes, ZSW_FW_MAGIC),
                          zsw_ValidateParvisChecksum(length, bytes, ZSW_FW_MAGIC_VESK),
                          zsw_ValidateParvisChecksum(length, bytes, ZSW_FW_MAGIC_HACP)}) {
    if (rc != ZSW_SUCCESS && rc != ZSW_ERR_INVALID_FIRMWARE_IMAGE) std::abort();
  }
  if (bytes != nullptr) zsw_fwT71Sum(bytes, image.size());

  const std::string value(reinterpret_cast<const char*>(data), size);
  ZSW_FAULT_RECORD_T record;
  std::memset(&record, 0x5A, sizeof record);
  if (zsw_smlParseFaultValue(value.c_str(), &record) == ZSW_SUCCESS) {
    if (strnlen(record.FaultName, sizeof record.FaultName) == sizeof record.FaultName ||
        strnlen(record.Description, sizeof record.Description) == sizeof record.Description) {
      std::abort();
    }
  }
  return 0;
}
