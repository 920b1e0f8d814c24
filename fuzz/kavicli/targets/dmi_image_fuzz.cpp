// A transceiver image as a file hands it to the views: any length and bytes,
// through the size check and both decoders, in text and XML mode, for a
// layout-0 and a layout-1 chip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../core/fuzz_support.h"
#include "core/print.h"
#include "targets/dmi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool xml = size > 0 && (data[0] & 1) != 0;
  bXmlOutPut = xml ? 1 : 0;
  for (int chip : {12, 13}) {
    for (bool details : {true, false}) {
      const bool shown = zvtargets::show_dmi_image(data, size, details, chip);
      if (shown != (size == 512)) std::abort();
    }
  }
  bXmlOutPut = 0;
  return 0;
}
