// The Fibre Channel command line's commands, each once, as a user runs them.
#include <gtest/gtest.h>

#include "built.h"
#include "launcher_smoke.h"

TEST(FcCommandLineSmoke, EveryListedCommandLine) { zvtest::run_command_lines("zvfccli", ZVFCCLI); }
