/*
 * A background loop wakes once a second, collects events from the adapters and works out whether
 * the shown configuration has gone stale. CreateGetAenThread starts the thread and waits until
 * startGetAenEvents has signalled, and pollingEvents then keeps that thread until the core's
 * switch goes off. A polling turn runs handleAEN first and then the port, LUN path and statistics
 * handlers, and a result of -2 from handleAEN or the port handler leads to the announcement. The
 * loop and the command threads share the two atomic flags, while the start handshake uses the main
 * wait mutex and condition.
 */
#include "fcmodel/engine/poller.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "core/core.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/discovery.h"
#include "fcmodel/engine/devicelist.h"
#include "zv/clock.h"
#include "zv/runner.h"

// Raised by the loop on a forced rebuild or an announced change.
std::atomic<int> g_localConfigChange{0};
// Raised by forceSingleRefresh; the loop takes it and clears it in one exchange.
std::atomic<int> g_ForceRebuildDB{0};

namespace zvengine {
namespace {

// Capacity of the event buffer for one device and one query. The clamp message in handleAEN spells
// this number out, so change both together.
constexpr std::uint32_t kMaxEvents = 64;
constexpr std::uint32_t kLinkDown = 0x1;
// Joined to kLinkDown when the status is stored, so a port that is down holds 0x1001.
constexpr std::uint32_t kLinkDownUpdate = 0x1000;
// Appears in the logged status when the link is not down; it is not stored in DeviceStatus.
constexpr std::uint32_t kLinkDownCleared = 0x8000;
constexpr std::uint32_t kDportDiagnosis = 0x200;
// Seconds since the last polling turn, not since the last beacon call.
constexpr std::int64_t kBeaconGap = 5;

struct EventRow {
  const char* text;
  std::uint32_t set;
  std::uint32_t clear;
  bool change;
};

// Indexed by event code; codes outside the table read as unknown.
constexpr EventRow kEvents[] = {
    {"**Unknown**", 0, 0, false},
    {"Lip Occurred", 0x4, 0, false},
    {"Link Up", 0x8, kLinkDown, false},
    {"Link Down", kLinkDown, 0, true},
    {"Lip Reset Occurred", 0, 0, false},
    {"SCR Update", 0x10, 0, true},
    {"Device Update", 0x10, 0, true},
    {"**Unknown**", 0, 0, false},
    {"Dport Diagnosis", kDportDiagnosis, 0, false},
    {"FEC Active", 0x10000, 0, false},
};

// The table has ten rows, 0 to 9, so code 10 already falls back to row 0, which sets no bits.
const EventRow& event_row(std::uint32_t code) {
  return code < sizeof kEvents / sizeof kEvents[0] ? kEvents[code] : kEvents[0];
}

int create_thread(pthread_t* thread, void* (*body)(void*), void* arg) {
  return pthread_create(thread, nullptr, body, arg);
}

constexpr PollerCalls kReal = {
    .get_aen = SDGetAen,
    .target_beacon = CoreHandleTargetBeacon,
    .port_state_change = CoreHandlePortStateChange,
    .lun_path_change = CoreHandleLunPathChange,
    .fo_stop_statistics = CoreFOStopStatistics,
    .create_thread = create_thread,
};

// A plain copy read without a lock, so swap it while no loop thread is running.
PollerCalls g_calls = kReal;

// Suppresses the change announcement on the process's very first turn.
std::atomic<bool> g_firstTurn{true};
// Set under g_mainWaitConditionMutex once the loop runs, so a start that
// comes before CreateGetAenThread waits is not lost.
bool g_loopStarted = false;

void print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut off by vsnprintf.
void print_line(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  tcfxPrint(text);
}

// Turns the hour into 12-hour form: 15 becomes 3, and 0 becomes 12. The %.24s drops the newline
// that asctime_r puts after its 24 characters.
void announce_change(std::int64_t now) {
  const std::time_t t = static_cast<std::time_t>(now);
  std::tm local{};
  localtime_r(&t, &local);
  if (local.tm_hour > 12) local.tm_hour -= 12;
  if (local.tm_hour == 0) local.tm_hour = 12;
  char stamp[64] = "";
  asctime_r(&local, stamp);
  print_line("\n%.24s: %s", stamp, "Change detected, please refresh current configuration.");
}

void* loop_thread(void*) {
  startGetAenEvents();
  return nullptr;
}

}  // namespace

const PollerCalls& poller_calls() { return g_calls; }

PollerCalls set_poller_calls(const PollerCalls* calls) {
  const PollerCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : kReal;
  return previous;
}

// Flag and broadcast happen under one mutex, so the waiter cannot test the flag, miss the wake-up
// and then sleep.
void signal_loop_started() {
  pthread_mutex_lock(&g_mainWaitConditionMutex);
  g_loopStarted = true;
  pthread_cond_broadcast(&g_mainWaitCondition);
  pthread_mutex_unlock(&g_mainWaitConditionMutex);
}

void reset_first_turn() { g_firstTurn = true; }

}  // namespace zvengine

