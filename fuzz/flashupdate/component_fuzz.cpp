// Component images: every family's checks of every component a card takes,
// and the boot-code version walk, stay inside the file and end. Input: the
// family (1 byte), chip revision and card type (2 bytes each), then the file.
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
  if (size < 5) return 0;
  static constexpr std::uint32_t kDevices[] = {0x8000, 0x8022, 0x8032, 0x8042, 0x2031, 0x8020};
  const std::uint32_t device = kDevices[data[0] % 6];
  const std::uint16_t chip = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
  const std::uint16_t card = static_cast<std::uint16_t>(data[3] | (data[4] << 8));
  // A copy of exactly the file's size, so a read past it is caught.
  const std::vector<std::uint8_t> file(data + 5, data + size);
  const Bytes in(file);
  MultibootVersions v{};
  const std::int8_t counted = zvfuHowManyImagesForCardType(in, card, chip);
  // Both counts are signed 8-bit values that wrap past 127 (a missing entry
  // counts as 255 and counting goes on), so any value may come back; the
  // run must stay inside the file and end.
  zvfuValidateImageComponents(device, chip, in, counted, card, &v);
  // The same bytes as a boot-code chain, for each protocol.
  for (std::uint32_t type : {0u, 1u, 2u, 4u}) {
    const int r = zvfuGetImageBootVersions(in, &v, type);
    if (r != 0 && r != 2 && r != 3) std::abort();
  }
  zvfuValidateK7XFirmwareBuffer(in);
  return 0;
}
