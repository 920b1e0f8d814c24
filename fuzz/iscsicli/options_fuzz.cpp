// The option rows that parse operator text beyond a number: the destination
// list (also read from host configuration files) and the restore and import
// area letters. The first byte picks the parser, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tcixfuzz::capture_console();
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      // Guard cells on both sides catch a write past the count given.
      int values[35];
      for (int& v : values) v = -7;
      std::uint32_t rc = app_ALL_or_numberS(text.c_str(), values + 1, 32);
      if (values[0] != -7 || values[33] != -7) std::abort();
      if (rc != 0 && rc != kAllPorts && rc != kListError) std::abort();
      if (rc == 0)
        for (int i = 1; i <= 32 && values[i] != -7; ++i)
          if (values[i] < 0) std::abort();
      break;
    }
    case 1:
      if (app_setRestoreDefaults(text.data()) == 0) app_checkRestoreDefaults();
      break;
    default:
      if (app_setImportHba(text.data()) == 0) app_checkImportHba();
      break;
  }
  FW_clearParamTbl(paramTable);
  return 0;
}
