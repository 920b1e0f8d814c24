#pragma once
// What the DCBX displays share: one display run on every port in turn.

namespace zvdcbx {

// Makes each port current and runs display under heading (its "%d" the
// port's instance) until a display fails; the failures or'ed, or
// TCIX_ERR_NO_HBAS_DETECTED with a line saying so when there is no port.
int all_ports(const char* heading, int (*display)(void));

}  // namespace zvdcbx
