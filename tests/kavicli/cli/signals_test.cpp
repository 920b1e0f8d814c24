// Start-up's signal handling, in forked children: dispositions a parent
// ignored stay ignored, a broken pipe ends nothing, and a termination signal
// during a loopback test stops the test, releases the resources once and
// ends the process by that signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "child_pipe.h"
#include "cli/engineroutines.h"
#include "cli/request.h"
#include "cli/startup.h"

namespace {

zvtest::ChildPipe* g_pipe = nullptr;
std::atomic<int> g_state{0};

// The recorders say what happened, one character each: s stop requested,
// w worker ended, c resources released.
void say(char c) {
  if (write(g_pipe->fd[1], &c, 1) != 1) _exit(90);
}
int zero() { return 0; }
int oss_initialize(int, char**) { return 0; }
int host_type(const char*) { return 0; }
int diag_state() { return g_state.load(); }
// Said before the worker can see the request, so the order heard is the
// order of the events.
void request_stop() {
  say('s');
  g_state.store(1);
}
int released() { return say('c'), 0; }
void free_devices(int) {}

void* loopback_worker(void*) {
  // Runs until asked to stop, then ends as the diagnostics worker does.
  while (g_state.load() != 1) sched_yield();
  g_state.store(3);
  say('w');
  return nullptr;
}

void install_recorders() {
  zvcli::EngineRoutines r = zvcli::builtin_engine_routines();
  r.oss_initialize = oss_initialize;
  r.core_initialize_devices = zero;
  r.oss_post_initialize_devices = zero;
  r.oss_update_core_devices = zero;
  r.get_host_system_type = zero;
  r.is_host_system_type = host_type;
  r.get_fabric_scanning_option = zero;
  r.build_devices = zero;
  r.core_initialize_targets = zero;
  r.oss_stop_core_polling_loop = zero;
  r.core_uninitialize = released;
  r.oss_uninitialize = zero;
  r.free_device_list = free_devices;
  r.get_terminfo = zero;
  r.restore_terminfo = zero;
  r.diag_state = diag_state;
  r.request_diag_stop = request_stop;
  zvcli::set_engine_routines(&r);
}

// Runs body in a forked child after CmdInit; returns the child's wait status.
int in_child(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    install_recorders();
    InitializeParameters();
    g_ResourcesDeallocated = 0;
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string heard(zvtest::ChildPipe& pipe) {
  close(pipe.fd[1]);
  pipe.fd[1] = -1;
  std::string text;
  char c;
  while (read(pipe.fd[0], &c, 1) == 1) text += c;
  return text;
}

// Waits for the signal that ends the child.
[[noreturn]] void wait_for_end() {
  for (;;) pause();
}

TEST(SignalsTest, IgnoredSignalsStayIgnoredAndABrokenPipeEndsNothing) {
  zvtest::ChildPipe pipe;
  g_pipe = &pipe;
  const int status = in_child([] {
    signal(SIGINT, SIG_IGN);
    char name[] = "zvfccli";
    char* argv[] = {name, nullptr};
    CmdInit(1, argv);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    if (now.sa_handler != SIG_IGN) _exit(1);
    sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != termination_handler) _exit(2);
    sigaction(SIGTERM, nullptr, &now);
    if (now.sa_handler != termination_handler) _exit(3);
    int fds[2];
    if (::pipe(fds) != 0) _exit(4);
    close(fds[0]);
    if (write(fds[1], "x", 1) != -1 || errno != EPIPE) _exit(5);
    if (g_Initialized != 1) _exit(6);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(heard(pipe), "");
}

// Started with standard input closed ("<&-"): the wake-up pipe of the
// signal watcher must not take descriptor 0, or the shell would read its own
// pipe and swallow the signals written to it. Input then ends at once, and a
// termination signal still ends the process.
TEST(SignalsTest, StartedWithoutStandardInput) {
  zvtest::ChildPipe pipe;
  g_pipe = &pipe;
  const int status = in_child([] {
    close(0);
    char name[] = "zvfccli";
    char* argv[] = {name, nullptr};
    CmdInit(1, argv);
    struct stat st {};
    if (fstat(0, &st) != 0 || !S_ISCHR(st.st_mode)) _exit(1);
    if (std::getc(stdin) != EOF || std::feof(stdin) == 0) _exit(2);
    kill(getpid(), SIGTERM);
    wait_for_end();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(heard(pipe), "c");
}

TEST(SignalsTest, TerminationDuringALoopbackTestStopsItAndReleasesOnce) {
  zvtest::ChildPipe pipe;
  g_pipe = &pipe;
  const int status = in_child([] {
    char name[] = "zvfccli";
    char* argv[] = {name, nullptr};
    CmdInit(1, argv);
    bLoopBackTest = 1;
    g_state.store(2);
    if (pthread_create(&g_coreLoopThreadHandle, nullptr, loopback_worker, nullptr) != 0) _exit(1);
    kill(getpid(), SIGTERM);
    wait_for_end();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(heard(pipe), "swc");
}

TEST(SignalsTest, ASecondSignalReleasesNothingAgain) {
  for (int signal : {SIGINT, SIGHUP}) {
    zvtest::ChildPipe pipe;
    g_pipe = &pipe;
    const int status = in_child([signal] {
      char name[] = "zvfccli";
      char* argv[] = {name, nullptr};
      CmdInit(1, argv);
      // As if the handling of a first signal were under way.
      g_signalHandlerInProgress = 1;
      kill(getpid(), signal);
      wait_for_end();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(heard(pipe), "");
  }
  // Resources already released are not released again.
  zvtest::ChildPipe pipe;
  g_pipe = &pipe;
  const int status = in_child([] {
    char name[] = "zvfccli";
    char* argv[] = {name, nullptr};
    CmdInit(1, argv);
    cleanup();
    kill(getpid(), SIGTERM);
    wait_for_end();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(heard(pipe), "c");
}

}  // namespace
