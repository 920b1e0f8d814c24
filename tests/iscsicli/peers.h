#pragma once
// What the support libraries' tests put in place of the libraries loaded
// beside them, and small helpers shared by the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tcix/tcix_core.h"

namespace tcixtest {

// The main library's configuration directory and the framework's
// interactive-mode answer, as the peers of the libraries give them.
extern std::string itcli_path;
extern int interactive;
// The main library's command-line mode as the engine's tests answer it
// (cmd_peers.cpp).
extern int icli_on;

// The trace configuration with its defaults, console only, and a trace state
// without file or buffer.
void reset_trace();

// Standard output and error of what fn writes.
struct Output {
  std::string out;
  std::string err;
};
Output capture(const std::function<void()>& fn);

// Runs fn in a child process, for what is fixed once per process; returns
// what fn returned, or "child failed".
std::string in_child(const std::function<std::string()>& fn);

}  // namespace tcixtest
