// The main library's services as the engine library's tests see them.
#include "peers.h"
#include "tcix/tcix_peers.h"

namespace tcixtest {
int icli_on = 0;
}

extern "C" {

const char* get_itcli_path(void) { return "."; }
int isIcliON(void) { return tcixtest::icli_on; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;

}  // extern "C"
