// The pending state of a port's firmware settings and the process-wide switch
// that keeps a save from resetting the port.
#include "commands/cmd_handlers.h"
#include "port_maint.h"
#include "port_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

namespace {

int g_force_NORESET = 0;

}  // namespace

extern "C" {

ZV_API int HBAFW_get_force_NORESET(void) { return g_force_NORESET; }

ZV_API int HBAFW_set_force_NORESET(int flag) {
  g_force_NORESET = flag;
  return g_force_NORESET;
}

ZV_API int HBAFW_checkHBAIFWChanges(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->IFW == nullptr) return 0;
  return hba->IFW->modified != 0 || hba->IFW->isnsModified != 0 ? 1 : 0;
}

}  // extern "C"
