// Entry points the main library calls whose own units are not built yet.
// Each answers "not supported"; its owner removes it here when the real one
// arrives.
#include "sdmapi.h"

// TODO(pending): the NVRAM image and its variables.
ZV_API uint32_t SDGetVariableValue(int32_t, uint8_t*, EnumNVRAMVar) { return SDMGT_COMMAND_NOT_SUPPORTED; }
