#pragma once
// Shared by the MPI fuzz targets: quiet messages and fixed subsystem IDs for
// a port record the library never opened.
#include "../core/fuzz_support.h"
#include "mfgcfg/mpi/template.h"

namespace mfgcfgfuzz {

inline zvmpi::SubsystemIds ids(SDMDevice*) { return {0x1E5A, 0x0242}; }

inline void init() {
  corefuzz::quiet();
  zvmpi::set_subsystem_ids_reader(ids);
}

}  // namespace mfgcfgfuzz
