// Any engine answer read as a log layout: the descriptors it holds become
// the log table, which is then listed and searched.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/print.h"
#include "fcoe/logs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> answer(data, data + size);
  BuildLogTableEntryList(answer.data(), static_cast<std::uint32_t>(answer.size()));
  PrintAlderLogTableList(nullptr);
  for (int id = 0; id < 10; ++id) FindLogEntryInAlderLogTableList(id);
  FreeAlderLogTableList();
  return 0;
}
