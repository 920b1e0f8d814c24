#include "commands/options.h"

// TODO(pending): the CHAP table size the device reports; until then the size
// the engine assumes when it cannot ask.
int hbaChap_getMAX_CHAP_ENTRIES(int) { return 128; }
