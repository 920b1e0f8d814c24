#pragma once
// What the unified API uses of services whose own units come later. Each
// stand-in in pending.cpp gives its subsystem's "not supported" answer, except
// that a builder of a layer not built yet adds no entries and its event poll
// sees no change, so initialisation works for the layers that are built.
// TODO(pending): the owners of these services replace them with their own
// declarations and bodies.
#include <cstdint>

#include "fcmodel/devicedb.h"
// The engine's console output mode (SetDisplayMode).
#include "cli/request.h"
#include "uapi/zuapi_records.h"
// The NIC layer's hooks of the lifecycle.
#include "uapi/nic/nic_inventory.h"