extern "C" {

int GetConfigChangeStatus(void) { return g_localConfigChange; }
int getRebuildDBRequest(void) { return g_ForceRebuildDB; }

int forceSingleRefresh(void) {
  g_ForceRebuildDB = 1;
  return 0;
}

int ClearSingleRefresh(void) {
  g_ForceRebuildDB = 0;
  return 0;
}

// A device that does not support events or whose query fails is passed over, and the rest are
// still asked.
int handleAEN(void) {
  using namespace zvengine;
  bool changed = false;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    const int instance = static_cast<int>(d->DeviceNumber);
    const char* model = d->DeviceNodeProperty.Model;
    if ((d->DeviceControlFlags & kSdmControlAenEnabled) == 0) {
      TCLILogMessage(100, "handleAEN: Skipping Device [%d-%.32s] (AEN Unsupported)", instance, model);
      continue;
    }
    ASYNCEVENT events[kMaxEvents] = {};
    std::uint32_t count = 0;
    // The size goes in as bytes, while count comes back as a number of events.
    const SDMGT_STATUS status = g_calls.get_aen(d->DeviceHandle, events, sizeof events, &count);
    if (status != SDMGT_NONE) {
      print_line("HBA %d-%.32s: Unable to complete query AEN (0x%x) (%s)", instance, model,
                 static_cast<unsigned>(status), SDGetErrorString(status));
      continue;
    }
    if (count > kMaxEvents) {
      TCLILogMessage(100, "handleAEN: Device [%d-%.32s] ajusted count to 64", instance, model);
      count = kMaxEvents;
    }
    // Starts from 0 and not from DeviceStatus: new events replace the stored status instead of
    // adding to it.
    std::uint32_t bits = 0;
    if (count > 0) {
      TCLILogMessage(100, "handleAEN: HBA %d [%.32s] has (%d) events", instance, model, static_cast<int>(count));
      tcfxPrint("");
      for (std::uint32_t i = 0; i < count; ++i) {
        const EventRow& row = event_row(events[i].EventCode);
        // Events apply in the order received. Link Down then Link Up gives 0x1, then (0x1 | 0x8)
        // without 0x1, which is 0x8.
        bits = (bits | row.set) & ~row.clear;
        // Sticky across events and devices, so a link that went down and came back in one batch
        // still counts as a change.
        changed = changed || row.change;
        print_line("HBA %d-%.32s: Event[%d] (%s)", instance, model, static_cast<int>(i), row.text);
      }
    }
    // A batch that sets no bit, such as a lone Lip Reset, leaves the earlier status in place.
    if (bits == 0 || bits == d->DeviceStatus) continue;
    std::uint32_t stored = bits;
    if (stored & kLinkDown) stored |= kLinkDownUpdate;
    TCLILogMessage(100, "handleAEN: Notification status Device[%d-%.32s] = [%04x]", instance, model,
                   stored | ((stored & kLinkDown) ? 0u : kLinkDownCleared));
    // The D-Port notice is shown once; it is no lasting state of the port.
    d->DeviceStatus = stored & ~kDportDiagnosis;
  }
  return changed ? -2 : 0;
}

