// VPD buffers as a card hands them back: the keyword rewrite, the search for
// the embedded flash version keyword and the keyword table stay inside the
// buffer, and the table keeps to its 30 entries. Input: the VPD.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_log.h"

using namespace zv::fu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fufuzz::register_logger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> vpd(data, data + size);
  ZVFU_VPD_INFO info;
  if (zvfuGetVPDInfoFromBuf(vpd, &info) == 0 && info.NumEntries > ZVFU_VPD_MAX_ENTRIES) std::abort();
  char tag[3];
  zvfuFindEmbeddedFFVTag(vpd, tag);
  zvfuIsBlankVpd(vpd);
  for (const char* keyword : {"RM", "V1", "RV"}) {
    std::vector<std::uint8_t> copy = vpd;
    zvfuUpdateVpdField(copy, keyword, "050607", 6);
    copy = vpd;
    zvfuUpdateVpdField(copy, keyword, "", 0);
  }
  return 0;
}
