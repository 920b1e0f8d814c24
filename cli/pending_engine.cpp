// Stand-ins of the routines the command line calls in subsystems not built
// yet (see pending_engine.h).
#include "cli/pending_engine.h"

namespace zvcli::pending {



// TODO(pending): the NVRAM updates and saves
// and the flash-image updates of their subsystems. Each shape below stands in for every routine of that shape.
int no_port() { return kNotServed; }
int port(SDMDevice*) { return kNotServed; }
int all_with(int) { return kNotServed; }
int port_with(SDMDevice*, int) { return kNotServed; }
int file(const char*) { return kNotServed; }
int port_file(SDMDevice*, const char*) { return kNotServed; }
int flash_update_all(const char*, int, int, int) { return kNotServed; }
int flash_update(SDMDevice*, const char*, int, int, int, int, int) { return kNotServed; }

// TODO(pending): the option-ROM subsystem's queued update requests; none is
// queued until then.
int no_region() { return -1; }

// TODO(pending): the flash status region and PEP board configuration
// updates of the option-ROM and board configuration subsystems, and the
// manufacturing writes and saves of flash areas, boot code repair and raw
// flash regions. Each shape stands in for every routine
// of that shape.
int file_with(const char*, int) { return kNotServed; }
int port_file_with(SDMDevice*, const char*, int) { return kNotServed; }
int port_file_flags(SDMDevice*, const char*, int, int) { return kNotServed; }
int region_file(int, const char*) { return kNotServed; }
int region_file_with(int, const char*, int) { return kNotServed; }
int port_region_file(SDMDevice*, int, const char*) { return kNotServed; }



}  // namespace zvcli::pending