int pollingEvents(void) {
  using namespace zvengine;
  TCLILogMessage(100, "pollingEvents: Enter");
  const std::int64_t interval = CoreGetPollingInterval();
  // Zero makes the first turn poll at once, since now counts seconds since the epoch.
  std::int64_t lastPoll = 0;
  int result = 0;
  while (OSSContinueCorePollingLoop()) {
    const std::int64_t now = zv::wall_seconds();
    // With an interval of 30, turns from the sixth second after a poll onward call the beacon
    // handler.
    if (now - lastPoll > kBeaconGap) g_calls.target_beacon();
    // Taken and cleared at once: a request set during the turn is kept for
    // the next one.
    const bool rebuild = g_ForceRebuildDB.exchange(0) != 0;
    // A rebuild also restarts the interval, and its turn reads no events.
    if (rebuild || now - lastPoll > interval) {
      lastPoll = now;
      if (rebuild) {
        TCLILogMessage(100, "pollingEvents: Forcing rebuild device database...");
        g_localConfigChange = 1;
      } else {
        if (CoreGetSkipAen()) {
          TCLILogMessage(100, "pollingEvents: Skipping AEN");
          result = 0;
        } else {
          result = handleAEN();
        }
        const int ports = g_calls.port_state_change();
        g_calls.lun_path_change();
        g_calls.fo_stop_statistics();
        // The LUN path handler's result plays no part here; the first turn may report old events,
        // so it stays quiet.
        if (!g_firstTurn && (result == -2 || ports == -2)) {
          announce_change(now);
          g_localConfigChange = 1;
        }
      }
    }
    OSSSleep(1);
    g_firstTurn = false;
  }
  TCLILogMessage(100, "pollingEvents() ending %d...", result);
  return result;
}

int startGetAenEvents(void) {
  TCLILogMessage(100, "startGetAenEvents: Enter...");
  // Must come before pollingEvents, which does not return until polling ends; CreateGetAenThread
  // would wait all that time.
  zvengine::signal_loop_started();
  const int rc = pollingEvents();
  TCLILogMessage(100, "startGetAenEvents: exit...");
  return rc;
}

// Returns 0 even when the thread could not be created; the failure shows up just in the log.
int CreateGetAenThread(void) {
  using namespace zvengine;
  if (get_terminfo() != 0) TCLILogMessage(2, "CreateGetAenThread: Unable to get terminal attribute!");
  pthread_mutex_lock(&g_mainWaitConditionMutex);
  // Cleared before the thread exists. Clearing it afterwards could wipe out the new thread's
  // signal and leave this call waiting forever.
  g_loopStarted = false;
  pthread_mutex_unlock(&g_mainWaitConditionMutex);
  const int rc = g_calls.create_thread(&g_coreLoopThreadHandle, loop_thread, nullptr);
  // pthread_create returns its error instead of setting errno; on Linux 11 is EAGAIN and 22 is
  // EINVAL.
  if (rc == 11) {
    TCLILogMessage(100, "CreateGetAenThread: pthread_create failed (%d) (insufficient resources)", rc);
  } else if (rc == 22) {
    TCLILogMessage(100, "CreateGetAenThread: pthread_create failed (%d) (invalid arguments)", rc);
  } else if (rc != 0) {
    TCLILogMessage(100, "CreateGetAenThread: pthread_create failed (%d) (unknown error)", rc);
  } else {
    TCLILogMessage(100, "CreateGetAenThread: pthread_create OK.");
  }
  if (rc == 0) {
    // Without a thread nothing would ever signal the start.
    pthread_mutex_lock(&g_mainWaitConditionMutex);
    while (!g_loopStarted) pthread_cond_wait(&g_mainWaitCondition, &g_mainWaitConditionMutex);
    pthread_mutex_unlock(&g_mainWaitConditionMutex);
  }
  if (restore_terminfo() != 0) {
    TCLILogMessage(2, "CreateGetAenThread: Unable to restore terminal attribute!");
    // Falls back to stty to bring back line input and echo when the saved settings cannot be
    // restored.
    zv::run_command({"stty", "icanon", "echo"});
  }
  return 0;
}

}  // extern "C"
