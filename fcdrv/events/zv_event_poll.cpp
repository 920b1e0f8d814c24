// One poll cycle of the event thread and its steps for one port.
#include "events/zv_event_poll.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <span>

#include "load/zv_api.h"
#include "events/zv_api_aen.h"
#include "debug/zv_dbg.h"
#include "events/zv_csup_evq.h"

namespace {

using zv::fcdrv::trace_event;

// Moves driver events into the shared queues: one cycle walks the port list under the database
// semaphore and, for each port with reporting on, fetches a batch from the driver and copies every
// event to each instance in use. The callback step follows for the same port, after the delivery,
// and works on this process's own queue. The feature bits are loaded atomically each time they are
// tested. A failed allocation or fetch only skips that step for the port, and the cycle goes on.
std::uint32_t features_of(const zv_priv_db* pdb) {
  return std::atomic_ref<std::uint32_t>(const_cast<zv_priv_db*>(pdb)->features).load();
}

// The list links are embedded in the port record, so stepping back by the offset of that member
// gives the record itself. It must not be used on the list head, which has no record around it.
zv_priv_db* pdb_of(vmk_ListLinks* l) {
  return reinterpret_cast<zv_priv_db*>(reinterpret_cast<char*>(l) - offsetof(zv_priv_db, list));
}

// Callers check ZV_SHDB_SETUP_DONE first, because the mapping pointer is null while the database
// is closed.
zv::fcdrv::SharedDb mapped_db() { return zv::fcdrv::SharedDb(std::span<std::uint8_t>(api_shared_data, ZV_SHARED_DB_SIZE)); }

}  // namespace

namespace zv::fcdrv {

bool event_ports_listed() { return !list_is_empty(&zvfcapi_pdb); }

void poll_all_ports() {
  const char* func = "zvfcapi_event_thread";
  // Without a database there is no queue to deliver to.
  if (!ZV_SHDB_SETUP_DONE() || API_THREAD_LOCK() != 0) return;
  // The list is circular, so the walk ends on coming back to the head, not at a null link. The
  // semaphore stays held across the driver calls of all ports.
  for (vmk_ListLinks* l = zvfcapi_pdb.next; l != &zvfcapi_pdb; l = l->next) {
    zv_priv_db* pdb = pdb_of(l);
    std::uint32_t features = features_of(pdb);
    if (features & HBA_EVENTS_ENABLED) {
      trace_event(func, ", features bits=", features, ZV_HEX_NUM);
      zvfcapi_poll_for_events(pdb);
      zvfcapi_make_event_callbacks(pdb);
    } else {
      trace_event(func, ", events not enabled on handle=", pdb->apihandle, ZV_DEC_NUM);
    }
  }
  API_THREAD_UNLOCK();
}

}  // namespace zv::fcdrv

void zvfcapi_poll_for_events(zv_priv_db* pdb) {
  const char* func = "zvfcapi_poll_for_events";
  trace_event(func, ", checking hbaport event.");
  auto* buf = static_cast<EXT_ASYNC_EVENT*>(std::malloc(ZV_AEN_BUF_SIZE));
  if (buf == nullptr) {
    if (zv_debug & ZV_DEBUG_LEVEL_4) {
      zvfcapi_dbg_print(func, "(", api_library_instance, ZV_DEC_NUM, ZV_NNL);
      zvfcapi_dbg_print(nullptr, "): mem alloc failed.", 0, 0, ZV_NL);
    }
    return;
  }
  std::uint32_t count = 0;
  // Read again rather than passed in, so reporting switched off since the caller's test stops the
  // fetch.
  if (features_of(pdb) & HBA_EVENTS_ENABLED) {
    std::memset(buf, 0, ZV_AEN_BUF_SIZE);
    // Goes in as the room in the buffer, 1024 bytes, and comes back as the number of bytes filled.
    std::uint32_t size = ZV_AEN_BUF_SIZE;
    std::int32_t status = zvfcapi_async_event_get(pdb, buf, &size);
    if (status != 0) {
      trace_event(func, ", event vmkMgmt failed. status=", static_cast<std::uint32_t>(status), ZV_DEC_NUM);
    } else if (size == 0) {
      trace_event(func, ", no new events.");
    } else {
      // A size of 48 gives 48 / 16 = 3 events; a partial event at the end would be dropped by the
      // division.
      count = size / sizeof(EXT_ASYNC_EVENT);
      for (std::uint32_t i = 0; i < count; ++i) zvfcapi_add_portev_to_shared_mem(&buf[i]);
    }
  }
  std::free(buf);
  if (zv_debug & ZV_DEBUG_LEVEL_4) {
    zvfcapi_dbg_print(func, ": inst=", api_library_instance, ZV_DEC_NUM, ZV_NNL);
    zvfcapi_dbg_print(nullptr, ", got ", count, ZV_DEC_NUM, ZV_NNL);
    zvfcapi_dbg_print(nullptr, " events. exiting.", 0, 0, ZV_NL);
  }
}

void zvfcapi_add_portev_to_shared_mem(const EXT_ASYNC_EVENT* pportev_buf) {
  const char* func = "zvfcapi_add_portev_to_shared_mem";
  if (!ZV_SHDB_SETUP_DONE() || pportev_buf == nullptr) return;
  zv::fcdrv::SharedDb db = mapped_db();
  std::span<const std::uint8_t, sizeof(EXT_ASYNC_EVENT)> event(reinterpret_cast<const std::uint8_t*>(pportev_buf),
                                                               sizeof(EXT_ASYNC_EVENT));
  for (std::uint32_t inst = 0; inst < ZV_MAX_LIB_INSTANCES; ++inst) {
    // The test is on the in-use bit, not the assigned bit, so instances that lost only their
    // assignment in a recycling are still served.
    if ((db.flags(inst) & LIBINST_INSTANCE_EXIST) == 0) continue;
    trace_event(func, ", updating queue of instance=", inst, ZV_DEC_NUM);
    db.deliver(inst, event);
  }
  trace_event(func, ", done.");
}

void zvfcapi_make_event_callbacks(zv_priv_db* pdb) {
  const char* func = "zvfcapi_make_event_callbacks";
  auto* buf = static_cast<EXT_ASYNC_EVENT*>(std::malloc(ZV_AEN_BUF_SIZE));
  if (buf == nullptr) {
    trace_event(func, "): mem alloc failed.");
    return;
  }
  if (pdb->port_flags & 0x1) {
    std::uint32_t count = 0;
    zvfcapi_empty_sh_portevq(api_library_instance, pdb, buf, EXT_DEF_MAX_AEN_PER_PORT, &count);
    if (zv_debug & ZV_DEBUG_LEVEL_4) {
      zvfcapi_dbg_print(func, ", got ", count, ZV_DEC_NUM, ZV_NNL);
      zvfcapi_dbg_print(nullptr, " hba port events. Translating...", 0, 0, ZV_NL);
    }
  }
  std::free(buf);
}
