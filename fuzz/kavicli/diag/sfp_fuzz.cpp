// A transceiver's memory as the driver hands it over: any bytes, any
// length claimed for them, through the field dump, both media summaries and
// the digital diagnostics, as text and as XML; the XML, between the
// document's header and its end as the reports write them, is one
// well-formed document. The first three bytes pick the form, the length and
// the maker line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../support/xml_document.h"
#include "../printed.h"
#include "core/print.h"
#include "diag/sfp/decode.h"
#include "diag/sfp/dmi.h"
#include "xml/xml.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool xml = (data[0] & 1) != 0;
  const auto length = static_cast<std::uint16_t>(data[1] | data[2] << 8);
  const int maker = (data[0] >> 1) & 1;
  // Exactly the bytes given, so a read past them is seen.
  const std::vector<std::uint8_t> image(data + 3, data + size);
  if (!xml) {
    bXmlOutPut = 0;
    PrintSFP(image, length);
    PrintMediaInformation(image, length, maker);
    CalculateDMIData(image, length);
    PrintSFPDMI(image, length, maker);
    return 0;
  }
  zvfuzz::Printed printed;
  if (!printed.open()) return 0;
  bXmlOutPut = 1;
  XML_EmitMainHeader();
  PrintSFP(image, length);
  XML_PrintMediaInformation(image, length, maker);
  CalculateDMIData(image, length);
  PrintSFPDMI(image, length, maker);
  XML_EmitMainFooter();
  bXmlOutPut = 0;
  zvfuzz::expect_one_document(printed.text());
  return 0;
}
