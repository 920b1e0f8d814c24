#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the DHCP switch of a port's firmware settings image.
ZV_API int getTCPDHCP(void*, char*) { return TCIX_ERR_NOT_SUPPORTED; }
