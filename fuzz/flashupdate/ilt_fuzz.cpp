// Image layout tables: the structural, adapter and chip checks, the card-type
// searches and the readers a caller runs after them stay inside the file.
// Input: chip revision, device, subsystem device and vendor IDs (2 bytes
// each), then the file.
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
  if (size < 8) return 0;
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)); };
  const std::uint16_t chip = u16(0), device = u16(2), ssdid = u16(4), ssvid = u16(6);
  // A copy of exactly the file's size, so a read past it is caught.
  const std::vector<std::uint8_t> file(data + 8, data + size);
  const Bytes in(file);
  zvfuValidateILTImageHeader(device, ssdid, ssvid, in);
  zvfuValidateILTChipVersion(chip, in);
  zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(in, device, ssdid, ssvid);
  zvfuILT_CardTypeList_GetMyCardTypeFromCardList(in, device, ssdid, ssvid);
  zvfuILT_K7XCardTypeList_GetMyCardTypeFromCardList(in, device, ssdid, ssvid);
  if (zvfuILT_ValidateILTHeader(in)) {
    const int regions = zvfuILT_Header_GetNumOfRegionEntries(in);
    std::vector<std::uint8_t> out(4096);
    for (int i = -1; i <= regions; ++i) {
      auto r = zvfuILT_Region_GetRegionByIndex(in, i);
      if (r) zvfuGetSpecificImageComponentInBuffer(out, in, &*r);
    }
    if (!zvfuILT_Region_GetTimeStampEntry(in) || !zvfuILT_CardType_Header_GetCardListHeader(in)) std::abort();
    const int lists = zvfuILT_CardType_Header_GetNumOfCardTypeList(in);
    for (int i = 0; i < lists; ++i)
      if (!zvfuILT_CardTypeList_GetCardTypeListByIndex(in, i)) std::abort();
  }
  std::vector<std::uint8_t> stamped(file.size());
  // A table that covers its own checksum sums to 0 once stamped.
  const std::uint16_t length = zvfuILT_Header_GetTableLength(in);
  if (zvfuUdpateTimeStamp(stamped, in) && length >= 10 && zvfuHLPR_Sum16(stamped, length / 2u) != 0) std::abort();
  zvfuValidateFLTLocator(in);
  zvfuValidateK7XFLTLocator(in);
  return 0;
}
