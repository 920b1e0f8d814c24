#include "commands/cmd_handlers.h"

// TODO(pending): the "Save Target/CHAP changes" menu item
int hbaTgt_saveToFlash(void) { return TCIX_ERR_NOT_SUPPORTED; }
