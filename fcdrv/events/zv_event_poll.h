#pragma once
// One poll cycle of the event thread and its steps for one port.
#include <cstdint>

#include "events/zv_api_db.h"
#include "ports/zv_api_records.h"

// One port's poll: fetch its events and deliver each to every instance in use.
void zvfcapi_poll_for_events(zv_priv_db* pdb);
// Delivers one event to the queue of every instance in use. The caller
// holds the database semaphore.
void zvfcapi_add_portev_to_shared_mem(const EXT_ASYNC_EVENT* pportev_buf);
// The callback step of a poll: takes the port's events only when the port
// is marked for callbacks, which nothing does, and makes no callback.
void zvfcapi_make_event_callbacks(zv_priv_db* pdb);

namespace zv::fcdrv {

// Whether the port list holds any port; the thread ends when it does not.
bool event_ports_listed();
// One poll cycle under the database semaphore: fetch and deliver the
// events of every port with reporting on.
void poll_all_ports();

}  // namespace zv::fcdrv
