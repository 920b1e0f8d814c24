// ROM chains: the walks, the protocol checks, the rewriters and the carry-over
// of adapter defaults stay inside the region that holds the chain, and a walk
// ends. Input: device ID (2 bytes), then the chain.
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
  if (size < 2) return 0;
  const std::uint16_t device = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
  const std::vector<std::uint8_t> chain(data + 2, data + size);
  const Bytes in(chain);
  auto end = zvfuGetBootCodeEnd(in);
  if (end && (*end == 0 || *end > chain.size())) std::abort();
  zvfuValidateFCoEPciHeaders(in, device);
  zvfuValidateiSCSIPciHeaders(in, device);
  zvfuValidateNICPciHeaders(in, device);
  zvfuValidateNICPartitionPciHeaders(in, device);
  char hw[8];
  std::snprintf(hw, sizeof hw, "%04X", device);
  zvfuValidate(in, hw, 0);
  zvfuValidateEFI(in, hw, 0);
  zvfuValidateFCode(in, hw, 0, 0);
  zvfuValidateFCode(in, hw, 1, 0);
  Pci_Header_t h;
  Pci_Data_t d;
  if (zvfuGetHeaderAndData(in, &h, &d)) zvfuPrintDataStructure(h, d, 0);

  std::vector<std::uint8_t> copy = chain;
  zvfuUpdateAllPciHeaders(copy, 0x1E5A, 0x0001, device, "FUZZ MODEL");
  copy = chain;
  zvfuUpdateiSCSIPciHeaders(copy, 0x1E5A, 0x0001, device, "FUZZ MODEL");
  copy = chain;
  zvfuComputeChecksum(1, copy, 0);

  // The old BIOS image is the chain itself, read from a copy of its own.
  if (!chain.empty()) {
    std::vector<std::uint8_t> old = chain;
    copy = chain;
    zvfuPreserveKXCDefaults(old.data(), copy.data(), static_cast<int>(copy.size()));
  }
  return 0;
}
