// The host-wide locks: creation, contention between processes, release of a
// lock whose holder died, and failures.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zv/clock.h"
#include "zv/interrupt.h"
#include "zv/ipc.h"
#include "load/zv_api.h"
#include "debug/zv_dbg.h"
#include "child_pipe.h"
#include "sysv_sets.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

int value_of(int id) { return semctl(id, 0, GETVAL); }

// Where a child's signal handler says it ran.
int g_handled_fd = -1;
void say_handled(int) {
  const char c = 'S';
  if (write(g_handled_fd, &c, 1) != 1) {
    // The parent then hears nothing and fails.
  }
}

class Semaphores : public testing::Test {
 protected:
  void TearDown() override {
    zvtest::remove_semaphores({db_semkey, flash_semkey, dbg_semkey});
    zv_debug = 0;
    zv::set_clock(nullptr);
  }

  // A pipe for a child to say where it is.
  using Pipe = zvtest::ChildPipe;

  static int exit_status_of(pid_t pid) {
    int st = 0;
    EXPECT_EQ(waitpid(pid, &st, 0), pid);
    return st;
  }
};

TEST_F(Semaphores, EachLockIsCreatedFreeUnderItsMovedKey) {
  for (key_t k : {db_semkey, flash_semkey, dbg_semkey}) {
    int id = zvfcapi_sem_get(k);
    ASSERT_NE(id, -1) << std::hex << k;
    EXPECT_EQ(semget(zv::ipc_key(k), 0, 0), id) << std::hex << k;
    EXPECT_EQ(value_of(id), 1);
    semid_ds ds{};
    ASSERT_EQ(semctl(id, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0644u);
    EXPECT_EQ(ds.sem_nsems, 1u);
  }
}

TEST_F(Semaphores, FindingAnExistingLockLeavesItsValueAlone) {
  int id = zvfcapi_sem_get(db_semkey);
  ASSERT_NE(id, -1);
  ASSERT_EQ(zvfcapi_sem_wait(id), 0);
  // A second process starting now must not set the held lock free again.
  EXPECT_EQ(zvfcapi_sem_get(db_semkey), id);
  EXPECT_EQ(value_of(id), 0);
  ASSERT_EQ(zvfcapi_sem_signal(id), 0);
  EXPECT_EQ(value_of(id), 1);
}

// A maker killed between making a lock and setting it free (the first run
// after a boot, cut short) left the set at 0, never operated on: the next
// process makes it again, free, instead of failing to obtain it, and every
// later command finds it so.
TEST_F(Semaphores, ALockLeftHalfMadeIsMadeAgainFree) {
  for (key_t k : {db_semkey, flash_semkey, dbg_semkey}) {
    SCOPED_TRACE(k);
    const int stale = semget(zv::ipc_key(k), 1, 0644 | IPC_CREAT | IPC_EXCL);
    ASSERT_NE(stale, -1);
    ASSERT_EQ(value_of(stale), 0);
    const int id = zvfcapi_sem_get(k);
    ASSERT_NE(id, -1);
    EXPECT_EQ(semget(zv::ipc_key(k), 0, 0), id);
    EXPECT_EQ(value_of(id), 1);
    EXPECT_EQ(zvfcapi_sem_get(k), id) << "found as it stands by the next process";
    EXPECT_EQ(zvfcapi_sem_wait(id), 0);
    EXPECT_EQ(zvfcapi_sem_signal(id), 0);
  }
}

TEST_F(Semaphores, AnotherProcessWaitsWhileTheLockIsHeld) {
  int id = zvfcapi_sem_get(db_semkey);
  ASSERT_NE(id, -1);
  ASSERT_EQ(zvfcapi_sem_wait(id), 0);
  Pipe got;
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    int rc = zvfcapi_sem_wait(id);
    got.say(rc == 0 ? 'A' : 'E');
    zvfcapi_sem_signal(id);
    _exit(0);
  }
  // Wait until the child blocks on the lock.
  for (int i = 0; i < 10000 && semctl(id, 0, GETNCNT) != 1; ++i) zv::sleep_ms(10);
  EXPECT_EQ(semctl(id, 0, GETNCNT), 1);
  EXPECT_TRUE(got.quiet()) << "the child got the lock while it was held";
  ASSERT_EQ(zvfcapi_sem_signal(id), 0);
  EXPECT_EQ(got.hear(), 'A');
  EXPECT_EQ(exit_status_of(pid), 0);
  EXPECT_EQ(value_of(id), 1);
}

