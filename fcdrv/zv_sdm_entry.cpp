/*
 * Traces a device-management call and finds the port behind its handle. Constructing an EntryTrace
 * prints the entry line. The call should end through exit or fail, which print the exit line and
 * hand the status back to be returned; no destructor does this.
 */
#include "zv_sdm_entry.h"

#include <algorithm>

#include "zv_dbg.h"

namespace zv::fcdrv {

EntryTrace::EntryTrace(const char* name, std::int32_t device) : name_(name), device_(device) {
  line(ZV_DEBUG_LEVEL_2, "): entered.", 0, 0);
}

void EntryTrace::line(std::uint32_t level, const char* text, std::uint64_t number, std::uint8_t radix) const {
  if (!(zv_debug & level)) return;
  // The first print leaves the line open for the second.
  zvfcapi_dbg_print(name_, "(", static_cast<std::uint32_t>(device_), ZV_DEC_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, text, number, radix, ZV_NL);
}

SDMGT_STATUS EntryTrace::fail(SDMGT_STATUS status, const char* text, std::uint64_t number, std::uint8_t radix) const {
  error(text, number, radix);
  return exit(status);
}

void EntryTrace::error(const char* text, std::uint64_t number, std::uint8_t radix) const {
  line(ZV_DEBUG_LEVEL_3, text, number, radix);
}

SDMGT_STATUS EntryTrace::exit(SDMGT_STATUS status) const {
  line(ZV_DEBUG_LEVEL_2, "): exiting, status=", status, ZV_HEX_NUM);
  return status;
}

void EntryTrace::note(const char* text, std::uint64_t number, std::uint8_t radix) const {
  line(ZV_DEBUG_LEVEL_2, text, number, radix);
}

// A failed lookup prints no exit line, so the caller still has to end the call.
zv_priv_db* EntryTrace::port() const {
  zv_priv_db* pdb = zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(device_));
  if (pdb == nullptr) error("): get pdb failed.");
  return pdb;
}

SDMGT_STATUS sdm_status(std::uint32_t ext_stat, std::uint32_t ext_dstat) {
  // Status 0 is success whatever the detail says.
  if (ext_stat == 0) return SDMGT_NONE;
  const SDMGT_STATUS rc = SDXlateSDMErr(ext_stat, ext_dstat);
  return rc == SDMGT_NONE ? SDMGT_UNKNOWN : rc;
}

bool chip_is_one_of(const zv_priv_db* pdb, std::span<const std::uint16_t> device_ids) {
  if (pdb == nullptr || pdb->hw_info == nullptr) return false;
  // An empty list matches no chip.
  return std::find(device_ids.begin(), device_ids.end(), pdb->hw_info->device_id) != device_ids.end();
}

}  // namespace zv::fcdrv
