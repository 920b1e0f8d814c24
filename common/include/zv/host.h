#pragma once
#include <sys/utsname.h>

namespace zv {

// The host's identity as uname reports it: the one place the system asks.
// When $ZV_HOST_IDENTITY names a file of "field=value" lines (sysname,
// nodename, release, version, machine), those values replace the real ones;
// the simulated host answers through that file. Returns 0, or -1 as uname.
int host_uname(struct utsname* out);

}  // namespace zv
