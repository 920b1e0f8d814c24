// Stand-in for the converged-adapter library's board predicates until they
// are built; their owner replaces this file.
#include "core/pending_cna.h"

extern "C" {

// TODO(pending): the board predicates of the converged-adapter library; no
// board is taken for the mezzanine adapter until then.
int isIBM8GMezzHBA(const SDMDevice*) { return 0; }

}  // extern "C"
