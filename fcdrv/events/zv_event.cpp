// The event thread: every 15 seconds it fetches the queued driver events of
// each port with reporting on and delivers them to the queue of every
// library instance in use.
#include "events/zv_event.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "zv/clock.h"
#include "load/zv_api.h"
#include "debug/zv_dbg.h"
#include "events/zv_event_poll.h"

pthread_t zvfcapi_ev_thread_id = 0;
std::atomic<std::uint8_t> zvfcapi_ev_terminate{0};

namespace {

constexpr std::uint32_t kPollEvery = 15;  // ticks of one second
constexpr std::uint64_t kTickMs = 1000;

// The sleep between ticks ends at once when a stop is asked for, so closing
// the database never waits out a tick.
std::mutex g_tick_mutex;
std::condition_variable g_tick_cv;

bool stop_asked() { return zvfcapi_ev_terminate.load() != 0; }

// One tick, scaled like every other wait of the system; never shorter than
// 10 ms, so a tiny scale does not keep the thread polling every port almost
// without pause. Read once by the thread that starts the poll: the
// environment is not safe to read from a thread while the process changes it.
std::chrono::microseconds g_tick{0};

std::chrono::microseconds tick_length() {
  double ms = static_cast<double>(kTickMs) * zv::sleep_scale();
  if (ms < 10.0) ms = 10.0;
  return std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000.0));
}

void sleep_tick(std::chrono::microseconds length) {
  std::unique_lock<std::mutex> lock(g_tick_mutex);
  g_tick_cv.wait_for(lock, length, stop_asked);
}

using zv::fcdrv::trace_event;

// A process that ends with the database still open (a command line that
// never closes it) must not leave the thread calling the driver while its
// libraries are torn down: the thread is stopped first. Only in the process
// that started it, and never from the thread itself.
pid_t g_started_by = 0;

void stop_at_exit() {
  if (zvfcapi_ev_thread_id == 0 || g_started_by != getpid() || pthread_equal(pthread_self(), zvfcapi_ev_thread_id))
    return;
  zvfcapi_stop_event_thread();
}

}  // namespace

void zv::fcdrv::trace_event(const char* func, const char* text, std::uint64_t number, std::uint8_t radix) {
  if ((zv_debug & ZV_DEBUG_LEVEL_4) == 0) return;
  zvfcapi_dbg_print(func, ": inst=", api_library_instance, ZV_DEC_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, text, number, radix, ZV_NL);
}

void zvfcapi_clear_ev_terminate() { zvfcapi_ev_terminate.store(0); }

std::uint32_t zvfcapi_start_event_thread() {
  const char* func = "zvfcapi_start_event_thread";
  pthread_t id{};
  g_tick = tick_length();
  int err = pthread_create(&id, nullptr, zvfcapi_event_thread, nullptr);
  if (err != 0) {
    if (zv_debug & ZV_DEBUG_LEVEL_3) {
      zvfcapi_dbg_print(func, ": inst=", api_library_instance, ZV_DEC_NUM, ZV_NNL);
      zvfcapi_dbg_print(nullptr, ", pthread_create event thread failed=", static_cast<std::uint64_t>(err),
                        ZV_DEC_NUM, ZV_NL);
    }
    return 1;
  }
  zvfcapi_ev_thread_id = id;
  // Once per process: a child forked from a process that registered it
  // registers again, so the stop runs before what the child registered.
  static pid_t registered_in = 0;
  if (registered_in != getpid() && std::atexit(stop_at_exit) == 0) registered_in = getpid();
  g_started_by = getpid();
  trace_event(func, ", got ev_thread_id=", static_cast<std::uint64_t>(id), ZV_DEC_NUM);
  return 0;
}

void zvfcapi_stop_event_thread() {
  const char* func = "zvfcapi_close_database";
  if (zvfcapi_ev_thread_id == 0) return;
  trace_event(func, ", setting zvfcapi_ev_terminate to TRUE. zvfcapi_ev_thread_id=",
             static_cast<std::uint64_t>(zvfcapi_ev_thread_id), ZV_DEC_NUM);
  {
    std::lock_guard<std::mutex> lock(g_tick_mutex);
    zvfcapi_ev_terminate.store(1);
  }
  g_tick_cv.notify_all();
  int err = pthread_join(zvfcapi_ev_thread_id, nullptr);
  trace_event(func, ", termination thread ended.");
  if (err == 0) {
    zvfcapi_ev_thread_id = 0;
  } else {
    trace_event(func, ", thread not terminated error=", static_cast<std::uint64_t>(err), ZV_DEC_NUM);
  }
}

void* zvfcapi_event_thread(void* arg) {
  (void)arg;
  const char* func = "zvfcapi_event_thread";
  std::uint8_t iter = 0;
  const std::chrono::microseconds tick = g_tick;
  while (true) {
    if (!zv::fcdrv::event_ports_listed()) {
      trace_event(func, ": api_priv_data not found, exiting");
      break;
    }
    std::uint32_t next = static_cast<std::uint32_t>(iter) + 1;
    if (next % kPollEvery == 0) {
      trace_event(func, ", polling iter starts=", next, ZV_DEC_NUM);
      zv::fcdrv::poll_all_ports();
      trace_event(func, ", going to sleep.");
    }
    if (stop_asked()) break;
    sleep_tick(tick);
    ++iter;
    if (stop_asked()) break;
  }
  trace_event(func, ", exiting.");
  return nullptr;
}
