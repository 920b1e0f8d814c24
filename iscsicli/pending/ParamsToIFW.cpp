#include "commands/options.h"
#include "zv/export.h"

// TODO(pending): the post of staged port parameters into the firmware settings image.
ZV_API int ParamsToIFW(paramEntry_t*, int) { return TCIX_ERR_NOT_SUPPORTED; }
