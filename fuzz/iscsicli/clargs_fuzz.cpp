// The positional arguments of the mini-dump mask, import, restore and dump
// commands, and the import's destination list as its handler reads it, on a
// host without ports: the first byte picks the command, the rest is split at
// NUL bytes into at most six arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  tcixfuzz::capture_console();
  std::vector<std::string> words(1);
  for (std::size_t i = 1; i < size && words.size() <= 6; ++i) {
    if (data[i] == 0) words.emplace_back();
    else words.back() += static_cast<char>(data[i]);
  }
  if (words.size() > 6) words.resize(6);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int count = static_cast<int>(words.size());
  int rc = 0;
  switch (data[0] % 4) {
    case 0:
      rc = cl_minidump_mask_params(count, argv.data());
      // Without ports nothing fails but the arguments and the instance, and
      // the all form, which says there is no port.
      if (rc != 0 && rc != 100 && rc != 103 && rc != TCIX_ERR_NO_HBAS_DETECTED) __builtin_trap();
      break;
    case 1:
      // A list of ports none of which is present never reaches a port.
      if (cl_importHba_params(count, argv.data()) == 0) {
        rc = cl_importHba();
        if (rc != 100 && rc != 103) __builtin_trap();
      }
      break;
    case 2:
      cl_restoreDefaults_params(count, argv.data());
      break;
    default:
      cl_DumpCore_params(count, argv.data());
      break;
  }
  // Every row back to empty, the port row included (the engine keeps it
  // across a clear), as the next command line's process would find them.
  for (int i = 0; paramTable[i].id != -1; ++i) {
    paramEntry_t& r = paramTable[i];
    if (i == kOptHbaParams || i == kOptInteractive || r.value == nullptr) continue;
    tcix_CoreFree(r.value);
    r.value = nullptr;
  }
  g_userSetFlag = 0;
  return 0;
}
