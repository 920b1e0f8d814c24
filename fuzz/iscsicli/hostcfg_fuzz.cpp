// Host configuration files of any content through the import's reader and
// the release of what it read: nothing is written outside a record, its
// tables or its fields, and nothing read is left behind.
#include <cstddef>
#include <cstdint>

#include "diag/hostcfg/hostcfg_import.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  const std::string path = tcixfuzz::write_file(tcixfuzz::scratch_dir() + "/host.xml", data, size);
  hbaEntry_t* list[kImportMaxHbas] = {};
  int count = 0;
  hbaImport_ImportHbaFromFile(list, &count, path.c_str());
  if (count < 0 || count > kImportMaxHbas) __builtin_trap();
  for (int i = 0; i < kImportMaxHbas; ++i)
    if ((list[i] != nullptr) != (i < count)) __builtin_trap();
  hbaImport_freeHbas(list);
  return 0;
}
