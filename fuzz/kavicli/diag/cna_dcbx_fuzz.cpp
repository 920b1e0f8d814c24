// The DCBX block a converged port's driver answers, decoded through the
// descriptor table at any length, as text and as XML; the first byte picks
// the form and the length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/print.h"
#include "diag/cna/dcbx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bXmlOutPut = data[0] & 1;
  // The bytes as the driver left them, in a buffer of exactly their size.
  const std::vector<std::uint8_t> block(data + 1, data + size);
  const std::uint32_t length = (data[0] & 2) != 0 ? kDcbxBlockLength : static_cast<std::uint32_t>(block.size());
  if (length > block.size()) return 0;
  PrintDcbxParams(block.data(), length, DCBXParametersTable.data());
  PrintRawHexData(block.data(), length);
  bXmlOutPut = 0;
  return 0;
}
