// The low-level driver library as a user sets it up for whole command
// lines: found in the installation directory next to the program and asked
// for by itcli.cfg's itcli.cli.raradad.init = 1 and
// iscsi.cli.raradad.bit.mask.1.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "ildapi.h"
#include "port_ops.h"
#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"

namespace library_asked {

inline tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }

inline void text(tcix_cfg_text_t& t, const char* value) {
  std::snprintf(t.value, sizeof t.value, "%s", value);
  t.is_set = 1;
}

// `exe` (a path in the test's root) becomes the program's name, linked into
// the library's directory; the library is asked for on the ports of `mask`.
inline bool ask(const std::string& exe, const char* mask) {
  if (symlink((std::string(ILDSIM_DIR) + "/zvitcli").c_str(), exe.c_str()) != 0) return false;
  tcix::set_exe_link_for_test(exe.c_str());
  text(cfg().raradad_init, "1");
  text(cfg().raradad_mask_1, mask);
  return true;
}

// The port table and the library closed, the settings and the name as before.
inline void leave() {
  HBA_cleanHBATable();
  closeDRVAPILibrary();
  g_DRVAPILibInitStatus = 0;
  cfg().raradad_init = tcix_cfg_text_t{};
  cfg().raradad_mask_1 = tcix_cfg_text_t{};
  tcix::set_exe_link_for_test(nullptr);
}

}  // namespace library_asked
