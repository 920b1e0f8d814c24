// A transceiver's memory as the driver hands it over: any bytes, any
// length claimed for them, through the field dump, both media summaries and
// the digital diagnostics, as text and as XML. The first three bytes pick
// the form, the length and the maker line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/print.h"
#include "diag/sfp/decode.h"
#include "diag/sfp/dmi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  bXmlOutPut = data[0] & 1;
  const auto length = static_cast<std::uint16_t>(data[1] | data[2] << 8);
  const int maker = (data[0] >> 1) & 1;
  // Exactly the bytes given, so a read past them is seen.
  const std::vector<std::uint8_t> image(data + 3, data + size);
  PrintSFP(image, length);
  PrintMediaInformation(image, length, maker);
  XML_PrintMediaInformation(image, length, maker);
  CalculateDMIData(image, length);
  PrintSFPDMI(image, length, maker);
  bXmlOutPut = 0;
  return 0;
}
