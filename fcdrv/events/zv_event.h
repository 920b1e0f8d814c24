#pragma once
// Asynchronous events: the driver's event codes, what one fetch hands over,
// and the event thread that fetches the events of every port with reporting
// on and delivers them to the queues of the shared database. The callbacks are
// in zv_api_aen.h, the poll's steps in zv_event_poll.h.
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "events/zv_api_db.h"

// Driver event codes.
inline constexpr std::uint32_t EXT_DEF_LIP_OCCURRED = 0x8010;
inline constexpr std::uint32_t EXT_DEF_LINK_UP = 0x8011;
inline constexpr std::uint32_t EXT_DEF_LINK_DOWN = 0x8012;
inline constexpr std::uint32_t EXT_DEF_LIP_RESET = 0x8013;
inline constexpr std::uint32_t EXT_DEF_DEVICE_UPDATE = 0x8014;
inline constexpr std::uint32_t EXT_DEF_RSCN = 0x8015;
inline constexpr std::uint32_t EXT_DEF_FIRMWARE_RESTART_DONE = 0x8060;
inline constexpr std::uint32_t EXT_DEF_DPORT_DIAGNOSIS = 0x8080;
inline constexpr std::uint32_t EXT_DEF_ELS = 0x8200;

// The buffer of one fetch or drain: 64 events.
inline constexpr std::uint32_t ZV_AEN_BUF_SIZE = EXT_DEF_MAX_AEN_PER_PORT * sizeof(EXT_ASYNC_EVENT);

// ---- The event thread -----------------------------------------------------

// The thread's id while it runs, 0 otherwise.
extern pthread_t zvfcapi_ev_thread_id;
// 1 asks the thread to end.
extern std::atomic<std::uint8_t> zvfcapi_ev_terminate;

// Starts the thread: 0, or 1 when it cannot be created.
std::uint32_t zvfcapi_start_event_thread();
// Asks the thread to end, wakes it from its sleep and waits for it. Nothing
// to do when no thread runs.
void zvfcapi_stop_event_thread();
void zvfcapi_clear_ev_terminate();
// The thread body; the argument is not used.
void* zvfcapi_event_thread(void* arg);

namespace zv::fcdrv {

// A line of the event path: "func: inst=<instance><text>", then the number
// in radix when radix is not 0; only at mask bit 0x08.
void trace_event(const char* func, const char* text, std::uint64_t number = 0, std::uint8_t radix = 0);

}  // namespace zv::fcdrv
