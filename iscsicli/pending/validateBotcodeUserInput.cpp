#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"

// TODO(pending): the boot-code modes a port allows.
int validateBotcodeUserInput(int, int, int) { return TCIX_ERR_NOT_SUPPORTED; }
