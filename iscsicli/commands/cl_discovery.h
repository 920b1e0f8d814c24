#pragma once
// The target and discovery commands' shared pieces: the port-and-target
// argument check several of them use, and the displays the handlers loop
// over ports with.
#include "tcix/tcix_core.h"

// How the port-and-target parsers word a missing target, and at which
// level they print their refusals.
struct PortTargetWords {
  const char* no_target;  // "No TargetID was specified.\n" or "No Target was specified.\n"
  int level;
  const char* usage = nullptr;  // the command's synopsis, shown on a wrong word count
};

// Two arguments: the port into "-I" and the target into "-TGT", each
// checked, the first refusal returned; other counts print why and refuse.
int cl_port_and_target(int count, char** args, const PortTargetWords& words);

extern "C" {

// Every target 0 to 511 of the port in slot `instance`: 112 when none shows.
int cl_DispAllTgts(int instance);
// The port's targets each with its LUNs: 112 when none shows, 113 for an
// empty slot.
int cl_DispAllTgtsWithLUNs(int instance);
// Every port's target table from flash ('f') or adapter memory ('r'): 172
// when no port showed one.
int SHBA_DisplayAllTF(void);
int SHBA_DisplayAllTR(void);

}  // extern "C"
