// SDGetNumberOfAdapters, SDOpenDevice and SDCloseDevice: the entry points
// that start and end the library load.
#include <cstdint>

#include "sdmapi.h"
#include "ports/zv_api_list.h"
#include "load/zv_api_load.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::trace_handle;

// Loads when not loaded; false when that load failed.
bool loaded(const char* func) {
  if (load_library_done) return true;
  if (static_cast<std::uint32_t>(zvfcapi_load_lib()) == 0) return true;
  if (zv_debug & ZV_DEBUG_LEVEL_3) zvfcapi_dbg_print(func, ": load_lib failed.", 0, 0, ZV_NL);
  return false;
}

}  // namespace

uint32_t SDGetNumberOfAdapters(void) {
  constexpr char kFunc[] = "SDGetNumberOfAdapters";
  if (zv_debug & ZV_DEBUG_LEVEL_2) zvfcapi_dbg_print(kFunc, ": entered.", 0, 0, ZV_NL);
  const bool was_loaded = load_library_done != 0;
  if (!loaded(kFunc)) return 0;
  // A port the load left out inside the range keeps its number, and the
  // count with it: the instances after it are opened by theirs.
  const std::uint32_t count = zvfcapi_instance_count();
  if (!was_loaded && count == 0 && (zv_debug & ZV_DEBUG_LEVEL_3))
    zvfcapi_dbg_print(kFunc, ": No adapter found.", 0, 0, ZV_NL);
  if (zv_debug & ZV_DEBUG_LEVEL_2) zvfcapi_dbg_print(kFunc, ": exiting, adapter_count=", count, ZV_DEC_NUM, ZV_NL);
  return count;
}

SDMGT_STATUS SDOpenDevice(uint32_t Instance, int32_t* Device) {
  constexpr char kFunc[] = "SDOpenDevice";
  zvfcapi_set_debug_level();
  trace_handle(ZV_DEBUG_LEVEL_2, kFunc, Instance, "): entered.");
  if (Device == nullptr) return SDMGT_INVALID_PARAMETER;
  if (!loaded(kFunc)) return SDMGT_UNKNOWN;
  zv_priv_db* pdb = zvfcapi_get_pdb_from_user_instance(Instance);
  if (pdb == nullptr) {
    trace_handle(ZV_DEBUG_LEVEL_3, kFunc, Instance, "): get pdb failed.");
    // A number below the count is a port the load left out, not the end of
    // the ports: a walk over the instances goes on past it.
    return Instance < zvfcapi_instance_count() ? SDMGT_HBA_NOT_READY : SDMGT_DEV_NOT_FOUND;
  }
  std::uint32_t handle = 0;
  SDMGT_STATUS rval = SDMGT_NONE;
  if (zvfcapi_open_adapter(pdb, Instance, &handle) == 0) {
    *Device = static_cast<int32_t>(handle);
  } else {
    rval = SDMGT_UNKNOWN;
  }
  trace_handle(ZV_DEBUG_LEVEL_2, kFunc, Instance, "): exiting, rval=", rval, ZV_HEX_NUM);
  return rval;
}

SDMGT_STATUS SDCloseDevice(int32_t Device) {
  constexpr char kFunc[] = "SDCloseDevice";
  const auto handle = static_cast<std::uint32_t>(Device);
  trace_handle(ZV_DEBUG_LEVEL_2, kFunc, handle, "): entered.");
  if (zvfcapi_get_open_adapter_count() == 0) return SDMGT_NONE;
  zv_priv_db* pdb = zvfcapi_get_pdb_from_user_handle(handle);
  if (pdb == nullptr) {
    trace_handle(ZV_DEBUG_LEVEL_3, kFunc, handle, "): get pdb failed.");
    return SDMGT_DEV_NOT_FOUND;
  }
  const SDMGT_STATUS rval = zvfcapi_close_adapter(pdb) == 0 ? SDMGT_NONE : SDMGT_UNKNOWN;
  if (zvfcapi_get_open_adapter_count() == 0) zvfcapi_unload_lib();
  trace_handle(ZV_DEBUG_LEVEL_2, kFunc, handle, "): exiting, rval=", rval, ZV_HEX_NUM);
  return rval;
}
