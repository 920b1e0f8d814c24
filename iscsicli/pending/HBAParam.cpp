#include "pending_ops.h"
#include "tcix/tcix_core.h"
#include "zv/export.h"

// TODO(pending): the port settings table; until it arrives the table ends
// at its first slot.
ZV_EXPORT paramEntry_t HBAParam[kHbaParamSlots] = {{-1, nullptr, nullptr, nullptr, nullptr, 5, 0, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, 0, 0, -1, -1}};
