// What the iSCSI command-line libraries read from this library: the
// integrated-mode and pause flags, the exit-on-invalid-input flag and the
// directory of their files. A unit of its own without other dependencies:
// those libraries are loaded beside this one and reach only these names.
#include <atomic>
#include <cstdio>
#include <string>

#include "core/prefs.h"
#include "uapi/iscsi/iscsi_layer.h"
#include "zv/paths.h"

namespace {

// Integrated mode off, pause on: a host program pauses only when it asks to.
std::atomic<std::int32_t> g_icli_on{0};
std::atomic<std::int32_t> g_icli_pause_on{1};
char g_itcli_dir[256];

}  // namespace

namespace iscsi {

void set_itcli_dir(const char* dir) { std::snprintf(g_itcli_dir, sizeof g_itcli_dir, "%s", dir != nullptr ? dir : ""); }

}  // namespace iscsi

extern "C" {

ZV_EXPORT std::int32_t __eoeiim__ = 0;

void setIcliON(void) { g_icli_on = 1; }
void setIcliOFF(void) { g_icli_on = 0; }
int isIcliON(void) { return g_icli_on; }
void setIcliPauseON(void) { g_icli_pause_on = 1; }
void setIcliPauseOFF(void) { g_icli_pause_on = 0; }
int isIcliPauseON(void) { return g_icli_pause_on; }

const char* get_itcli_path(void) {
  // The installation directory, never the host's working directory: the
  // command-line libraries keep their files there.
  if (g_itcli_dir[0] != '\0') return g_itcli_dir;
  static const std::string fallback = zv::sys_path(ZV_DEFAULT_INSTALLATION_DIR);
  return fallback.c_str();
}

}  // extern "C"
