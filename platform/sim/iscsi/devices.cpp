// The simulator's device library for the device-node seam ($ZV_SIM_DEVICES):
// the simulated drivers that answer on character nodes.
#include "zv/export.h"
#include "zvsim/iscsi.h"

ZV_API const zv_devnode_backend* zv_sim_devnode_backend(void) { return zvsim::iscsi_devnode_backend(); }