// The command lines' handlers do not restart calls, so a signal ends a wait
// for a lock another process holds: the signal asks the process to end,
// and the wait ends with it, without the lock. The thread's later waits
// (a load asks for the lock once per port) take a free lock but no longer
// block. A process that has written an adapter goes on waiting: the
// change under way is finished.
TEST_F(Semaphores, ASignalEndsAWaitUnlessAChangeIsUnderWay) {
  const struct {
    const char* what;
    bool written;
    const char* heard;  // what the child says, one character a step
  } cases[] = {
      {"nothing written: the wait ends, the next does not block, a free lock is taken", false, "SENA"},
      {"an adapter written: the wait goes on and gets the lock", true, "SA"},
  };
  int id = zvfcapi_sem_get(flash_semkey);
  ASSERT_NE(id, -1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(zvfcapi_sem_wait(id), 0);
    Pipe said, go;
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      g_handled_fd = said.fd[1];
      zv::interrupt_install({SIGTERM}, say_handled);
      if (c.written) zvfcapi_note_adapter_written();
      if (zvfcapi_sem_wait(id) == 0) {
        said.say('A');
        zvfcapi_sem_signal(id);
        _exit(0);
      }
      said.say(errno == EINTR && zvfcapi_wait_was_cut() ? 'E' : 'e');
      // Still held by the parent: refused at once.
      said.say(zvfcapi_sem_wait(id) != 0 && errno == EINTR ? 'N' : 'n');
      char step = 0;
      if (read(go.fd[0], &step, 1) != 1) _exit(2);
      if (zvfcapi_sem_wait(id) != 0) _exit(3);
      said.say('A');
      zvfcapi_sem_signal(id);
      _exit(0);
    }
    while (semctl(id, 0, GETNCNT) != 1) sched_yield();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    std::string heard(1, said.hear());
    if (c.written) {
      // The handler has run: the child waits again, or has the lock.
      while (semctl(id, 0, GETNCNT) != 1 && said.quiet()) sched_yield();
      EXPECT_TRUE(said.quiet()) << "the wait ended while the lock was held";
    } else {
      heard += said.hear();
      heard += said.hear();
    }
    ASSERT_EQ(zvfcapi_sem_signal(id), 0);
    if (!c.written) go.say('G');
    heard += said.hear();
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(exit_status_of(pid), 0);
    EXPECT_EQ(value_of(id), 1);
  }
}

TEST_F(Semaphores, AHolderThatEndsWithoutReleasingGivesTheLockBack) {
  struct Case {
    const char* name;
    bool killed;
  } cases[] = {{"exits", false}, {"is killed", true}};
  int id = zvfcapi_sem_get(db_semkey);
  ASSERT_NE(id, -1);
  for (const auto& c : cases) {
    Pipe held, go;
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      if (zvfcapi_sem_wait(id) != 0) _exit(3);
      held.say('H');
      char c2 = 0;
      if (read(go.fd[0], &c2, 1) != 1) _exit(4);
      if (c.killed) kill(getpid(), SIGKILL);
      _exit(0);
    }
    EXPECT_EQ(held.hear(), 'H') << c.name;
    EXPECT_EQ(value_of(id), 0) << c.name;
    go.say('G');
    exit_status_of(pid);
    ASSERT_EQ(value_of(id), 1) << "the holder " << c.name << " and the lock stays taken";
    EXPECT_EQ(zvfcapi_sem_wait(id), 0);
    EXPECT_EQ(zvfcapi_sem_signal(id), 0);
  }
}

TEST_F(Semaphores, FailedOperationsAnswerMinusOneAndWarnAtTraceLevel) {
  int gone = zvfcapi_sem_get(dbg_semkey);
  ASSERT_NE(gone, -1);
  zvfcapi_sem_del(gone);
  struct Case {
    int id;
    bool wait;
    std::uint32_t mask;
    const char* err;  // prefix of standard error
  } cases[] = {
      {-1, true, ZV_DEBUG_LEVEL_2, "zvfcapi_sem_wait: WARNING - semaphore wait operation failed. errno=22\n"},
      {-1, false, ZV_DEBUG_LEVEL_2, "zvfcapi_sem_signal: WARNING - semaphore signal operation failed. errno=22\n"},
      {gone, true, ZV_DEBUG_LEVEL_2, "zvfcapi_sem_wait: WARNING - semaphore wait operation failed. errno="},
      {-1, true, ZV_DEBUG_LEVEL_3, ""},
      {-1, true, 0, ""},
  };
  for (const auto& c : cases) {
    zv_debug = c.mask;
    CaptureStderr();
    int rc = c.wait ? zvfcapi_sem_wait(c.id) : zvfcapi_sem_signal(c.id);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
    if (*c.err == '\0') {
      EXPECT_EQ(err, "");
    }
  }
}

}  // namespace
