#pragma once
#include <string>
#include <vector>

namespace zvtest {

// Runs a program of the build, through $ZV_TEST_EMULATOR when the lane sets
// one (the 32-bit lane: these machines cannot execute i386 programs), and
// collects its standard output and error. Returns the exit status.
int run_program(const std::string& path, const std::vector<std::string>& args, std::string* output);

}  // namespace zvtest
