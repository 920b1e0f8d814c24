// Any engine answer read as a panic record: its counts and sizes are the
// input's, and the ring and snapshots are read only where they fit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/print.h"
#include "fcoe/paniclog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> answer(data, data + size);
  const auto length = static_cast<std::uint32_t>(answer.size());
  if (BuildPanicLogEntryList(1, answer.data(), length) == 0) PrintPanicLogData(1, answer.data(), length);
  FreeAlderPanicLogList();
  return 0;
}
