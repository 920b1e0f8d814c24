#pragma once
// The port enumeration: the wrappers of callbacks 16 to 20 and the step of
// the library load that lists the driver's ports into the port and hardware
// lists. The load opens the channels (zvfcapi_open_channels), then calls
// zvfcapi_enumerate_ports with its per-port work (flash layout, versions,
// capabilities) as the physical-port step.
#include <cstdint>

#include "zv/export.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// ---- Driver-call wrappers --------------------------------------------------
// Each returns the driver status, 0 for success; the caller's buffer is
// written only on success unless the wrapper says otherwise.

// Callback 16: the number of port instances the driver serves.
std::uint32_t zvfcapi_get_hba_cnt(std::uint64_t* hba_cnt);
// Callback 17: the driver's host number of an instance.
std::uint32_t zvfcapi_get_host_no(std::uint64_t inst, std::uint64_t* host_no);
extern "C" {
// Callback 18: the adapter (node) data of the port, also after a data
// overrun or underrun (7, 8), which the SNIA attributes count as success. A
// driver version text holding "vm" makes a port other than a virtual one
// count as one port.
ZV_EXPORT std::uint32_t zvfcapi_query_hbanode(const zv_priv_db* pdb, zv_hba_node* phba_node);
// Callback 19: the port data, also after a data overrun or underrun (7, 8),
// which the port property counts as success.
ZV_EXPORT std::uint32_t zvfcapi_query_hbaport(const zv_priv_db* pdb, zv_hba_port* phba_port);
}
// Callback 20: the PCI chip data.
std::uint32_t zvfcapi_query_hbachip(const zv_priv_db* pdb, zv_hba_chip* phba_chip);

// ---- Enumeration -----------------------------------------------------------

// The load's own work on a physical port whose records are filled and whose
// chip is supported; a non-zero result drops the port.
using zvfcapi_port_step = std::uint32_t (*)(zv_priv_db* pdb);

// Empties both lists (releasing what an earlier load left), asks the driver
// for its instances and lists each one it answers for: a physical port with
// its own hardware record (dropped when its chip is not supported or step
// refuses it), a virtual port with its physical port's record (dropped when
// that port is not listed before it), any other port without one. An
// instance the driver answers a status for is skipped. Each port takes the
// next instance number; one that is dropped or skipped leaves its number
// unused (a chip the library does not serve takes none). Returns 0, the
// count callback's status, or 17 when a record cannot be allocated (both
// lists are then empty).
std::uint32_t zvfcapi_enumerate_ports(zvfcapi_port_step step);

// The 16 chips the library serves, by PCI device ID.
bool zvfcapi_is_supported_device(std::uint16_t device_id);

namespace zv::fcdrv {

// More instances than any host carries: a larger count is a malformed
// answer, and only this many are asked for.
inline constexpr std::uint64_t kMaxPortInstances = 1024;

// The port's own data from the driver's answers.
void fill_port_record(zv_priv_db& pdb, std::uint64_t host_no, const zv_hba_node& node, const zv_hba_port& port);
// The physical port's hardware data from the driver's answers; the texts
// stay terminated within their fields whatever the driver sent.
void fill_hw_info(zv_hw_info& hw, const zv_hba_node& node, const zv_hba_chip& chip);

// Says on standard error, whatever the debug mask, that the load leaves
// this port out, why, and the instance number it leaves unused: a command
// that names that number finds no port.
void say_left_out(const zv_priv_db& pdb, const char* why);

}  // namespace zv::fcdrv
