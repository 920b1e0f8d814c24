// The DCBX block a converged port's driver answers, decoded through the
// descriptor table at any length, as text and as XML; the first byte picks
// the form, the length and the view (decoded or raw). The XML report, as
// the command writes it for a port, is one well-formed document.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../support/xml_document.h"
#include "../printed.h"
#include "core/print.h"
#include "diag/cna/dcbx.h"
#include "fcmodel/devicedb.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool xml = (data[0] & 1) != 0;
  // The bytes as the driver left them, in a buffer of exactly their size.
  const std::vector<std::uint8_t> block(data + 1, data + size);
  const std::uint32_t length = (data[0] & 2) != 0 ? kDcbxBlockLength : static_cast<std::uint32_t>(block.size());
  if (length > block.size()) return 0;
  if (!xml) {
    bXmlOutPut = 0;
    PrintDcbxParams(block.data(), length, DCBXParametersTable.data());
    PrintRawHexData(block.data(), length);
    return 0;
  }
  // The command has a block from the driver: an empty answer never reaches it.
  if (block.empty()) return 0;
  static SDMDevice port{};
  zvfuzz::Printed printed;
  if (!printed.open()) return 0;
  bXmlOutPut = 1;
  PrintCnaDcbxParametersInfo(&port, block.data(), length, (data[0] >> 2) & 1, 1, 1);
  bXmlOutPut = 0;
  zvfuzz::expect_one_document(printed.text());
  return 0;
}
