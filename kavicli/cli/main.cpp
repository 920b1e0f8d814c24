// Start-up, the termination handler and clean-up.
#include "cli/startup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/clparser.h"
#include "cli/engineroutines.h"
#include "cli/interruption.h"
#include "cli/request.h"
#include "core/corelog.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "diag/diagstate.h"
#include "zv/clock.h"
#include "zv/interrupt.h"

extern "C" {

int g_Initialized = 0;
int g_signalHandlerInProgress = 0;
pthread_cond_t g_mainWaitCondition = PTHREAD_COND_INITIALIZER;
pthread_mutex_t g_mainWaitConditionMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_t g_coreLoopThreadHandle{};

}  // extern "C"

namespace zvcli {

namespace {

// How long the handler waits for a worker thread to end.
constexpr int kStopPolls = 300;
constexpr std::uint64_t kStopPollMs = 100;

// The process and thread whose command line installed the handlers: only
// that thread honours a request, once nothing below it is in use. The thread
// goes by its kernel id: under the 32-bit emulator a thread's own handle can
// read as the last thread started.
pid_t g_command_pid = 0;
pid_t g_command_thread = 0;
// Written to by the signal handler, so that a prompt waiting for input wakes
// up; both ends close on exec and never block.
int g_wake[2] = {-1, -1};
// Whether the command changed an adapter or a file.
std::atomic<bool> g_changed{false};

bool installed_here() { return g_command_pid == getpid(); }

bool on_command_thread() { return installed_here() && gettid() == g_command_thread; }

// In the signal handler: a running test stops at its next step, and a prompt
// waiting for input wakes up. Only what is safe in a signal handler. (A test
// that has not started yet stops at its start: diag_mark_running.)
void on_interrupt(int) {
  const EngineRoutines& r = engine_routines();
  if (r.diag_state() == kDiagRunning) r.request_diag_stop();
  if (g_wake[1] >= 0) {
    const char byte = 1;
    if (write(g_wake[1], &byte, 1) != 1) {
      // Full: a wake-up is waiting already.
    }
  }
}

void drain_wake() {
  char bytes[64];
  while (g_wake[0] >= 0 && read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
}

// Descriptors 0 to 2 that the process was started without are opened on
// /dev/null: the pipe made next would otherwise take their numbers, and a
// prompt would read its own wake-up pipe as standard input.
void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The lowest free number is fd itself; anything else is not ours to keep.
    if (opened >= 0 && opened != fd) close(opened);
  }
}

void install_signals() {
  if (!installed_here()) {
    keep_standard_descriptors();
    // A child forked after another start-up has its parent's pipe: its own
    // wake-ups must not reach the parent's prompts.
    if (g_wake[0] >= 0) close(g_wake[0]);
    if (g_wake[1] >= 0) close(g_wake[1]);
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    zv::interrupt_clear();
  }
  g_command_pid = getpid();
  g_command_thread = gettid();
  g_changed = false;
  zv::interrupt_install({SIGINT, SIGHUP, SIGTERM}, on_interrupt);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int join_engine_worker() {
  if (pthread_equal(g_coreLoopThreadHandle, pthread_t{})) return 0;
  for (int i = 0; i < kStopPolls; ++i) {
    const int rc = pthread_tryjoin_np(g_coreLoopThreadHandle, nullptr);
    if (rc != EBUSY) {
      g_coreLoopThreadHandle = pthread_t{};
      return rc;
    }
    zv::sleep_ms(kStopPollMs);
  }
  return ETIMEDOUT;
}

int interrupt_signal() { return installed_here() ? zv::interrupt_pending() : 0; }

void honour_interrupt() {
  const int signal = interrupt_signal();
  if (signal == 0 || !on_command_thread()) return;
  termination_handler(signal);
}

void begin_change() {
  honour_unless_changed();
  g_changed = true;
}

bool stop_requested() { return interrupt_signal() != 0 && !g_changed.load(); }

void honour_unless_changed() {
  if (!g_changed.load()) honour_interrupt();
}

void await_input() {
  honour_interrupt();
  if (!on_command_thread() || g_wake[0] < 0) return;
  // What the stream holds already is read without waiting.
  if (stdin->_IO_read_ptr < stdin->_IO_read_end) return;
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0 && errno != EINTR) return;
    drain_wake();
    honour_interrupt();
    // Input, its end or an error: the read that follows tells which.
    if (n > 0 && fds[0].revents != 0) return;
  }
}

