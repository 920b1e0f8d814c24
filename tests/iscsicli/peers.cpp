// The support libraries' tests: the framework's interactive-mode answer and
// the main library's services, as the tests set them.
#include "peers.h"
#include "tcix/tcix_peers.h"

extern "C" {

int in_interactive_mode(void) { return tcixtest::interactive; }
const char* get_itcli_path(void) { return tcixtest::itcli_path.c_str(); }
int isIcliON(void) { return 0; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;

}  // extern "C"
