#pragma once
// Taking a port's events out of one instance's queue: SDGetAen and the SNIA
// event buffer drain through here.
#include <cstdint>

#include "events/zv_api_db.h"
#include "ports/zv_api_records.h"

// Takes up to max_events (at most 64) of the port's events out of the queue
// of lib_inst, oldest first, into pportev_buf; the rest stay queued. The
// caller holds the database semaphore. Always 0; *pevent_cnt gets the count
// (0 when the database is not set up).
std::uint32_t zvfcapi_empty_sh_portevq(std::uint8_t lib_inst, const zv_priv_db* pdb, EXT_ASYNC_EVENT* pportev_buf,
                                       std::uint32_t max_events, std::uint32_t* pevent_cnt);
