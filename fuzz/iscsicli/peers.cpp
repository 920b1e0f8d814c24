// The fuzz programs' stand-ins for the main library's services. The option
// table and the command-table list come from the command library where a
// target links it; the framework finds them absent otherwise.
#include "tcix/tcix_frame.h"
#include "tcix/tcix_peers.h"

extern "C" {

const char* get_itcli_path(void) { return "."; }
int isIcliON(void) { return 0; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;
// The VPD printers: nothing is shown here.
void printVPD(const SD_VPD_INFO*) {}
int printVPD2(const VPD_V2*) { return 0; }

}  // extern "C"
