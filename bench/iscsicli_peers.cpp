// What the main library offers the iSCSI engine, for the benchmarks that link
// the engine without it. Each benchmark says itself whether the command-line
// mode is on (`isIcliON`).
#include <cstdint>

#include "tcix/tcix_peers.h"

extern "C" {
const char* get_itcli_path(void) { return "."; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;
// The VPD printers: nothing is shown here.
void printVPD(const SD_VPD_INFO*) {}
int printVPD2(const VPD_V2*) { return 0; }
}
