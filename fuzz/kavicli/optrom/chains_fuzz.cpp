// A boot-code chain as the main library walks it: the chain checks of each
// protocol, the end of the chain, the version readers of every family, the
// locator checks and the rewrites (on a copy). No walk may leave the bytes
// handed in, whatever lengths the images claim.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "optrom/bootcheck.h"
#include "optrom/pcichain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto n = static_cast<std::uint32_t>(size);
  for (std::uint16_t device : {0x8000, 0x8020, 0x8030, 0x8044}) {
    ValidateFCoEPciHeaders(data, n, device);
    ValidateiSCSIPciHeaders(data, n, device);
    ValidateNICPciHeaders(data, n, device);
    ValidateNICPartitionPciHeaders(data, n, device);
  }
  const std::uint8_t* end = GetBootCodeEnd(data, n);
  if (end != nullptr && (end < data || end > data + size)) std::abort();
  if (end != nullptr) ValidateK7XFLTLocator(end, static_cast<std::uint32_t>(data + size - end));
  ValidateFLTLocator(data, n);
  MultibootVersions v{};
  GetImageVersions(data, n, &v, 0x8000);
  GetK7XImageVersions(data, n, &v, 0x8021);
  GetBirchImageVersions(data, n, &v, 0x8032);
  GetCedarImageVersions(data, n, &v, 0x8044);
  GetDorritImageVersions(data, n, &v, 0x2071);
  Pci_Header_t h;
  Pci_Data_t d;
  GetHeaderAndData(data, n, &h, &d);
  IsThisPciImage(data, n);
  std::vector<std::uint8_t> copy(data, data + size);
  UpdateAllPciHeaders(copy.data(), n, 0x1234, 0x5678, 0x8021, "model");
  UpdateiSCSIPciHeaders(copy.data(), n, 0x1234, 0x5678, 0x8022, "model");
  return 0;
}
