#pragma once
// What the core uses of the converged-adapter library's board predicates.
// TODO(pending): declared by the converged-adapter library once built.

struct SDMDevice;

extern "C" {

// 1 to 7 for an OEM 8 Gb mezzanine adapter, 0 otherwise.
int isIBM8GMezzHBA(const SDMDevice* device);

}  // extern "C"
