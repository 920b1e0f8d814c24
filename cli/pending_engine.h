#pragma once
// Stand-ins of the routines the command line calls in subsystems not built
// yet. Each row of a routine table that points here is filled by the
// routine's owner, who deletes its stand-in. None of them reports success.
struct SDMDevice;

namespace zvcli::pending {

// The command line's own code for an operation nobody serves.
inline constexpr int kNotServed = 136;

int no_port();
int all_with(int);

}  // namespace zvcli::pending
