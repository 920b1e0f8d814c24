#include "diag/hostcfg/hostcfg_pending.h"
#include "tcix/tcix_core.h"

// TODO(pending): the clone rule between two chip types (port maintenance)
int HBA_get_clone_operations(std::uint32_t, std::uint32_t, const char*, char*, int) { return TCIX_ERR_NOT_SUPPORTED; }
