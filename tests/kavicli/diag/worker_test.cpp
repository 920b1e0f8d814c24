// The worker hand-over: the starter waits for its loop however early the
// loop ends, does not wait for a thread that never started, and leaves no
// thread behind; and the terminal is put back only where there is one.
#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "diag_support.h"
#include "fc_hosts.h"

namespace {

using namespace diagtest;

std::atomic<int> g_loops{0};

int quick_loop(SDMDevice*) {
  ++g_loops;
  return 0;
}

int threads_now() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Creates the worker and returns only once its body, wake-up included, has
// run: the starter then begins to wait after the loop has ended.
struct Early {
  void* (*body)(void*);
  void* argument;
  sem_t finished;
};
Early g_early;

void* early_body(void*) {
  g_early.body(g_early.argument);
  sem_post(&g_early.finished);
  return nullptr;
}

int create_and_finish(pthread_t* thread, void* (*body)(void*), void* argument) {
  g_early.body = body;
  g_early.argument = argument;
  sem_init(&g_early.finished, 0, 0);
  const int rc = pthread_create(thread, nullptr, early_body, nullptr);
  if (rc == 0)
    while (sem_wait(&g_early.finished) != 0) {
    }
  sem_destroy(&g_early.finished);
  return rc;
}

int refuse(pthread_t*, void* (*)(void*), void*) { return 11; }

class Worker : public testing::Test {
 protected:
  void SetUp() override { g_loops = 0; }
  void TearDown() override { zvdiag::set_thread_create(nullptr); }
  DiagSeams seams_;
};

TEST_F(Worker, ALoopEndingBeforeTheStarterWaitsIsNotMissed) {
  zvdiag::set_thread_create(create_and_finish);
  fcmodeltest::Capture quiet;
  EXPECT_EQ(zvdiag::run_on_worker("Test", quick_loop, nullptr, true), 0);
  EXPECT_EQ(g_loops, 1);
}

TEST_F(Worker, AFailedThreadCreationReturnsWithoutWaiting) {
  zvdiag::set_thread_create(refuse);
  g_iDiagResult = 0;
  fcmodeltest::Capture quiet;
  EXPECT_EQ(CreateLoopbackThreadTest(nullptr), 115);
  EXPECT_EQ(g_iDiagResult, 115);
  EXPECT_EQ(CreateReadWriteBufferThreadTest(nullptr), 115);
  EXPECT_EQ(g_loops, 0);
  // The terminal is put back each time, as after a run.
  EXPECT_EQ(line_mode_restores(), 2);
}

// Only a terminal is put back into line mode: on a pipe or a file the
// terminal program would only complain into the command's output.
TEST_F(Worker, OnlyATerminalIsPutBackIntoLineMode) {
  const struct {
    const char* what;
    zvdiag::TerminalCheck check;
    int restores;
  } cases[] = {
      {"a terminal", [] { return 1; }, 1},
      {"no terminal", [] { return 0; }, 0},
      // The check of a run: standard input below is /dev/null.
      {"standard input from /dev/null", nullptr, 0},
  };
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  const int none = open("/dev/null", O_RDONLY);
  ASSERT_GE(none, 0);
  ASSERT_EQ(dup2(none, STDIN_FILENO), STDIN_FILENO);
  close(none);
  const zvdiag::TerminalCheck previous = zvdiag::set_terminal_check(nullptr);
  for (const auto& c : cases) {
    commands_run().clear();
    zvdiag::set_terminal_check(c.check);
    zvdiag::restore_line_mode();
    EXPECT_EQ(line_mode_restores(), c.restores) << c.what;
  }
  zvdiag::set_terminal_check(previous);
  dup2(saved, STDIN_FILENO);
  close(saved);
}

// A joined thread's task can stay listed for a moment after the join
// returns (the kernel reaps it on its own time): the count is polled, with a
// bound, before it is judged.
int threads_settled_to(int expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int n = threads_now();
  while (n != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    n = threads_now();
  }
  return n;
}

TEST_F(Worker, StartsLeaveNoThreadBehind) {
  const int before = threads_now();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(zvdiag::run_on_worker("Test", quick_loop, nullptr, false), 0);
  EXPECT_EQ(g_loops, 200);
  EXPECT_EQ(threads_settled_to(before), before);
}

TEST_F(Worker, TheThreadedLoopbackStarterRunsTheLoopAndAnswersItsResult) {
  fcmodeltest::Capture out;
  // No port: the loop refuses at once, and the starter hands back its code.
  g_DiagState = 5;
  EXPECT_EQ(CreateLoopbackThreadTest(nullptr), 0);
  EXPECT_EQ(g_DiagState, kDiagFinished);
  EXPECT_NE(out.take().find("Unable to locate the specified HBA!"), std::string::npos);
  EXPECT_EQ(CreateReadWriteBufferThreadTest(nullptr), kDiagStop);
  EXPECT_EQ(g_iDiagResult, 8);
}

}  // namespace
