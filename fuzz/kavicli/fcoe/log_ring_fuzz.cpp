// Any engine answer read as a log's ring, against a log table whose entry
// count and size come from the input's first four bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/corestruc.h"
#include "core/print.h"
#include "fcoe/logs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  auto* log = static_cast<AlderLogTableEntry*>(CoreZMalloc(sizeof(AlderLogTableEntry)));
  if (log == nullptr) return 0;
  log->LogId = 3;
  log->NumberOfEntries = data[0] | data[1] << 8;
  log->EntrySize = data[2] | data[3] << 8;
  std::memcpy(log->LogName, "Ring", 5);
  g_AlderLogTableList = log;
  const std::vector<std::uint8_t> answer(data + 4, data + size);
  PrintSpecificLogData(answer.data(), static_cast<std::uint32_t>(answer.size()), 3);
  FreeAlderLogTableList();
  return 0;
}
