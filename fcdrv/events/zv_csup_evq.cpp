// Taking a port's events out of one instance's queue: SDGetAen and the SNIA
// event buffer drain through here.
#include "events/zv_csup_evq.h"

#include <span>

#include "events/zv_api_aen.h"
#include "debug/zv_dbg.h"

// Wraps the mapping in a SharedDb and lets its drain move one port's events, matched by host
// number, into the caller's buffer. When the database is not set up, or the port or buffer is
// null, nothing is taken and the count is 0, still with a return of 0.
std::uint32_t zvfcapi_empty_sh_portevq(std::uint8_t lib_inst, const zv_priv_db* pdb, EXT_ASYNC_EVENT* pportev_buf,
                                       std::uint32_t max_events, std::uint32_t* pevent_cnt) {
  const char* func = "zvfcapi_empty_sh_portevq";
  const bool trace = (zv_debug & ZV_DEBUG_LEVEL_4) != 0;
  if (trace) zvfcapi_dbg_print(func, ": entered. inst=", lib_inst, ZV_DEC_NUM, ZV_NL);
  std::uint32_t taken = 0;
  if (ZV_SHDB_SETUP_DONE() && pdb != nullptr && pportev_buf != nullptr) {
    zv::fcdrv::SharedDb db(std::span<std::uint8_t>(api_shared_data, ZV_SHARED_DB_SIZE));
    if (trace) zvfcapi_dbg_print(func, ": head=", db.head(lib_inst), ZV_DEC_NUM, ZV_NL);
    if (max_events > EXT_DEF_MAX_AEN_PER_PORT) max_events = EXT_DEF_MAX_AEN_PER_PORT;
    // The span is 1024 bytes whatever the caller allocated, so for a smaller buffer max_events
    // alone limits the writes.
    taken = db.drain(lib_inst, pdb->host_no,
                     std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(pportev_buf), ZV_AEN_BUF_SIZE), max_events);
  }
  if (pevent_cnt != nullptr) *pevent_cnt = taken;
  if (trace) {
    zvfcapi_dbg_print(func, ": inst=", lib_inst, ZV_DEC_NUM, ZV_NNL);
    zvfcapi_dbg_print(nullptr, ", exiting. event count=", taken, ZV_DEC_NUM, ZV_NL);
  }
  return 0;
}
