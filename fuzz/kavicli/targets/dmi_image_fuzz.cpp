// A transceiver image as a file hands it to the views: any length and bytes,
// through the size check and both decoders, in text and XML mode, for a
// layout-0 and a layout-1 chip. Each XML view, in a document as the
// commands write it, is one well-formed document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../../support/xml_document.h"
#include "../core/fuzz_support.h"
#include "../printed.h"
#include "core/print.h"
#include "targets/dmi.h"
#include "xml/xml.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool xml = size > 0 && (data[0] & 1) != 0;
  for (int chip : {12, 13}) {
    for (bool details : {true, false}) {
      if (!xml) {
        bXmlOutPut = 0;
        if (zvtargets::show_dmi_image(data, size, details, chip) != (size == 512)) std::abort();
        continue;
      }
      zvfuzz::Printed printed;
      if (!printed.open()) return 0;
      bXmlOutPut = 1;
      XML_EmitMainHeader();
      const bool shown = zvtargets::show_dmi_image(data, size, details, chip);
      XML_EmitMainFooter();
      bXmlOutPut = 0;
      if (shown != (size == 512)) std::abort();
      zvfuzz::expect_one_document(printed.text());
    }
  }
  bXmlOutPut = 0;
  return 0;
}
