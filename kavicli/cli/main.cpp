// Start-up, the termination handler and clean-up.
#include "cli/startup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "cli/clparser.h"
#include "cli/engineroutines.h"
#include "cli/request.h"
#include "core/corelog.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "zv/clock.h"

extern "C" {

int g_Initialized = 0;
int g_signalHandlerInProgress = 0;
pthread_cond_t g_mainWaitCondition = PTHREAD_COND_INITIALIZER;
pthread_mutex_t g_mainWaitConditionMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_t g_coreLoopThreadHandle{};

}  // extern "C"

namespace zvcli {

namespace {

constexpr int kHandled[] = {SIGINT, SIGHUP, SIGTERM};
// How long the handler waits for the worker and the test to end.
constexpr int kStopPolls = 300;
constexpr std::uint64_t kStopPollMs = 100;

// The handler only records the signal and wakes the watcher through this
// pipe; the watcher does what may not be done in a signal handler.
int g_wake[2] = {-1, -1};
// The process the watcher runs in: a child forked after a start-up has no
// watcher thread of its own yet.
pid_t g_watcher_pid = 0;
// The handler asked a running test to stop.
int g_stop_requested = 0;

void die_by(int signal) {
  for (int s : {SIGINT, SIGHUP, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
  kill(getpid(), signal);
}

void wait_for_test_end() {
  const EngineRoutines& r = engine_routines();
  for (int i = 0; i < kStopPolls && r.diag_state() != 3; ++i) zv::sleep_ms(kStopPollMs);
}

// What the handler does for a signal, outside signal context.
void terminate(int signal, bool already) {
  const EngineRoutines& r = engine_routines();
  TCLILogMessage(1, "Signal (%d) caught...", signal);
  TCLILogMessage(1, "g_signalHandlerInProgress=%d", already ? 1 : 0);
  if (!already) {
    TCLILogMessage(1, "Setting SignalHandlerInProcess to (%d).", g_signalHandlerInProgress);
    if (bLoopBackTest || bReadWriteBufferTest) {
      TCLILogMessage(1, "Diagnostics test is running with status %d", r.diag_state());
      if (__atomic_load_n(&g_stop_requested, __ATOMIC_SEQ_CST))
        TCLILogMessage(1, "Diagnostics test status is set to %d", r.diag_state());
      r.join_worker();
      wait_for_test_end();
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
  die_by(signal);
  // Only reached while the signal is still on its way.
  for (int i = 0; i < 50; ++i) {
    const timespec pause{0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  TCLILogMessage(1, "termination_handler: exit %d.", rc);
  std::exit(rc);
}

void* watcher(void*) {
  for (;;) {
    int message = 0;
    const ssize_t n = read(g_wake[0], &message, sizeof message);
    if (n == static_cast<ssize_t>(sizeof message)) terminate(message < 0 ? -message : message, message < 0);
    if (n < 0 && errno != EINTR) return nullptr;
  }
}

// Descriptors 0 to 2 that the process was started without are opened on
// /dev/null: the pipes made next would otherwise take their numbers, and the
// shell would read its own wake-up pipe as standard input.
void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The lowest free number is fd itself; anything else is not ours to keep.
    if (opened >= 0 && opened != fd) close(opened);
  }
}

void start_watcher() {
  if (g_watcher_pid == getpid()) return;
  keep_standard_descriptors();
  if (g_wake[0] >= 0) close(g_wake[0]);
  if (g_wake[1] >= 0) close(g_wake[1]);
  g_watcher_pid = getpid();
  if (pipe2(g_wake, O_CLOEXEC) != 0) {
    g_wake[0] = g_wake[1] = -1;
    return;
  }
  // The handler must never block on a full pipe.
  fcntl(g_wake[1], F_SETFL, fcntl(g_wake[1], F_GETFL) | O_NONBLOCK);
  // The watcher takes no signal itself, so a handler never runs on it.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, watcher, nullptr) == 0) {
    pthread_detach(thread);
  } else {
    close(g_wake[0]);
    close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void install_signals() {
  start_watcher();
  for (int s : kHandled) {
    struct sigaction action {};
    struct sigaction old {};
    action.sa_handler = termination_handler;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, &old);
    // A signal the parent process ignored stays ignored.
    if (old.sa_handler == SIG_IGN) sigaction(s, &old, nullptr);
  }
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

void await_termination() {
  // Without a watcher in this process the handler ended it itself.
  if (g_watcher_pid != getpid() || g_wake[1] < 0) return;
  if (__atomic_load_n(&g_signalHandlerInProgress, __ATOMIC_SEQ_CST) == 0) return;
  TCLILogMessage(1, "Command ended by a signal: waiting for the termination...");
  for (;;) pause();
}

}  // namespace zvcli

extern "C" {

void termination_handler(int signal) {
  const int saved_errno = errno;
  const int already = __atomic_exchange_n(&g_signalHandlerInProgress, 1, __ATOMIC_SEQ_CST);
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  if (!already && (bLoopBackTest || bReadWriteBufferTest) && r.diag_state() == 2) {
    r.request_diag_stop();
    __atomic_store_n(&zvcli::g_stop_requested, 1, __ATOMIC_SEQ_CST);
  }
  const int message = already ? -signal : signal;
  if (zvcli::g_wake[1] < 0 || write(zvcli::g_wake[1], &message, sizeof message) != sizeof message)
    zvcli::die_by(signal);
  errno = saved_errno;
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
