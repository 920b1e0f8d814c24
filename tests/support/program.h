#pragma once
#include <string>
#include <vector>

namespace zvtest {

// Runs a program of the build, through $ZV_TEST_EMULATOR when the lane sets
// one (the 32-bit lane: these machines cannot execute i386 programs), and
// collects its standard output and error. Returns the exit status.
int run_program(const std::string& path, const std::vector<std::string>& args, std::string* output);

// The same with variables ("NAME=value") added to the program's environment
// only: setting them in the test's own environment races the threads of the
// libraries it has open, which read theirs meanwhile.
int run_program(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
                std::string* output);

}  // namespace zvtest
