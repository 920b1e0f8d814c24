// A multi-region image as the main library's layout-table checks read it:
// the header and regions-to-update checks of every family, the region
// length, card-type searches and counts, build date and time stamp. Each
// input is its own heap block, so a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "optrom/cardtype.h"
#include "optrom/ilt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto n = static_cast<std::uint32_t>(size);
  static const std::uint32_t kSequence[] = {0x07, 0x2E, 0x4F, 0x70, 0x72, 0x73, 0x97, 0x01, 0xA2, 0xA4, 0};
  for (std::uint32_t rev : {0u, 0x54u, 0x58u}) {
    ValidateILTImageHeader(0x1234, 0x5678, data, n, rev);
    ValidateBirchILTImageHeader(0x1234, 0x5678, data, n, rev);
    ValidateCedarILTImageHeader(0xFFFF, 0xFFFF, data, n, rev);
    ValidateDorritILTImageHeader(0x1234, 0x5678, data, n, rev);
    ValidateILTImageRegionsToUpdate(data, n, kSequence, 11, rev);
    ValidateBirchILTImageRegionsToUpdate(data, n, kSequence, 11, rev);
    ValidateCedarILTImageRegionsToUpdate(data, n, kSequence, 11, rev);
    ValidateDorritILTImageRegionsToUpdate(data, n, kSequence, 11, rev);
    HowManyImagesForCardTypeGeneric(data, n, 3, rev);
  }
  ValidateILTRegionLen(data, n, 0x97, 0x1000);
  ILT_BirchCardTypeList_GetMyCardTypeFromCardList(data, n, 0x1234, 0x5678);
  ILT_CardTypeList_SearchSignatureInDefaultCardList(data, n, 0xFFFF, 0xFFFF);
  HowManyImagesForCardType(data, n, -1);
  MultibootVersions v{};
  GetILTImageBuildDate(data, n, &v);
  GetImageTimeStampSized(data, n);
  char text[16] = {};
  ILT_Header_GetImageVersion(data, n, text);
  // The stamp rewrites both tables: work on copies of their own size.
  std::vector<std::uint8_t> source(data, data + size), copy(size);
  UdpateTimeStamp(copy.data(), n, source.data(), n);
  return 0;
}
