// The menu control file: keys, values, comments and line bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/menucontrol.h"
#include "fuzz_cli.h"

namespace {
int none() { return 0; }
// Each host callback answers 0, so the parse runs the same on a machine with or without adapters.
const zvcli::MenuControlHost kNoDevices = {none, none, none, none, none, none, none, none};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clifuzz::quiet();
  zvcli::set_menu_control_host(&kNoDevices);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = clifuzz::scratch_dir() + "/menu.properties";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  // The list outlives a run, so it is emptied first; otherwise entries from an earlier input could
  // trip the check below.
  zvcli::reset_menu_control_list();
  if (MC_ParseConfigFile(path.c_str()) != 0) std::abort();
  // Both flags must hold together: enabled is exactly 0 or 1, and an enabled entry must also be
  // allowed.
  for (const MenuControlEntry& entry : MenuControlList)
    if ((entry.enabled != 0 && entry.enabled != 1) || (entry.enabled == 1 && entry.allowed == 0)) std::abort();
  return 0;
}
