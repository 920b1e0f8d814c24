// The fuzz programs' stand-ins for the main library's services and the
// command library's tables.
#include "tcix/tcix_frame.h"
#include "tcix/tcix_peers.h"

extern "C" {

const char* get_itcli_path(void) { return "."; }
int isIcliON(void) { return 0; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;

// An option table of the end row only and no command tables, unless a
// target fills them.
paramEntry_t paramTable[8] = {{-1, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                               nullptr, nullptr, 0, 0, 0, 0}};
static cmdEntry_t* g_cmd_list[4] = {};
cmdEntry_t** allCmdsTbl = g_cmd_list;

}  // extern "C"