void finish_command() {
  // A command that changed an adapter or a file did it whole: its result
  // stands. Any other ends by the signal rather than with a result the
  // signal cut short.
  if (!g_changed.load()) honour_interrupt();
}

}  // namespace zvcli

extern "C" {

void termination_handler(int signal) {
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  const int already = g_signalHandlerInProgress;
  TCLILogMessage(1, "Signal (%d) caught...", signal);
  TCLILogMessage(1, "g_signalHandlerInProgress=%d", already);
  if (already == 0) {
    g_signalHandlerInProgress = 1;
    TCLILogMessage(1, "Setting SignalHandlerInProcess to (%d).", g_signalHandlerInProgress);
    // A worker still running (the shell's status thread, a test started off
    // this thread) is asked to stop and waited for: nothing may use what the
    // clean-up frees. This is the command's thread, never the worker.
    if (!pthread_equal(g_coreLoopThreadHandle, pthread_t{})) {
      TCLILogMessage(1, "Diagnostics test is running with status %d", r.diag_state());
      if (r.diag_state() == kDiagRunning) r.request_diag_stop();
      TCLILogMessage(1, "Diagnostics test status is set to %d", r.diag_state());
      // The event poller ends its turns once polling stops.
      r.oss_stop_core_polling_loop();
      r.join_worker();
    }
    TCLILogMessage(1, "Calling cleanup routine");
    if (g_ResourcesDeallocated) {
      TCLILogMessage(1, "CtrlHandler: already called cleanup()!");
    } else {
      cleanup();
      TCLILogMessage(1, "\nCTRL-C triggered - Cleanup done...");
    }
  } else {
    TCLILogMessage(1, "Already raised signal (%d)...", signal);
  }
  const int rc = r.restore_terminfo();
  TCLILogMessage(1, "termination_handler: exit %d.", rc);
  // What the command printed before it stopped is the user's.
  std::fflush(stdout);
  std::fflush(stderr);
  zv::end_by_signal(signal);
}

void cleanup(void) {
  if (bHelp || bParseErr) return;
  TCLILogMessage(100, "cleanup: g_ResourcesDeallocated = %d", g_ResourcesDeallocated);
  if (g_ResourcesDeallocated) return;
  g_ResourcesDeallocated = 1;
  TCLILogMessage(100, "Shutting Down...");
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  r.oss_stop_core_polling_loop();
  r.core_uninitialize();
  CoreLogMessage(100, "CoreUnintialize done...");
  r.oss_uninitialize();
  TCLILogMessage(100, "OSSUninitialize done...");
  r.free_device_list(1);
  TCLILogMessage(100, "FreeMyDeviceList done...");
  TCLIUnInitializeLogFile();
  TCLILogMessage(100, "cleanup: g_ResourcesDeallocated = %d", g_ResourcesDeallocated);
}

void CmdInit(int argc, char** argv) {
  TCLILogMessage(100, "CmdInit: Starting initialization...");
  zvcli::install_signals();
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  const int rc = r.get_terminfo();
  TCLILogMessage(100, "CmdInit: get_terminfo() returns %d", rc);
  if (rc != 0) TCLILogMessage(2, "CmdInit: Unable to get terminal attribute!");
  r.oss_initialize(argc, argv);
  r.core_initialize_devices();
  // A signal stopped the walk over the instances: the rest of the start-up
  // would ask the driver library again, and a wait there would not end.
  zvcli::honour_interrupt();
  TCLILogMessage(100, "CoreOSSInitializeDevices completed.");
  r.oss_post_initialize_devices();
  TCLILogMessage(100, "OSSPostInitializeDevices completed.");
  r.oss_update_core_devices();
  r.get_host_system_type();
  TCLILogMessage(100, "getHostSystemType.");
  r.get_fabric_scanning_option();
  r.build_devices();
  TCLILogMessage(100, "BuildTCLIDevices completed.");
  r.core_initialize_targets();
  TCLILogMessage(100, "CoreInitializeTargets completed.");
  g_Initialized = 1;
  g_bIsIA64Host = r.is_host_system_type("ia64");
  TCLILogMessage(100, "CmdInit completed.");
}

void TCLIOSSInitialize(int argc, char** argv) {
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  TCLILogMessage(100, "TCLIOSSInitialize: Starting initialization...");
  const int oss = r.oss_initialize(argc, argv);
  TCLILogMessage(100, "TCLIOSSInitialize: OSSInitialize returns %d", oss);
  const int core = r.core_initialize();
  TCLILogMessage(100, "TCLIOSSInitialize: CoreInitialize returns %d", core);
}

void initialize(int argc, char** argv) {
  // The shell's host starts from the installation as a command line does:
  // its menu file, its adapter list and its quiet mode.
  zvcli::start_installation();
  TCLILogMessage(100, "Starting initialization...");
  zvcli::install_signals();
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  const int rc = r.get_terminfo();
  TCLILogMessage(100, "initialize: get_terminfo() returns %d", rc);
  if (rc != 0) TCLILogMessage(2, "Unable to get terminal attribute!");
  r.oss_init_core_polling_loop();
  r.oss_initialize(argc, argv);
  TCLILogMessage(100, "CoreInitialize completed.");
  CreateInitializeStatusThread();
  g_bIsIA64Host = r.is_host_system_type("ia64");
}

void CreateInitializeStatusThread(void) {
  g_Initialized = 0;
  TCLILogMessage(100, "CreateInitializeStatusThread: Enter...");
  const int rc = pthread_create(&g_coreLoopThreadHandle, nullptr, MenuInit, nullptr);
  if (rc == 0)
    TCLILogMessage(100, "pthread_create returns %d.", rc);
  else if (rc == EAGAIN)
    TCLILogMessage(100, "pthread_create failed (%d) (insufficient resources)", rc);
  else if (rc == EINVAL)
    TCLILogMessage(100, "pthread_create failed (%d) (invalid arguments)", rc);
  else
    TCLILogMessage(100, "pthread_create failed (%d) (unknown error)", rc);
  if (rc != 0) g_coreLoopThreadHandle = pthread_t{};
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  r.core_initialize();
  TCLILogMessage(100, "CoreInitialize completed.");
  r.core_initialize_devices();
  zvcli::honour_interrupt();
  TCLILogMessage(100, "CoreInitializeDevices completed.");
  r.oss_post_initialize_devices();
  TCLILogMessage(100, "OSSPostInitializeDevices completed.");
  r.get_host_system_type();
  TCLILogMessage(100, "getHostSystemType.");
  r.get_fabric_scanning_option();
  r.build_devices();
  TCLILogMessage(100, "BuildTCLIDevices completed.");
  r.core_initialize_targets();
  TCLILogMessage(100, "CoreInitializeTargets completed.");
  g_Initialized = 1;
  TCLILogMessage(100, "g_Initialized=%d", g_Initialized);
}

void* MenuInit(void*) {
  if (CoreGetQuietMode()) ShowProgressBar();
  if (TCLIPreferenceGetKeyValue("node.app.core.aen.enable", 0) != 0) zvcli::engine_routines().start_aen_events();
  return nullptr;
}

void ShowProgressBar(void) {}

}  // extern "C"
