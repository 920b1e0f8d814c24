// The main library's services as the command tables' tests see them.
#include "tcix/tcix_peers.h"

extern "C" {

const char* get_itcli_path(void) { return "."; }
int isIcliON(void) { return 0; }
int isIcliPauseON(void) { return 0; }
int32_t __eoeiim__ = 0;

}  // extern "C"

// The helpers the port table's fixture uses.
#include "peers.h"

namespace tcixtest {

void reset_trace() {
  trace_init_glob_vars();
  cfg_init_trace_cfg_values();
}

Output capture(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  std::fflush(stdout);
  std::fflush(stderr);
  Output o;
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

}  // namespace tcixtest
