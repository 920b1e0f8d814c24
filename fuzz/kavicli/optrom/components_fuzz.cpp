// A multi-region image through the main library's component loops of every
// family: each component is read only inside the image, each section header
// only inside its component.
#include <cstddef>
#include <cstdint>

#include "optrom/components.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto n = static_cast<std::uint32_t>(size);
  MultibootVersions v{};
  sHbaIdentifiers ids{};
  ids.deviceKXC = 0x2071;
  for (std::uint32_t rev : {0x54u, 0x58u}) {
    ids.chipRev = static_cast<std::uint16_t>(rev);
    ValidateImageComponents(data, n, 0, 0, &v);
    ValidateK7XImageComponents(data, n, 0, 0, &v, rev);
    ValidateBirchImageComponents(data, n, 0, 0, &v, rev);
    ValidateCedarImageComponents(data, n, 0, 0, &v, rev);
    ValidateDorritImageComponents(data, n, 0, 0, &v, ids);
  }
  GetAdapterCRBinitVersion(data, n, &v, 0);
  ValidateRiscFirmwareGeneric(data, n, &v, 32);
  return 0;
}
