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

// A clock whose sleeps stand for the time another process needs to finish
// creating the set.
class CreatorClock final : public zv::Clock {
 public:
  CreatorClock(int id, int ready_after) : id_(id), ready_after_(ready_after) {}
  std::uint64_t monotonic_ms() override { return slept_ms; }
  std::int64_t wall_seconds() override { return 0; }
  void sleep_ms(std::uint64_t ms) override {
    slept_ms += ms;
    if (++sleeps == ready_after_) {
      sembuf op{0, 1, 0};
      semop(id_, &op, 1);
    }
  }
  int sleeps = 0;
  std::uint64_t slept_ms = 0;

 private:
  int id_;
  int ready_after_;
};

TEST_F(Semaphores, AFinderWaitsUntilTheCreatorHasSetTheLockFree) {
  // Created but not yet set free, as another process leaves it for a moment.
  int id = semget(zv::ipc_key(flash_semkey), 1, 0644 | IPC_CREAT | IPC_EXCL);
  ASSERT_NE(id, -1);
  CreatorClock clock(id, 3);
  zv::set_clock(&clock);
  EXPECT_EQ(zvfcapi_sem_get(flash_semkey), id);
  EXPECT_EQ(clock.sleeps, 3);
  EXPECT_EQ(value_of(id), 1) << "only the creator sets it free";
}

TEST_F(Semaphores, ALockThatIsNeverSetFreeIsNotObtained) {
  int id = semget(zv::ipc_key(flash_semkey), 1, 0644 | IPC_CREAT | IPC_EXCL);
  ASSERT_NE(id, -1);
  CreatorClock clock(id, -1);
  zv::set_clock(&clock);
  EXPECT_EQ(zvfcapi_sem_get(flash_semkey), -1);
  EXPECT_GT(clock.sleeps, 0);
  EXPECT_LE(clock.slept_ms, 5000u) << "the wait is bounded";
  EXPECT_EQ(value_of(id), 0);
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
// for the lock with EINTR: the wait goes on and the lock is had once it is
// set free, never refused (the command honours the request itself later).
TEST_F(Semaphores, ASignalDuringTheWaitDoesNotFailIt) {
  int id = zvfcapi_sem_get(db_semkey);
  ASSERT_NE(id, -1);
  ASSERT_EQ(zvfcapi_sem_wait(id), 0);
  Pipe said;
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    g_handled_fd = said.fd[1];
    zv::interrupt_install({SIGTERM}, say_handled);
    const int rc = zvfcapi_sem_wait(id);
    said.say(rc == 0 ? 'A' : 'E');
    if (rc == 0) zvfcapi_sem_signal(id);
    _exit(zv::interrupt_pending() == SIGTERM ? 0 : 1);
  }
  while (semctl(id, 0, GETNCNT) != 1) sched_yield();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(said.hear(), 'S');
  // The handler has run, so the wait was cut: it is either waiting again or
  // has ended without the lock.
  while (semctl(id, 0, GETNCNT) != 1 && said.quiet()) sched_yield();
  EXPECT_TRUE(said.quiet()) << "the wait ended while the lock was held";
  ASSERT_EQ(zvfcapi_sem_signal(id), 0);
  EXPECT_EQ(said.hear(), 'A');
  EXPECT_EQ(exit_status_of(pid), 0);
  EXPECT_EQ(value_of(id), 1);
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
