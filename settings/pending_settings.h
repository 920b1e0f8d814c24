#pragma once
// Services the NVRAM settings use whose own units come later.
#include <cstdint>

// The port's iSCSI boot mode lives with the converged boards' iSCSI regions.
#include "mfgcfg/regions/iscsi.h"
