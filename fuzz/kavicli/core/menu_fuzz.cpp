// The menu feature file.
#include <cstddef>
#include <cstdint>

#include "core/prefs.h"
#include "fuzz_support.h"

// Parses the input as a menu configuration file and hands the resulting count to the lookup of one
// option and to the status printer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = corefuzz::write_input("menu.properties", data, size);
  int count = BuildAndParseMenuConfigFile(path.c_str());
  GetCommandLineOptionStatus("ENABLE_GENERAL_INFO", count);
  PrintCommandLineOptionStatus(count);
  return 0;
}
