#pragma once
#include <sys/utsname.h>

#include <string>

namespace zv {

// The host's identity as uname reports it: the one place the system asks.
// The simulated host publishes its described identity as "field=value" lines
// (sysname, nodename, release, version, machine) in host_identity_path();
// those values replace the real ones. Without that file the real uname
// answers. Returns 0, or -1 as uname.
int host_uname(struct utsname* out);

// "<simulator state directory>/host_identity".
std::string host_identity_path();

}  // namespace zv
