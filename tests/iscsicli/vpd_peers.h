#pragma once
// The main library's VPD printers as the engine's tests put them in place
// (cmd_peers.cpp): each prints one line naming the record and keeps a copy
// of the last record it was given.
#include "tcix/engine_abi.h"

namespace tcixtest {

extern SD_VPD_INFO vpd_fixed_shown;
extern VPD_V2 vpd_list_shown;
// Calls of printVPD and printVPD2 since the last reset.
extern int vpd_fixed_calls;
extern int vpd_list_calls;
void reset_vpd_shown();

}  // namespace tcixtest
