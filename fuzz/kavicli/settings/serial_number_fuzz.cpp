// A random programming serial number, as the command line hands it over:
// the check never reads past the text, and what it stores stays in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../core/fuzz_support.h"
#include "settings/updatenvram.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text alone on the heap, so a read past its end is seen.
  char* text = static_cast<char*>(std::malloc(size + 1));
  if (text == nullptr) return 0;
  std::memcpy(text, data, size);
  text[size] = '\0';
  const int rc = validateSerialNumber(text);
  if (rc < -1 || rc > 5) std::abort();
  if (rc == 0 && (NOVRAMProgOptionTable[0].value < 0 || NOVRAMProgOptionTable[0].value > 0x1FFFFF)) std::abort();
  if (strnlen(serialNumber, sizeof serialNumber) >= sizeof serialNumber) std::abort();
  std::free(text);
  return 0;
}
