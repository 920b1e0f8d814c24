// The target discovery menu, reached from the target menu: its items are in
// the command tables; this unit enters it and leaves it.
#include "commands/cmd_handlers.h"
#include "disco_ops.h"
#include "port_ops.h"
#include "targets/target_save.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

extern "C" {

ZV_API int HBATgtDisco_Menu(void) { return ui_enterMenu(&hbaTgtDiscoTbl); }

// Unsaved target or CHAP changes are offered for saving before the menu ends.
ZV_API int HBATgtDisco_ExitMenu(void) {
  const int instance = HBA_getCurrentInstance();
  if (hbaTgt_checkChanges(instance) == 1) hbaTgt_askToSaveChanges(HBA_getHBA(instance));
  hbaTgtDiscoTbl.active = 0;
  return 0;
}

}  // extern "C"
