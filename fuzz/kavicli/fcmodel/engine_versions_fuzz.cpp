// The version texts the engine's driver and boot-code tests read: driver
// version texts of the node property and option-ROM version texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../core/fuzz_support.h"
#include "fcmodel/engine/drivertests.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The texts come from fixed-size fields: no more than a field holds.
  if (size > 64) size = 64;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  isVMwareSpecificInboxDriver(text.c_str());
  isWindowsServer2k8InboxDriver(text.c_str());
  isFcodeVersion(text.c_str());
  // Cuts its text in place.
  std::string cut = text;
  isFlashFixedLinuxVersion(cut.data());
  return 0;
}
