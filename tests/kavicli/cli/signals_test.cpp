// Start-up's signal handling, in forked children: dispositions a parent
// ignored stay ignored, a broken pipe ends nothing, and a termination signal
// is a request the command's thread honours: a loopback test stops, the
// resources are released once, and the process ends by that signal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_pipe.h"
#include "cli/clparser.h"
#include "cli/engineroutines.h"
#include "cli/interruption.h"
#include "cli/request.h"
#include "cli/startup.h"
#include "core/prefs.h"
#include "fc_hosts.h"
#include "tempdir.h"
#include "zv/paths.h"
#include "zv/safefile.h"

namespace {

zvtest::ChildPipe* g_pipe = nullptr;
std::atomic<int> g_state{0};

// The recorders say what happened, one character each: s stop requested,
// w worker ended, c resources released on the command's thread (X on any
// other: freed under a command still running).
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
// By its kernel id: under the 32-bit emulator a thread's handle can read as
// the last thread started.
pid_t g_command_thread = 0;
int released() { return say(gettid() == g_command_thread ? 'c' : 'X'), 0; }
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
    g_command_thread = gettid();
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

// The command's thread honours the request the signal made; the child ends
// there, by that signal. (The 32-bit emulator hands a signal over after the
// kill has returned: the request is waited for.)
[[noreturn]] void honour() {
  while (zvcli::interrupt_signal() == 0) sched_yield();
  zvcli::honour_interrupt();
  _exit(99);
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
    if (now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL) _exit(2);
    sigaction(SIGTERM, nullptr, &now);
    if (now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL) _exit(3);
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
// prompts must not take descriptor 0, or the shell would read its own pipe
// and swallow the signals written to it. Input then ends at once, and a
// termination signal still ends the process at the next prompt.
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
    while (zvcli::interrupt_signal() == 0) sched_yield();
    zvcli::await_input();
    _exit(3);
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
    // The worker takes no signal: the handler runs in kill, on this thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    if (pthread_create(&g_coreLoopThreadHandle, nullptr, loopback_worker, nullptr) != 0) _exit(1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    kill(getpid(), SIGTERM);
    honour();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(heard(pipe), "swc");
}

// A save under way when the command ends by a signal leaves no temporary
// file beside its target; the target keeps what it held.
TEST(SignalsTest, TheWritersTemporaryFilesGoWithTheSignal) {
  zvtest::TempDir dir("signal-save");
  const std::string target = dir.file("saved.dat");
  zvtest::write_file(target, "before");
  zvtest::ChildPipe pipe;
  g_pipe = &pipe;
  const int status = in_child([&target] {
    char name[] = "zvfccli";
    char* argv[] = {name, nullptr};
    CmdInit(1, argv);
    zv::SafeWriter out;
    if (out.open(target.c_str()) != zv::FileStatus::ok || !out.write("half")) _exit(1);
    kill(getpid(), SIGTERM);
    honour();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(heard(pipe), "c");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"saved.dat"});
  EXPECT_EQ(zvtest::read_file(target), "before");
}

TEST(SignalsTest, ASecondSignalReleasesNothingAgain) {
  // A second signal before the first is honoured changes nothing: the
  // process ends by the first, its resources released once.
  for (int second : {SIGINT, SIGHUP}) {
    zvtest::ChildPipe pipe;
    g_pipe = &pipe;
    const int status = in_child([second] {
      char name[] = "zvfccli";
      char* argv[] = {name, nullptr};
      CmdInit(1, argv);
      kill(getpid(), SIGTERM);
      kill(getpid(), second);
      honour();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(heard(pipe), "c");
  }
  // Handling already under way, or resources already released: nothing is
  // released again.
  const std::function<void()> before[] = {[] { g_signalHandlerInProgress = 1; }, [] { cleanup(); }};
  const char* said[] = {"", "c"};
  for (int i = 0; i < 2; ++i) {
    zvtest::ChildPipe pipe;
    g_pipe = &pipe;
    const std::function<void()>& first = before[i];
    const int status = in_child([&first] {
      char name[] = "zvfccli";
      char* argv[] = {name, nullptr};
      CmdInit(1, argv);
      first();
      kill(getpid(), SIGINT);
      honour();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(heard(pipe), said[i]);
  }
}

// A loopback test the command line runs on its own thread until it is
// stopped (test count 0) ends the process by the signal that stopped it,
// every time: the command line must not return the stopped test's result
// and exit with it before the watcher has ended the process.
class CommandLineSignals : public fcmodeltest::SimulatedPorts {
 protected:
  // The command line in a forked child whose output comes back through a
  // pipe; once the test's heading shows, the signal goes to the child. Its
  // input stays open with nothing typed, as a terminal nobody types at: at
  // the end of its input the test would end by itself. The child's wait
  // status.
  int interrupted(int signal) {
    zvtest::ChildPipe out;
    zvtest::ChildPipe in;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out.fd[1], STDOUT_FILENO);
      close(out.fd[0]);
      dup2(in.fd[0], STDIN_FILENO);
      close(in.fd[1]);
      // Instance 1 is the loop port of the host.
      char program[] = "zvfccli", word[] = "-kl", port[] = "1", count[] = "TC", zero[] = "0";
      char* argv[] = {program, word, port, count, zero, nullptr};
      const int rc = RunFCCommandLine(5, argv);
      std::fflush(stdout);
      _exit(rc);
    }
    close(out.fd[1]);
    out.fd[1] = -1;
    std::string seen;
    bool sent = false;
    char chunk[512];
    for (ssize_t n; (n = read(out.fd[0], chunk, sizeof chunk)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      seen.append(chunk, static_cast<std::size_t>(n));
      if (!sent && seen.find("Press <Enter> to abort") != std::string::npos) {
        kill(pid, signal);
        sent = true;
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(sent) << seen;
    return status;
  }
};

TEST_F(CommandLineSignals, AnInterruptedTestEndsTheCommandLineByTheSignal) {
  const std::string install = zv::sys_path(ZV_DEFAULT_INSTALLATION_DIR);
  zvtest::make_dirs(install);
  // The gates are read here: the forked children inherit the table.
  const fcmodeltest::CommandGates gates(install + "/menu.properties", "ENABLE_DIAGNOSTICS=1\n");
  zvtest::write_file(install + "/tfcli.properties", "node.app.core.messages.disable=1\n");
  use(three_ports());
  for (int signal : {SIGINT, SIGTERM}) {
    const int status = interrupted(signal);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ": ended with " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

}  // namespace
