// The outside command-line program of the iSCSI engine: loads the main
// library by name, starts the engine (operating-system layer, core, itcli.cfg,
// port table, command tables, option table), runs one command line or, with
// no words of its own, the interactive menus, and exits with the engine's
// result.
// Usage: zvitcli [-pr iscsi | -iscsi] [WORD...]
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_run.h"

namespace {

constexpr const char* kLibrary = "libkavicli_adapter_provider.so";

}  // namespace

int main(int argc, char** argv) {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "zvitcli: %s\n", dlerror());
    return 1;
  }
  zvitcli::Engine e{};
  if (!zvitcli::resolve_all(library, &e)) return 1;
  return zvitcli::run(e, [&] { return std::vector<std::string>(argv, argv + argc); });
}
