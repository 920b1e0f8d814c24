/*
 * Gives the device-management entry points a common frame and common status handling. An
 * EntryPoint made at the top of a call traces the entry and keeps the function name and handle;
 * port() then looks the handle up, and exit() or fail() traces the outcome and returns the status
 * it was given, so a caller can return the result directly. The error and note forms differ only
 * in the mask bit they hand to line(). The free functions turn driver statuses into API statuses
 * and match a port's chip against a list.
 */
#include "sd/zv_sdmapi_call.h"

#include <algorithm>

#include "debug/zv_dbg.h"
#include "ports/zv_api_chips.h"
#include "debug/zv_err.h"
#include "util/zv_util.h"

namespace zv::fcdrv {

// Only the pointer to the name is kept, so the string must outlive the object, as a literal does.
EntryPoint::EntryPoint(const char* func_name, std::int32_t device) : func_name_(func_name), device_(device) {
  note("): entered.");
}

zv_priv_db* EntryPoint::port() const {
  zv_priv_db* pdb = zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(device_));
  if (pdb == nullptr) error("): get pdb failed.");
  return pdb;
}

void EntryPoint::line(std::uint32_t mask, const char* text, std::uint64_t number, std::uint8_t radix) const {
  trace_handle(mask, func_name_, static_cast<std::uint32_t>(device_), text, number, radix);
}

void EntryPoint::error(const char* text, std::uint64_t number, std::uint8_t radix) const {
  line(ZV_DEBUG_LEVEL_3, text, number, radix);
}

void EntryPoint::note(const char* text, std::uint64_t number, std::uint8_t radix) const {
  line(ZV_DEBUG_LEVEL_2, text, number, radix);
}

void EntryPoint::line(std::uint32_t mask, const char* text, std::uint64_t number, const char* more,
                      std::uint64_t second) const {
  // One test up front covers the three prints that together make up a single line.
  if ((zv_debug & mask) == 0) return;
  zvfcapi_dbg_print(func_name_, "(", static_cast<std::uint32_t>(device_), ZV_DEC_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, text, number, ZV_DEC_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, more, second, ZV_DEC_NUM, ZV_NL);
}

void EntryPoint::error(const char* text, std::uint64_t number, const char* more, std::uint64_t second) const {
  line(ZV_DEBUG_LEVEL_3, text, number, more, second);
}

void EntryPoint::note(const char* text, std::uint64_t number, const char* more, std::uint64_t second) const {
  line(ZV_DEBUG_LEVEL_2, text, number, more, second);
}

void EntryPoint::dump(std::uint32_t mask, const char* text, const void* bytes, std::uint64_t count) const {
  // Testing the mask here keeps the heading and the bytes together: either both are printed or
  // neither is.
  if ((zv_debug & mask) == 0 || bytes == nullptr) return;
  line(mask, text, 0, 0);
  zvfcapi_dbg_dump(nullptr, bytes, 8, count);
}

SDMGT_STATUS EntryPoint::exit(SDMGT_STATUS ret) const {
  note("): exiting, status=", ret, ZV_HEX_NUM);
  return ret;
}

SDMGT_STATUS EntryPoint::fail(SDMGT_STATUS ret, const char* text, std::uint64_t number, std::uint8_t radix) const {
  error(text, number, radix);
  return exit(ret);
}

SDMGT_STATUS sdm_status(std::uint32_t ext_stat, std::uint32_t ext_dstat) {
  if (ext_stat == EXT_STATUS_OK) return SDMGT_NONE;
  const SDMGT_STATUS rc = SDXlateSDMErr(ext_stat, ext_dstat);
  return rc == SDMGT_NONE ? SDMGT_UNKNOWN : rc;
}

bool chip_is_one_of(const zv_priv_db* pdb, std::span<const std::uint16_t> device_ids) {
  if (pdb == nullptr || pdb->hw_info == nullptr) return false;
  return chip_in(pdb->hw_info->device_id, device_ids);
}

SDMGT_STATUS xlate_residue_ok(std::uint32_t status, std::uint32_t detail) {
  // The accepted statuses are settled before any translation, so an overrun or underrun never
  // reaches sdm_status, which would report it as a failure.
  if (answered(status)) return SDMGT_NONE;
  return sdm_status(status, detail);
}

}  // namespace zv::fcdrv
