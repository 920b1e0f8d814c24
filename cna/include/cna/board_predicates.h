#pragma once
// Board predicates over the main library's device record, exported by the
// converged-adapter library for the main library's callers; the main
// library compiles the same code for its own use.
struct SDMDevice;

extern "C" {

// 1 to 7 for one of the OEM 8 Gb mezzanine adapter kinds, by the subsystem
// IDs of the port's NVRAM; 0 otherwise or for null.
int isIBM8GMezzHBA(const SDMDevice* device);
// 1 when the adapter takes EDC PHY firmware updates, else 0.
int isEDCUpdateSupported(const SDMDevice* device);

}  // extern "C"
