#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zv {

// Runs a program with an argument vector, never through a shell. argv[0] is
// the program: an absolute path, or a name looked up in PATH. When output is
// given, standard output and standard error are collected into it.
// When $ZV_SIM_COMMANDS names a directory that holds an executable under the
// program's base name, that one runs instead, with the same argument vector:
// tests in other processes see and script the commands the system runs.
// Returns the exit status, 128 + signal number when the program was killed,
// or -1 when it could not be started.
int run_command(const std::vector<std::string>& argv, std::string* output = nullptr);

// The same for output too large to hold at once: standard output is handed
// to sink piece by piece as it comes (standard error is dropped). A sink
// that refuses a piece ends the reading, and the call returns -2 once the
// program has ended. Not routed through a runner set below.
using OutputSink = std::function<bool(const char* data, std::size_t size)>;
int run_command_each(const std::vector<std::string>& argv, const OutputSink& sink);

// Tests put their own runner in place; returns the previous one. nullptr puts
// the real runner back.
using CommandRunner = int (*)(const std::vector<std::string>& argv, std::string* output);
CommandRunner set_command_runner(CommandRunner runner);

}  // namespace zv
