#include <cstdint>

#include "commands/cmd_handlers.h"

// TODO(pending): the port settings' address parser (text to 16 address bytes)
extern "C" int IPaddStrToUint(const char*, std::uint8_t*, int) { return TCIX_ERR_ADDRESS_FORMAT; }
