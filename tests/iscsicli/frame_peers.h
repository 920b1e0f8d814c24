#pragma once
// What the framework's tests put in place of the command library and the
// main library: an option table and command-table list the tests fill, and
// recorders for the operations of rows and commands.
#include <string>
#include <vector>

#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"

namespace frametest {

// The option table the framework reads its interactive mode from; rows the
// tests do not fill end it at row 4.
inline constexpr int kOptionRows = 8;

// Names of the operations called, in order.
extern std::vector<std::string> calls;

// A row of the given type with a name; its value slot empty.
paramEntry_t row(int id, const char* name, int type, int (*set)(char*) = nullptr,
                 int (*check)(void) = nullptr);
paramEntry_t end_row();

// The trace configuration with its defaults, console only.
void reset_trace();

}  // namespace frametest
