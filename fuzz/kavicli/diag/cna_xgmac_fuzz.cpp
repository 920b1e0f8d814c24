// The Ethernet MAC counter block through the statistics table at any size,
// below the table's offsets too, in each display mode and sort order; the
// first two bytes pick them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/print.h"
#include "diag/cna/dcestats.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::vector<std::uint8_t> block(data + 2, data + size);
  std::vector<std::uint8_t> reference(kCnaStatBlockSize, data[1]);
  std::vector<StatDisplayEntry> rows(80);
  g_MaxStatEntryNum = 80;
  g_pSorted64BitStatTable = rows.data();
  g_pPreviousRateStatBuffer = g_pBaseLineStatBuffer = reference.data();
  g_iStatisticsType = data[0] % 3;
  g_iSortType = (data[0] >> 2) % 6;
  bXmlOutPut = (data[0] >> 5) & 1;
  LoadCnaStatTableStructure(block.data(), static_cast<std::uint32_t>(block.size()), DCE_64BitStatTable.data());
  SortCnaStatTable();
  PrintCnaSortedStatTable();
  g_pSorted64BitStatTable = nullptr;
  g_pPreviousRateStatBuffer = g_pBaseLineStatBuffer = nullptr;
  bXmlOutPut = 0;
  return 0;
}
