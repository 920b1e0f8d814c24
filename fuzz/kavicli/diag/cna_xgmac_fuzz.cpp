// The Ethernet MAC counter block through the statistics table at any size,
// below the table's offsets too, in each display mode and sort order; the
// first two bytes pick them. The XML report of the counters, as the command
// writes it for a port, is one well-formed document.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../support/xml_document.h"
#include "../printed.h"
#include "core/print.h"
#include "diag/cna/dcestats.h"
#include "fcmodel/devicedb.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::vector<std::uint8_t> block(data + 2, data + size);
  std::vector<std::uint8_t> reference(kCnaStatBlockSize, data[1]);
  std::vector<StatDisplayEntry> rows(80);
  g_MaxStatEntryNum = 80;
  g_pSorted64BitStatTable = rows.data();
  g_pPreviousRateStatBuffer = g_pBaseLineStatBuffer = reference.data();
  g_iStatisticsType = data[0] % 3;
  g_iSortType = (data[0] >> 2) % 6;
  const bool xml = ((data[0] >> 5) & 1) != 0;
  if (!xml) {
    bXmlOutPut = 0;
    LoadCnaStatTableStructure(block.data(), static_cast<std::uint32_t>(block.size()), DCE_64BitStatTable.data());
    SortCnaStatTable();
    PrintCnaSortedStatTable();
  } else {
    static SDMDevice port{};
    zvfuzz::Printed printed;
    if (printed.open()) {
      bXmlOutPut = 1;
      PrintCnaStatisticsInfo(&port, block.data(), static_cast<std::uint32_t>(block.size()));
      bXmlOutPut = 0;
      bPrintCnaStatistics = 0;
      zvfuzz::expect_one_document(printed.text());
    }
  }
  g_pSorted64BitStatTable = nullptr;
  g_pPreviousRateStatBuffer = g_pBaseLineStatBuffer = nullptr;
  bXmlOutPut = 0;
  return 0;
}
