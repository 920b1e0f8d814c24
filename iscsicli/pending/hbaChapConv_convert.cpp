#include "chap/chap_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the conversion of a CHAP table read in the old layout.
ZV_API int hbaChapConv_convert(hbaEntry_t*, int) { return TCIX_ERR_NOT_SUPPORTED; }
