// A multi-region image through the combine step of the 0x8001 converged
// update: every component copied only from inside the image, the boot-code
// chains and their table locators read only inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "optrom/ebbard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Copies of exactly the input's length, so a read past the file shows.
  std::vector<std::uint8_t> file(data, data + size);
  std::vector<std::uint8_t> image(size, 0);
  const auto n = static_cast<std::uint32_t>(size);
  sHbaIdentifiers ids{};
  ids.vendorId = 0x1E5A;
  ids.deviceId = 0x0242;
  for (int card : {0, 1, 3, 0x7FFF}) CombineImageComponentsInBuffer(image.data(), file.data(), n, 0, card, ids);
  return 0;
}
