#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// Maps a built-in system path (/etc/..., /var/..., /tmp/..., /usr/lib/...,
// /vmfs/..., /opt/...) under $ZV_SYSROOT when that is set, so tests and the
// simulated host never touch the real ones. Call it where the file is opened,
// into a buffer of its own: records that hold the path keep the built-in text.
// Paths a caller passes in are used as given and never go through here.
// Returns buf, or nullptr when the result does not fit.
const char* sys_path(const char* fixed, char* buf, std::size_t size);
std::string sys_path(std::string_view fixed);

// The value of $ZV_SYSROOT, empty when unset.
std::string sysroot();

// The simulated host's state directory: $ZV_SIM_STATE, or /var/tmp/zvsim
// under the system root. Only named here; the simulator creates it.
std::string sim_state_dir();

}  // namespace zv
