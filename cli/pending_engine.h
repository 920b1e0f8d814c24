#pragma once
// Stand-ins of the routines the command line calls in subsystems not built
// yet. Each row of the engine-routine table that points here is filled by the
// routine's owner, who deletes its stand-in. None of them reports success.
struct SDMDevice;

namespace zvcli::pending {

// The command line's own code for an operation nobody serves.
inline constexpr int kNotServed = 136;

int no_port();
int port(SDMDevice*);
int all_with(int);
int port_with(SDMDevice*, int);
int file(const char*);
int port_file(SDMDevice*, const char*);
int flash_update_all(const char*, int, int, int);
int flash_update(SDMDevice*, const char*, int, int, int, int, int);
int no_region();
int file_with(const char*, int);
int port_file_with(SDMDevice*, const char*, int);
int port_file_flags(SDMDevice*, const char*, int, int);
int region_file(int, const char*);
int region_file_with(int, const char*, int);
int port_region_file(SDMDevice*, int, const char*);

}  // namespace zvcli::pending
