#include "commands/cmd_handlers.h"

// TODO(pending): the "Display CHAP Table Included Deleted" menu item
int hbaChap_displayTbl_including_deleted(void) { return TCIX_ERR_NOT_SUPPORTED; }
