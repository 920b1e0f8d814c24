#include "tcix/hbaparam.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the group prompt of the port table's prompting unit; nothing is asked until then.
ZV_API int HBA_readGrp(std::uint32_t, paramEntry_t*, void*) { return TCIX_ERR_NOT_SUPPORTED; }
