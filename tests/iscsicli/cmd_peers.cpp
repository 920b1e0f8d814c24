// The main library's services as the engine library's tests see them.
#include "tcix/tcix_peers.h"

extern "C" {

const char* get_itcli_path(void) { return "."; }
int isIcliON(void) { return 0; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;

}  // extern "C"
