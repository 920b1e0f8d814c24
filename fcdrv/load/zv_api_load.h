#pragma once
// The library load and unload. The load opens both driver channels, lists
// the driver's ports with each physical port's flash layout, versions and
// update capabilities, and opens the shared database with its event thread;
// the unload undoes all of it. One load serves the whole process: there is
// no load count, and any unload ends it for every loader.
#include <cstdint>

struct zv_priv_db;

// 1 after a completed load, 0 before and after an unload.
extern int load_library_done;

// 0 on success; 1 when the flash semaphore cannot be obtained, the
// platform's code when the Fibre Channel channel does not open, the count
// callback's status, or 17 when a record cannot be allocated. A load that
// fails leaves nothing open and the library not loaded; a load while loaded
// unloads first, so ports are numbered afresh.
std::uint64_t zvfcapi_load_lib();
// Always 0.
std::uint64_t zvfcapi_unload_lib();

namespace zv::fcdrv {

// The load's work on a physical port of a supported chip: its flash layout
// table (without one the port is dropped: the result is not 0), the
// converged versions, the active image set and the update capabilities.
std::uint32_t load_port_step(zv_priv_db* pdb);

}  // namespace zv::fcdrv
