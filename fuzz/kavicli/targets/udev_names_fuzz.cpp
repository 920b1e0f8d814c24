// A LUN's names text as the driver returns it, split into the names list:
// any bytes, separators in runs, names longer than an item holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../core/fuzz_support.h"
#include "core/print.h"
#include "targets/udevnames.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The names buffer of the driver calls: 253 bytes, terminated.
  std::vector<char> text(253, '\0');
  std::memcpy(text.data(), data, size < 252 ? size : 252);
  BuildUDevNameList(1, 2, text.data());
  for (UdevNameItem* e = GetUdevNameList(); e != nullptr; e = e->next) {
    if (std::strlen(e->UdevName) > 80 || std::strpbrk(e->UdevName, "; ") != nullptr) std::abort();
  }
  if (GetUdevNameList() != nullptr) CheckDuplicateExistingUdevNames(GetUdevNameList()->UdevName);
  FreeUdevNameList();
  return 0;
}
