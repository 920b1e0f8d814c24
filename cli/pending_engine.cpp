// Stand-ins of the routines the command line calls in subsystems not built
// yet (see pending_engine.h).
#include "cli/pending_engine.h"

namespace zvcli::pending {

// TODO(pending): the EDC settings and host FEC views of the diagnostics
// table. Each shape below stands in for every routine of that shape.
int no_port() { return kNotServed; }
int all_with(int) { return kNotServed; }

}  // namespace zvcli::pending
