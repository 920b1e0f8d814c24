/*
 * Builds table rows for the framework's tests and defines the globals and functions the framework
 * takes from the program around it. Rows start zeroed, so a field that no argument sets stays null
 * or 0. The command list starts empty until a test points its slots at tables.
 */
#include "frame_peers.h"

#include "tcix/tcix_peers.h"

namespace frametest {

std::vector<std::string> calls;

paramEntry_t row(int id, const char* name, int type, int (*set)(char*), int (*check)(void)) {
  paramEntry_t r{};
  r.id = id;
  r.name = name;
  r.type = type;
  r.set = set;
  r.check = check;
  return r;
}

void reset_trace() {
  trace_init_glob_vars();
  cfg_init_trace_cfg_values();
}

paramEntry_t end_row() {
  paramEntry_t r{};
  r.id = -1;
  return r;
}

}  // namespace frametest

extern "C" {

paramEntry_t paramTable[frametest::kOptionRows] = {
    frametest::row(0, "-C", 4), frametest::row(1, "-I", 6), frametest::row(2, "-P", 5),
    frametest::row(3, "-U", 5), frametest::end_row()};
static cmdEntry_t* g_cmd_list[4] = {};
cmdEntry_t** allCmdsTbl = g_cmd_list;

const char* get_itcli_path(void) { return "."; }
int isIcliON(void) { return 0; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;

}  // extern "C"
