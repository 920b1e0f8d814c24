#include "program.h"

#include <cstdlib>

#include "zv/runner.h"

namespace zvtest {

int run_program(const std::string& path, const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv;
  const char* emulator = std::getenv("ZV_TEST_EMULATOR");
  if (emulator != nullptr && *emulator != '\0') argv.emplace_back(emulator);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  return zv::run_command(argv, output);
}

}  // namespace zvtest
