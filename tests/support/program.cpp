/*
 * Builds one argument vector, in order an optional env prefix, an optional emulator, the program
 * and its arguments, and hands it to zv::run_command.
 */
#include "program.h"

#include <cstdlib>

#include "zv/runner.h"

namespace zvtest {

int run_program(const std::string& path, const std::vector<std::string>& args, std::string* output) {
  return run_program(path, args, {}, output);
}

int run_program(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
                std::string* output) {
  std::vector<std::string> argv;
  // env reads the leading NAME=value words as settings and runs what follows as the command.
  if (!env.empty()) {
    argv.emplace_back("/usr/bin/env");
    argv.insert(argv.end(), env.begin(), env.end());
  }
  const char* emulator = std::getenv("ZV_TEST_EMULATOR");
  if (emulator != nullptr && *emulator != '\0') argv.emplace_back(emulator);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  return zv::run_command(argv, output);
}

}  // namespace zvtest
