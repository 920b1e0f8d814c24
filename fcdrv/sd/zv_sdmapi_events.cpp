// SDEnableAen, SDDisableAen and SDGetAen.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "sdmapi.h"
#include "load/zv_api.h"
#include "events/zv_api_aen.h"
#include "debug/zv_dbg.h"
#include "util/zv_util.h"
#include "events/zv_aen.h"
#include "events/zv_csup_evq.h"

namespace {

using zv::fcdrv::trace_handle;

// Shared start of the three entry points: it traces the call and turns the handle into a port. On
// null the failure is already traced, and the callers only return SDMGT_INVALID_HANDLE.
zv_priv_db* find_port(const char* func, std::int32_t Device) {
  trace_handle(ZV_DEBUG_LEVEL_2, func, Device, "): entered.");
  zv_priv_db* pdb = zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(Device));
  if (pdb == nullptr) trace_handle(ZV_DEBUG_LEVEL_3, func, Device, "): get pdb failed.");
  return pdb;
}

}  // namespace

// Registration goes through the driver. The code here does not itself set HBA_EVENTS_ENABLED, the
// flag SDGetAen insists on and SDDisableAen clears.
SDMGT_STATUS SDEnableAen(int32_t Device) {
  const char* func = "SDEnableAen";
  zv_priv_db* pdb = find_port(func, Device);
  if (pdb == nullptr) return SDMGT_INVALID_HANDLE;
  std::int32_t status = zvfcapi_async_event_reg(pdb, 1, nullptr);
  if (status != 0) {
    trace_handle(ZV_DEBUG_LEVEL_3, func, Device, "): vmkMgmt callback failed. status=",
                 static_cast<std::uint32_t>(status), ZV_DEC_NUM);
    return SDXlateSDMErr(static_cast<std::uint32_t>(status), 0);
  }
  trace_handle(ZV_DEBUG_LEVEL_2, func, Device, "): exiting. ret=", 0, ZV_HEX_NUM);
  return SDMGT_NONE;
}

// Only the one bit is cleared, in a single atomic step, so changes other threads make atomically
// to other bits of features are not lost. Disabling twice does no harm and also returns
// SDMGT_NONE.
SDMGT_STATUS SDDisableAen(int32_t Device) {
  zv_priv_db* pdb = find_port("SDDisableAen", Device);
  if (pdb == nullptr) return SDMGT_INVALID_HANDLE;
  // The driver is not told: it goes on holding the port's events, which
  // nobody fetches any more.
  std::atomic_ref<std::uint32_t>(pdb->features).fetch_and(~HBA_EVENTS_ENABLED);
  return SDMGT_NONE;
}

SDMGT_STATUS SDGetAen(int32_t Device, ASYNCEVENT* pAEvents, uint32_t AEventBufSize, uint32_t* pAEventCount) {
  const char* func = "SDGetAen";
  zv_priv_db* pdb = find_port(func, Device);
  if (pdb == nullptr) return SDMGT_INVALID_HANDLE;
  if ((std::atomic_ref<std::uint32_t>(pdb->features).load() & HBA_EVENTS_ENABLED) == 0) {
    trace_handle(ZV_DEBUG_LEVEL_3, func, Device, "): AENs not enabled.");
    return SDMGT_INVALID_REQUEST;
  }
  // The division rounds down, so a buffer with space for two and a half records counts as two.
  std::uint32_t room = AEventBufSize / sizeof(ASYNCEVENT);
  if (pAEventCount == nullptr || (pAEvents == nullptr && room != 0)) return SDMGT_INVALID_PARAMETER;
  *pAEventCount = 0;
  // No database, no queue: the load went on without one.
  if (!ZV_SHDB_SETUP_DONE()) return SDMGT_COMMAND_NOT_SUPPORTED;
  // Lowered before the drain, because room is the limit handed to zvfcapi_empty_sh_portevq.
  if (room > EXT_DEF_MAX_AEN_PER_PORT) room = EXT_DEF_MAX_AEN_PER_PORT;
  // Events the caller has no room for stay queued.
  if (room == 0) return SDMGT_NONE;

  // The lock covers the drain of the shared queue. Each way out from here to the unlock must
  // release it, as the allocation failure below does.
  if (APIDB_LOCK() != 0) return SDMGT_CANNOT_RESERVE_MUTEX;
  // The events are drained into a private buffer first, because the driver's records differ from
  // the caller's ASYNCEVENT and their codes need translating.
  auto* buf = static_cast<EXT_ASYNC_EVENT*>(std::calloc(1, ZV_AEN_BUF_SIZE));
  if (buf == nullptr) {
    APIDB_UNLOCK();
    trace_handle(ZV_DEBUG_LEVEL_3, func, Device, "): mem alloc failed.");
    return SDMGT_OUT_OF_MEMORY;
  }
  std::uint32_t drained = 0;
  zvfcapi_empty_sh_portevq(api_library_instance, pdb, buf, room, &drained);
  APIDB_UNLOCK();

  *pAEventCount = drained;
  trace_handle(ZV_DEBUG_LEVEL_4, func, Device, "): called empty evq. event ret_cnt=", drained, ZV_DEC_NUM);
  // Only EventCode is written, and only for events that have an API code.
  for (std::uint32_t k = 0; k < drained; ++k) {
    // Slot k belongs to drained event k. An event without an API code is still part of
    // *pAEventCount, and its slot keeps whatever the caller had there.
    std::uint32_t api = zv::fcdrv::aen_api_code(buf[k].AsyncEventCode);
    if (api != 0) pAEvents[k].EventCode = api;
  }
  std::free(buf);
  if (zv_debug & ZV_DEBUG_LEVEL_4) zvfcapi_dbg_print(func, ": event count=", drained, ZV_DEC_NUM, ZV_NL);
  trace_handle(ZV_DEBUG_LEVEL_2, func, Device, "): exiting. ret=", 0, ZV_HEX_NUM);
  return SDMGT_NONE;
}
