#pragma once
// Resets after a flash region was rewritten: which of the driver's resets
// the chip family and the region need, and on which ports of the adapter.
#include <cstdint>

struct zv_priv_db;

// Reset codes callers name (alongside region codes).
inline constexpr std::uint32_t RESET_FC_FW = 0x2025c;
inline constexpr std::uint32_t RESET_MPI = 0x2025d;
inline constexpr std::uint32_t RESET_FCOE_CTX = 0x2025e;
inline constexpr std::uint32_t RESET_FLASH_VERSIONS = 0x20261;
inline constexpr std::uint32_t RESET_VPORT_QOS = 0x20262;

// The sub-codes of the driver's reset callback.
inline constexpr std::uint32_t INT_SC_RESET_FC_FW = 1;
inline constexpr std::uint32_t INT_SC_RESET_MPI = 2;
inline constexpr std::uint32_t INT_SC_RESET_FCOE_CTX = 3;
inline constexpr std::uint32_t INT_SC_RESET_FLASH_VERSIONS = 4;
inline constexpr std::uint32_t INT_SC_RESET_VPORT_QOS = 5;

// One reset on one port: the driver status, 6 for a code that is not a
// reset, 17 when the record cannot be had.
std::int32_t zvfcapi_activate_region(zv_priv_db* pdb, std::uint32_t reset_code);
// The resets a write of Region (a region code, or RESET_FC_FW,
// RESET_FLASH_VERSIONS, RESET_VPORT_QOS) needs: 0, or the status of the
// first reset that failed (the ones before it stay done).
std::uint32_t zvfcapi_reset_region(zv_priv_db* pdb, std::uint32_t Region);

// The first physical port in list order on the same PCI device as pdb but
// another function; with port_num, the first whose port number is that.
zv_priv_db* zvfcapi_get_other_port_pdb_from_pdb(const zv_priv_db* pdb);
zv_priv_db* zvfcapi_get_quad_port_pdb_from_pdb(const zv_priv_db* pdb, std::uint8_t port_num);

namespace zv::fcdrv {

// What a write of region needs on a chip, as the decision table gives it.
struct ResetPlan {
  std::uint32_t reset = 0;  // a reset code; 0: none
  bool all_ports = false;
  bool invalid_region = false;  // listed, but not for this family: logged
};
ResetPlan reset_plan(std::uint16_t device_id, std::uint32_t region);

}  // namespace zv::fcdrv
