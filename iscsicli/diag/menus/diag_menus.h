#pragma once
// The adapter and port diagnostics menus, the beacon switch of a port and
// its link state.

extern "C" {

int hbaDiag_resetStatsPort(void);
int hbaDiag_resetStatsHBA(void);
// *status becomes 16 when the link is up, else 0. useStored: the link state
// the port table holds, else asked afresh (1 when that query failed); 100
// for a null pointer.
int hbaDiag_getPortLinkStatus(int* status, int useStored);

}  // extern "C"
