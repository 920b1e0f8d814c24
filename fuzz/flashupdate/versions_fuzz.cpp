// Versions and supported adapters of a file: every text comes back
// terminated, every list agrees with its count, and the banner scan stays
// inside the file. Input: one byte (ignored, so the update seeds fit), then
// the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_log.h"

using namespace zv::fu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fufuzz::register_logger();
  return 0;
}

namespace {

void check_texts(const ZVFU_FW_IMAGE_VERSIONS& v) {
  const char* p = reinterpret_cast<const char*>(&v);
  for (std::size_t i = 0; i < sizeof v; i += ZVFU_VERSION_TEXT)
    if (std::memchr(p + i, 0, ZVFU_VERSION_TEXT) == nullptr) std::abort();
}

void check_list(ZVFU_STATUS s, ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY* list, std::uint32_t count, char* chips) {
  // A count without a list, or a list after a failed allocation, disagree.
  if (count != 0 && list == nullptr) std::abort();
  if (s == ZVFU_STATUS_MALLOC_ERROR && list != nullptr) std::abort();
  for (std::uint32_t i = 0; i < count; ++i)
    if (list[i].vendorID > 0xFFFF) std::abort();
  if (chips != nullptr && std::strlen(chips) >= 192) std::abort();
  std::free(list);
  std::free(chips);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // A copy of exactly the file's size, so a read past it is caught.
  std::vector<std::uint8_t> file(data + 1, data + size);
  const auto n = static_cast<std::uint32_t>(file.size());
  ZVFU_FW_IMAGE_VERSIONS v;
  zvfuGetFirmwareImageVersion(&v, n, file.data());
  check_texts(v);

  ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY* list = nullptr;
  std::uint32_t count = 0;
  char* chips = nullptr;
  ZVFU_STATUS s = zvfuGetFirmwareImageSupportedAdapters(&list, &count, file.data(), n);
  check_list(s, list, count, nullptr);
  s = zvfuGetFirmwareImageSupportedAdaptersV2(&list, &count, &chips, file.data(), n);
  check_list(s, list, count, chips);
  s = zvfuGetFirmwareImageSupportedAdaptersV3(&list, &count, &chips, file.data(), n);
  check_list(s, list, count, chips);
  zvfuValidateFCFirmwareImage(file.data(), n, "25", 2);
  return 0;
}
